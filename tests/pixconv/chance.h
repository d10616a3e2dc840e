/*
 * Draws conversion test inputs from one default-seeded generator, so each draw depends on those
 * before it: adding, dropping or reordering a call changes the cases that follow.
 */
#pragma once

#include <random>

#include "tests/pixconv/picture.h"

/// Sizes, placements, modes and windows of every kind, the same in each run.
class Chance {
 public:
  int below(int limit) { return int(_random() % limit); }
  bool oneIn(int n) { return below(n) == 0; }
  int size() { return 1 + below(oneIn(3) ? 40 : 9); }

  Picture::Placement placement() { return {below(2) * below(8), oneIn(2), oneIn(3)}; }
  Picture picture(const FormatFacts& format) { return {format.name, size(), size(), placement()}; }

  Options options(const srs_ext_descriptor& source, const srs_ext_descriptor& destination) {
    Options options = {kQualities[below(3)] | srsAlignment(SrsAlignment(below(4)), SrsAlignment(below(4)))};
    for (const uint32_t bit : {OV_SRS_INTERLACED, OV_SRS_SOURCE_BT709, OV_SRS_DESTINATION_BT709}) {
      if (oneIn(3)) options.mode |= bit;
    }
    if (oneIn(10)) options.mode |= OV_SRS_NO_SCALING;
    if (oneIn(3)) {
      // For a width of 8, an edge falls from -10 to just under 18 pixels. Both ends are drawn
      // independently, so a window may run backwards, which mirrors the picture.
      const auto position = [&](int size) { return below((size + 20) * OV_SRS_SUBPIXELS) - 10 * OV_SRS_SUBPIXELS; };
      options.sourceWindow = {position(source.width), position(source.height), position(source.width),
                              position(source.height)};
    }
    if (oneIn(3)) {
      // Corners are inclusive: with x = 3 and a width of 8, the right one is at most 3 + 4 = 7.
      const int x = below(destination.width), y = below(destination.height);
      options.destinationWindow = {x, y, x + below(destination.width - x), y + below(destination.height - y)};
    }
    return options;
  }

 private:
  std::minstd_rand _random;
};
