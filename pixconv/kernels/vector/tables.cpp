#include "pixconv/kernels/vector/tables.h"

#include <algorithm>
#include <climits>
#include <map>

#include "pixconv/kernels/row_job.h"

namespace pixconv {
namespace {

using Pattern = ShuffleTable::Pattern;

constexpr int kSlots = ShuffleShape::kSlots;

/// Works out the pattern of one group.
class GroupBuilder {
 public:
  GroupBuilder(const HorizontalFilter& filter, ShuffleShape shape, int firstSample)
      : _filter(filter), _shape(shape), _firstSample(firstSample) {}

  static int inputBytes(const HorizontalFilter& filter, ShuffleShape shape) {
    return (filter.lastInput + 1) * shape.channels * shape.sampleBytes;
  }

  int origin() const { return slotAt(0, 0, 0).bytes[0]; }

  std::optional<Pattern> build() const {
    Pattern pattern{};
    for (int step = 0; step < _shape.steps(); step += _shape.stepsPerLoad()) {
      for (int block = 0; block < ShuffleShape::kBlocks; ++block) {
        if (!addLoad(pattern, step, block)) return std::nullopt;
      }
    }
    return pattern;
  }

 private:
  struct Slot {
    std::array<int, 2> bytes;  ///< Where its two taps start in the input row.
    uint32_t weights;
  };

  Slot slotAt(int step, int block, int slot) const {
    const bool split = _shape.splitsOutputs();
    const int sample = _firstSample + block * kSlots + (split ? step / 2 * 2 + slot % 2 : slot);
    const int tap = 2 * (split ? step % 2 * 2 + slot / 2 : step);
    const HorizontalFilter::Position at = _filter.positions[sample / _shape.channels];
    const auto byteOf = [&](int t) {
      const int pixel = std::clamp(at.first + std::min(t, _shape.taps - 1), 0, _filter.lastInput);
      return (pixel * _shape.channels + sample % _shape.channels) * _shape.sampleBytes;
    };
    const auto weightOf = [&](int t) { return uint32_t{uint16_t(_filter.phases[at.fraction][t])}; };
    return {{byteOf(tap), byteOf(tap + 1)},
            _shape.taps == kMaxTaps ? weightOf(tap) | weightOf(tap + 1) << 16 : uint32_t(at.fraction)};
  }

  /// Fills in one block of the steps that share a load; false if it cannot hold their taps.
  bool addLoad(Pattern& pattern, int firstStep, int block) const {
    std::array<Slot, ShuffleShape::kMaxSteps * kSlots> slots;
    const int count = _shape.stepsPerLoad() * kSlots;
    int start = inputBytes(_filter, _shape) - kBlockBytes;
    for (int i = 0; i < count; ++i) {
      slots[i] = slotAt(firstStep + i / kSlots, block, i % kSlots);
      start = std::min(start, slots[i].bytes[0]);
    }
    pattern.offsets[firstStep][block] = start - origin();
    for (int i = 0; i < count; ++i) {
      const int step = firstStep + i / kSlots;
      const int place = block * kSlots + i % kSlots;
      pattern.weights[step][place] = slots[i].weights;
      for (int byte = 4 * place; const int tapStart : slots[i].bytes) {
        const int index = tapStart - start;
        if (index >= kBlockBytes) return false;
        pattern.shuffles[step][byte++] = uint8_t(index);
        pattern.shuffles[step][byte++] = _shape.sampleBytes == 2 ? uint8_t(index + 1) : kZeroByte;
      }
    }
    return true;
  }

  const HorizontalFilter& _filter;
  const ShuffleShape _shape;
  const int _firstSample;
};

}  // namespace

ShuffleTable makeShuffleTable(const HorizontalFilter& filter, ShuffleShape shape) {
  constexpr int kGroup = ShuffleShape::kGroupSamples;
  const int samples = int(filter.positions.size()) * shape.channels;
  if (samples < kGroup || GroupBuilder::inputBytes(filter, shape) < kBlockBytes) return {};

  ShuffleTable table;
  std::map<Pattern, int> known;
  for (int first = 0; first < samples; first += kGroup) {
    const GroupBuilder group(filter, shape, std::min(first, samples - kGroup));
    int index = ShuffleTable::Group::kNoPattern;
    if (const std::optional<Pattern> pattern = group.build()) {
      const auto [entry, isNew] = known.try_emplace(*pattern, int(table.patterns.size()));
      if (isNew) table.patterns.push_back(*pattern);
      index = entry->second;
    }
    table.groups.push_back({group.origin(), index});
  }
  return table;
}

std::optional<ByteTaps> makeByteTaps(std::span<const int16_t, 8> taps) {
  constexpr int kMaxPairWeight = -SCHAR_MIN;
  constexpr int kMaxPositiveWeight = 191;  // Of 128 in all, so the negative ones come to 63 at most.
  ByteTaps pairs;
  int positive = 0;
  for (size_t t = 0; t < pairs.size(); ++t) {
    const int first = taps[t], second = taps[t + pairs.size()];
    const int pairWeight = std::max(first, 0) + std::max(second, 0);
    positive += pairWeight;
    if (pairWeight > kMaxPairWeight || positive > kMaxPositiveWeight) return std::nullopt;
    pairs[t] = uint16_t(uint8_t(-first) | uint8_t(-second) << 8);
  }
  return pairs;
}

}  // namespace pixconv
