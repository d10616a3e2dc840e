/*
 * Turns the positions and taps of a horizontal filter into shuffle indices, weights and load
 * offsets. makeShuffleTable picks a spread and has tableOfShape cut the output row into groups of
 * 16 samples. GroupBuilder describes each group relative to its own origin, so that equal groups
 * share one pattern, and extend joins them into evenly spaced runs. A group whose taps do not fit
 * its loads still gets a run, but without a pattern. makeByteTaps stands apart and shares only the
 * range check of bytePair.
 */
#include "pixconv/kernels/vector/tables.h"

#include <algorithm>
#include <climits>
#include <map>

#include "pixconv/kernels/row_job.h"

namespace pixconv {
namespace {

using Pattern = ShuffleTable::Pattern;

constexpr int kSlots = ShuffleShape::kSlots;

/// Two taps as negated bytes, if their sum over 8-bit samples cannot leave 16 bits.
std::optional<uint16_t> bytePair(int first, int second) {
  constexpr int kMaxWeight = -SCHAR_MIN;
  // Samples reach 255, so a positive sum of 128 gives at most 255 * 128 = 32640, while 129 could
  // give 32895 and pass the signed limit of 32767.
  if (std::max(first, 0) + std::max(second, 0) > kMaxWeight) return std::nullopt;
  // Taps 100 and -4 become the bytes 0x9C and 0x04, packed as 0x049C.
  return uint16_t(uint8_t(-first) | uint8_t(-second) << 8);
}

/// Works out the pattern of one group.
class GroupBuilder {
 public:
  GroupBuilder(const HorizontalFilter& filter, ShuffleShape shape, int firstSample)
      : _filter(filter), _shape(shape), _firstSample(firstSample), _origin(slotAt(0, 0).bytes[0]) {}

  static int inputBytes(const HorizontalFilter& filter, ShuffleShape shape) {
    return (filter.lastInput + 1) * shape.channels * shape.sampleBytes;
  }

  int origin() const { return _origin; }

  std::optional<Pattern> build() const {
    // Zeroed so that steps which the shape does not use compare equal in tableOfShape's map.
    Pattern pattern{};
    const int blocks = _shape.spread == Spread::Group ? ShuffleShape::kBlocks : 1;
    for (int step = 0; step < _shape.steps(); step += _shape.stepsPerLoad()) {
      for (int block = 0; block < ShuffleShape::kBlocks; block += blocks) {
        if (!addLoad(pattern, step, block * kSlots, blocks * kSlots)) return std::nullopt;
      }
    }
    return pattern;
  }

 private:
  struct Slot {
    std::array<int, 4> bytes;  ///< Where its taps start in the input row.
    std::optional<uint32_t> weights;
  };

  /// Bytes are summed in pairs, so neighbouring taps, which may both be large, are kept apart.
  static constexpr int kByteOrder[] = {0, 2, 1, 3};

  Slot slotAt(int step, int place) const {
    const int block = place / kSlots, slot = place % kSlots;
    const bool split = _shape.spread == Spread::Split;
    const int count = _shape.tapsPerSlot();
    // In a split, step 3 and slot 2 give the group's sample 2 / 2 * 2 + 0 = 2 and, below, first
    // tap 2 * (1 * 2 + 1) = 6.
    const int sample = _firstSample + block * kSlots + (split ? step / 2 * 2 + slot % 2 : slot);
    const int firstTap = count * (split ? step % 2 * 2 + slot / 2 : step);
    const HorizontalFilter::Position at = _filter.positions[sample / _shape.channels];
    Slot result = {{}, weightsAt(at, firstTap)};
    for (int i = 0; i < count; ++i) {
      const int tap = std::min(firstTap + (count == 2 ? i : kByteOrder[i]), _shape.taps - 1);
      const int pixel = std::clamp(at.first + tap, 0, _filter.lastInput);
      result.bytes[i] = (pixel * _shape.channels + sample % _shape.channels) * _shape.sampleBytes;
    }
    return result;
  }

  std::optional<uint32_t> weightsAt(HorizontalFilter::Position at, int firstTap) const {
    if (_shape.taps != kMaxTaps) return at.fraction;
    const int16_t* const taps = &_filter.phases[at.fraction][firstTap];
    // The first cast keeps the sign bits of a negative tap out of the upper word.
    if (_shape.tapsPerSlot() == 2) return uint16_t(taps[0]) | uint32_t(taps[1]) << 16;
    const auto lower = bytePair(taps[kByteOrder[0]], taps[kByteOrder[1]]);
    const auto upper = bytePair(taps[kByteOrder[2]], taps[kByteOrder[3]]);
    if (!lower || !upper) return std::nullopt;
    return *lower | uint32_t{*upper} << 16;
  }

