/*
 * Grows a text mask into one that also covers a rim around the letters. The widened mask is the
 * start for every effect; glow and shadow then add to it in place, and other values leave it at
 * that. They add with a bitwise or, so no pixel loses coverage.
 */
#include "core/captions/detail/mask_effects.h"

#include <algorithm>
#include <cstdint>

#include "core/captions/text_rendering_options.h"
#include "core/media/frame.h"

namespace {

constexpr int kShadowOffset = 2;

// The product is an int and cannot overflow: 255 gives 765, then 191.
constexpr uint8_t threeQuarters(uint8_t value) { return value * 3 >> 2; }

// A lone pixel of 200 spreads as 200 to the sides, up and down, and as 150 to the diagonals.
// Neighbours are read from `mask`, so a widened pixel does not widen again.
void widen(const OvFrame& mask, OvFrame& out) {
  constexpr int kLeastRows = 4;
  out = mask;
  if (mask.height() < kLeastRows) return;

  const int width = mask.width();
  for (int y = 0; y < mask.height(); ++y) {
    // At an edge the row itself stands in for the missing one, and adds nothing.
    const uint8_t* above = mask.row(std::max(y - 1, 0));
    const uint8_t* middle = mask.row(y);
    const uint8_t* below = mask.row(std::min(y + 1, mask.height() - 1));
    const auto column = [&](int x) { return std::max({above[x], middle[x], below[x]}); };
    const auto fromSide = [&](int x) { return std::max(middle[x], threeQuarters(column(x))); };

    uint8_t* to = out.row(y);
    for (int x = 0; x < width; ++x) to[x] = column(x);
    for (int x = 1; x < width; ++x) to[x] = std::max(to[x], fromSide(x - 1));
    for (int x = 1; x < width; ++x) to[x - 1] = std::max(to[x - 1], fromSide(x));
  }
}

/// Smoothing in place smears the mask to the right and down.
void addGlow(OvFrame& mask, OvFrame& smooth) {
  smooth = mask;
  const int width = mask.width();
  for (int y = 2; y < mask.height(); ++y) {
    const uint8_t* above = smooth.row(y - 1);
    uint8_t* row = smooth.row(y);
    uint8_t* to = mask.row(y);
    for (int x = 2; x < width; ++x) {
      // The terms from above and from the left are already smoothed: a lone 200 becomes 50,
      // followed by 12 and 3 to its right.
      row[x] = (threeQuarters(above[x - 1]) + threeQuarters(above[x]) + row[x - 1] + row[x]) / 4;
      to[x] |= row[x];
    }
  }
}

/// From the bottom up, so that a shadow casts none.
void addShadow(OvFrame& mask) {
  const int width = mask.width();
  for (int y = mask.height() - 1; y >= kShadowOffset; --y) {
    const uint8_t* from = mask.row(y - kShadowOffset);
    uint8_t* to = mask.row(y);
    for (int x = kShadowOffset; x < width; ++x) to[x] |= threeQuarters(from[x - kShadowOffset]);
  }
}

}  // namespace

void applyMaskEffect(int effect, const OvFrame& mask, OvFrame& out, OvFrame& scratch) {
  widen(mask, out);
  if (effect == OV_FONT_EFFECT_GLOW) addGlow(out, scratch);
  if (effect == OV_FONT_EFFECT_SHADOW) addShadow(out);
}
