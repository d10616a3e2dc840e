#pragma once

// The filters' taps in the shapes that the vector forms read. They are made with the plan and serve every vector size.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pixconv {

struct HorizontalFilter;

/// A byte shuffle reaches only within a block of this size, however long the vector is.
inline constexpr int kBlockBytes = 16;
inline constexpr uint8_t kZeroByte = 0x80;  ///< The shuffle index that gives 0.

/// Which outputs of a horizontal filter find their taps in one load. Each value takes more loads than the one before.
enum class Spread {
  Group,  ///< All: the blocks of a vector are loaded alike.
  Block,  ///< The four of a block.
  Split   ///< Two. The first two steps make them in two slots each (a, b, a, b), and the last two steps the other two.
};

/// How a horizontal filter is done without a gather. Each block of a vector makes four output samples. It is loaded
/// from wherever their taps lie in the input row, and each step shuffles taps into each of its 32-bit slots.
struct ShuffleShape {
  static constexpr int kSlots = 4;   ///< In a block.
  static constexpr int kBlocks = 4;  ///< In a group, which fills the longest vector.
  static constexpr int kGroupSamples = kBlocks * kSlots;
  static constexpr int kMaxSteps = 4;

  int sampleBytes, channels, taps;
  Spread spread = Spread::Block;

  /// The spread to try first, and the one for rows in which that does not hold.
  constexpr Spread closeSpread() const {
    return channels == 1 && taps == 8 && sampleBytes == 1 ? Spread::Group : Spread::Block;
  }
  constexpr Spread wideSpread() const {
    return channels == 1 && taps == 8 && sampleBytes == 2 ? Spread::Split : Spread::Block;
  }

  /// Eight taps of 8-bit samples are multiplied as bytes, all others as words.
  constexpr int tapsPerSlot() const { return sampleBytes == 1 && taps == 8 ? 4 : 2; }
  constexpr int steps() const { return (taps + 1) / tapsPerSlot(); }

  /// Consecutive steps share a load where one block holds all their taps.
  constexpr int stepsPerLoad() const { return channels == 1 && taps == 8 && spread != Spread::Split ? 2 : 1; }
};

struct ShuffleTable {
  /// How a group of output samples is made. Most groups are alike but for their place in the row.
  struct alignas(ShuffleShape::kBlocks* kBlockBytes) Pattern {
    template <class T, int PerBlock>
    using PerStep = std::array<std::array<T, ShuffleShape::kBlocks * PerBlock>, ShuffleShape::kMaxSteps>;

    PerStep<uint8_t, kBlockBytes> shuffles;
    PerStep<uint32_t, ShuffleShape::kSlots> weights;  ///< Two words, four negated bytes, or the fraction of two taps.
    PerStep<int32_t, 1> offsets;                      ///< Of the blocks from the group's origin.

    auto operator<=>(const Pattern&) const = default;
  };

  /// Groups of one pattern that are evenly spaced in both rows. The last group of a row may overlap the one before.
  struct Run {
    static constexpr int kNoPattern = -1;  ///< Left to the plain form, as when the taps lie too far apart.

    int32_t groups;
    int32_t first, stride;    ///< In output samples: the first group, and from one to the next.
    int32_t origin, advance;  ///< The same in bytes of the input.
    int32_t pattern;
  };

  Spread spread = Spread::Block;
  std::vector<Pattern> patterns;
  std::vector<Run> runs;  ///< None if a row is too short.
};

/// No block reaches outside the input row: taps beyond its ends are shuffled from the edge pixels.
ShuffleTable makeShuffleTable(const HorizontalFilter& filter, ShuffleShape shape);

/// Eight taps as pairs of signed bytes, tap t with tap t + 4, and negated so that 128 fits.
using ByteTaps = std::array<uint16_t, 4>;

/// None unless 8-bit samples keep the sum of each pair, and the whole sum less its middle value, within 16 bits.
std::optional<ByteTaps> makeByteTaps(std::span<const int16_t, 8> taps);

}  // namespace pixconv