  /// Fills in the slots that share a load, which has `places` of them in each step; false if it cannot hold their taps.
  bool addLoad(Pattern& pattern, int firstStep, int firstPlace, int places) const {
    std::array<Slot, ShuffleShape::kMaxSteps * ShuffleShape::kGroupSamples> slots;
    const int count = _shape.stepsPerLoad() * places;
    // A load may not run past the row's end. In a row of 100 bytes, taps that start at byte 95 are
    // loaded from 84 and found at index 11.
    int start = inputBytes(_filter, _shape) - kBlockBytes;
    for (int i = 0; i < count; ++i) {
      slots[i] = slotAt(firstStep + i / places, firstPlace + i % places);
      if (!slots[i].weights) return false;
      start = std::min(start, slots[i].bytes[0]);
    }
    for (int i = 0; i < count; ++i) {
      const int step = firstStep + i / places;
      const int place = firstPlace + i % places;
      // Relative to the origin, so that groups at different places in the row can have equal
      // patterns.
      pattern.offsets[step][place / kSlots] = start - origin();
      pattern.weights[step][place] = *slots[i].weights;
      for (int tap = 0, byte = 4 * place; tap < _shape.tapsPerSlot(); ++tap) {
        const int index = slots[i].bytes[tap] - start;
        // The index is never negative, since start is at most the first tap of each slot. With
        // 16-bit samples it is even, so one that passes is at most 14 and its second byte stays in
        // the block.
        if (index >= kBlockBytes) return false;
        pattern.shuffles[step][byte++] = uint8_t(index);
        if (_shape.tapsPerSlot() == 2) {
          pattern.shuffles[step][byte++] = _shape.sampleBytes == 2 ? uint8_t(index + 1) : kZeroByte;
        }
      }
    }
    return true;
  }

  const HorizontalFilter& _filter;
  const ShuffleShape _shape;
  const int _firstSample;
  // Must be declared last: its initialiser calls slotAt, which reads the three members above.
  const int _origin;
};

/// False if the group is out of step with the run.
bool extend(ShuffleTable::Run& run, int first, int origin) {
  // The second group sets the spacing and always fits. If it starts at sample 16 and byte 24 after
  // a first group at 0 and 0, the third must start at 32 and 48.
  if (run.groups == 1) {
    run.stride = first - run.first;
    run.advance = origin - run.origin;
  }
  const int64_t groups = run.groups;
  if (first - run.first != groups * run.stride || origin - run.origin != groups * run.advance) return false;
  ++run.groups;
  return true;
}

ShuffleTable tableOfShape(const HorizontalFilter& filter, ShuffleShape shape) {
  constexpr int kGroup = ShuffleShape::kGroupSamples;
  const int samples = int(filter.positions.size()) * shape.channels;
  if (samples < kGroup || GroupBuilder::inputBytes(filter, shape) < kBlockBytes) return {};

  ShuffleTable table;
  table.spread = shape.spread;
  std::map<Pattern, int> known;
  std::map<int, size_t> lastRunOfPattern;
  for (int next = 0; next < samples; next += kGroup) {
    // The last group is moved back to end with the row: 40 samples give groups at 0, 16 and 24.
    const int first = std::min(next, samples - kGroup);
    const GroupBuilder group(filter, shape, first);
    int index = ShuffleTable::Run::kNoPattern;
    if (const std::optional<Pattern> pattern = group.build()) {
      const auto [entry, isNew] = known.try_emplace(*pattern, int(table.patterns.size()));
      if (isNew) table.patterns.push_back(*pattern);
      index = entry->second;
    }
    const auto last = lastRunOfPattern.find(index);
    // Groups of a run need not be neighbours: patterns A, B, A, B make two runs, each with a
    // stride of 32 samples.
    if (last != lastRunOfPattern.end() && extend(table.runs[last->second], first, group.origin())) continue;
    lastRunOfPattern[index] = table.runs.size();
    table.runs.push_back(
        {.groups = 1, .first = first, .stride = 0, .origin = group.origin(), .advance = 0, .pattern = index});
  }
  return table;
}

}  // namespace

ShuffleTable makeShuffleTable(const HorizontalFilter& filter, ShuffleShape shape) {
  shape.spread = shape.closeSpread();
  ShuffleTable table = tableOfShape(filter, shape);
  const auto isPlain = [](const ShuffleTable::Run& run) { return run.pattern == ShuffleTable::Run::kNoPattern; };
  // One group without a pattern is enough to rebuild the whole table, as a table has a single
  // spread. The wider table is returned even if it has such groups too.
  if (shape.spread == shape.wideSpread() || std::ranges::none_of(table.runs, isPlain)) return table;
  shape.spread = shape.wideSpread();
  return tableOfShape(filter, shape);
}

std::optional<ByteTaps> makeByteTaps(std::span<const int16_t, 8> taps) {
  constexpr int kMaxPositiveWeight = 191;  // Of 128 in all, so the negative ones come to 63 at most.
  ByteTaps pairs;
  int positive = 0;
  for (size_t t = 0; t < pairs.size(); ++t) {
    const int first = taps[t], second = taps[t + pairs.size()];
    const std::optional<uint16_t> pair = bytePair(first, second);
    positive += std::max(first, 0) + std::max(second, 0);
    // The positive sum only grows, so it can be judged early. At the limit the total lies between
    // -63 * 255 = -16065 and 191 * 255 = 48705, a span of 64770 that 16 bits can hold.
    if (!pair || positive > kMaxPositiveWeight) return std::nullopt;
    pairs[t] = *pair;
  }
  return pairs;
}

}  // namespace pixconv
