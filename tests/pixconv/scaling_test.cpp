/*
 * Checks the geometry and filters of SRScaler on small pictures whose result can be worked out by
 * hand. Most tests send a line of grey samples through Line::scale(), once as a row and once as a
 * column, so both directions must meet the same expectations. The later ones convert whole
 * pictures and look at channels, plane offsets and destination windows. There the bytes outside
 * the window matter as much as those inside, and are recognised by the value that Picture gives
 * them at first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/pixconv/picture.h"

namespace {

// Source windows are given in these units, 256 to a pixel: kPixel + 64 is position 1.25.
// Destination windows count whole pixels.
constexpr int kPixel = OV_SRS_SUBPIXELS;

/// Scales a line of grey samples as a row or as a column.
struct Line {
  bool vertical = false;
  uint32_t mode = OV_SRS_QUALITY_BEST;
  std::vector<int32_t> window = {};  ///< The first and last position, or none.
  const char* from = "GRAY";
  const char* to = "GRAY";

  // The picture is one pixel across in the other direction, so elements() returns just the line.
  Elements scale(const Elements& samples, int count) const {
    const int size = int(samples.size());
    Options options = {mode};
    if (!window.empty()) {
      // The order is left, top, right, bottom. Across the line the window runs from 0 to 0, its
      // only pixel.
      options.sourceWindow =
          vertical ? std::vector{0, window[0], 0, window[1]} : std::vector{window[0], 0, window[1], 0};
    }
    const Picture source = Picture(from, vertical ? 1 : size, vertical ? size : 1).assign(samples);
    return converted(source, to, vertical ? 1 : count, vertical ? count : 1, options).elements();
  }
};

Elements ramp(int size, double slope) {
  Elements samples;
  for (int i = 0; i < size; ++i) samples.push_back(std::lround(i * slope));
  return samples;
}

// The same alignment both ways, so that a Line behaves alike as a row and as a column.
uint32_t aligned(SrsAlignment alignment) { return srsAlignment(alignment, alignment); }

/// Runs a test for rows and for columns.
class SrsLine : public testing::TestWithParam<bool> {
 protected:
  const bool vertical = GetParam();
};
INSTANTIATE_TEST_SUITE_P(, SrsLine, testing::Bool(), [](const auto& info) { return info.param ? "Column" : "Row"; });

TEST_P(SrsLine, ARampStaysInPlaceAtEveryRatioAndDepth) {
  constexpr int kSize = 240;
  for (const uint32_t quality : {OV_SRS_QUALITY_BILINEAR, OV_SRS_QUALITY_BEST}) {
    for (const int count : {500, 241, 160, 120, 100, 48, 30, 14}) {  // Down to four halvings.
      for (const bool mirrored : {false, true}) {
        for (const bool wideIn : {false, true}) {
          for (const bool wideOut : {false, true}) {
            // Window positions are sample centres, so the last of 240 is 239. Exchanging the ends
            // mirrors the line.
            const int last = (kSize - 1) * kPixel;
            const Line line = {vertical,
                               quality,
                               {mirrored ? last : 0, mirrored ? 0 : last},
                               wideIn ? " Y16" : "GRAY",
                               wideOut ? " Y16" : "GRAY"};
            const Elements result = line.scale(ramp(kSize, wideIn ? 256 : 1), count);
            // Two-tap filtering of 8-bit input is allowed the error of whole bytes even when the
            // output has 16 bits.
            const bool roundsToBytes = !wideOut || (!wideIn && quality == OV_SRS_QUALITY_BILINEAR);
            // Leaves out the outputs near the ends, where the repeated edge bends the ramp: 10 on
            // each side at 500 outputs, and at least 4.
            const int margin = std::max(5 * count / kSize, 4);
            for (int i = margin; i < count - margin; ++i) {
              // Each sample's value is its position, so the result shows where it was read. Output
              // 10 of 120 covers samples 20 and 21, and its centre is 10.5 * 2 - 0.5 = 20.5.
              const double position = (i + 0.5) * kSize / count - 0.5;
              ASSERT_NEAR(result[i] / (wideOut ? 256.0 : 1.0), mirrored ? kSize - 1 - position : position,
                          roundsToBytes ? 1.0 : 0.2)
                  << quality << " " << count << " " << mirrored << wideIn << wideOut << " at " << i;
            }
          }
        }
      }
    }
  }
}

TEST_P(SrsLine, TheEightTapFilterHasItsDefinedTaps) {
  // One sample stands 128 above the rest, so the differences from 64 are the taps in 128ths. The
  // base of 64 leaves room for negative taps, which would otherwise be cut off at 0.
  Elements impulse(24, 64);
  impulse[12] += 128;
  const auto response = [&](int first, int last, int count) {
    Elements taps =
        Line{vertical, OV_SRS_QUALITY_BEST | aligned(SrsAlignment::EdgeToEdge), {first, last}}.scale(impulse, count);
    for (int64_t& tap : taps) tap -= 64;
    return taps;
  };
  // Half a pixel at full size, and the half-band filter on the odd and on the even samples.
  EXPECT_EQ(response(8 * kPixel + 128, 15 * kPixel + 128, 8), (Elements{-2, 7, -20, 79, 79, -20, 7, -2}));
  // Steps of two from sample 7 pass the impulse at 12 on both sides: 11 and 13 are one away and
  // get 36, 9 and 15 are three away and get -4. From sample 8 they meet it directly and get 64,
  // with nothing at the other even distances.
  EXPECT_EQ(response(7 * kPixel, 17 * kPixel, 6), (Elements{0, -4, 36, 36, -4, 0}));
  EXPECT_EQ(response(8 * kPixel, 16 * kPixel, 5), (Elements{0, 0, 64, 0, 0}));
}

TEST_P(SrsLine, ReductionsRemoveTheFinestDetailAndEdgesDoNotWrapAround) {
  Elements stripes(480), edge(48);
  // The finest pattern possible. Its mean is 100, and a reduction that skipped samples would give
  // stripes or flat 0 or 200 instead.
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = i % 2 ? 200 : 0;
  for (const int count : {240, 200, 90, 17}) {
    const Elements result = Line{vertical}.scale(stripes, count);
    for (int i = 3; i < count - 3; ++i) ASSERT_NEAR(result[i], 100, 6) << count;
  }
  for (const char* format : {"GRAY", " Y16"}) {
    const int white = format[0] == 'G' ? 255 : 65535;
    // The first half stays black. Negative taps overshoot beside such a step, and a value below 0
    // or above white must be limited, not wrapped.
    std::fill(edge.begin() + 24, edge.end(), white);
    for (const uint32_t quality : kQualities) {
      for (const int count : {112, 30, 8}) {
        const Elements result = Line{vertical, quality, {}, format, format}.scale(edge, count);
        EXPECT_EQ(result.front(), 0);
        EXPECT_EQ(result.back(), white);
        // The step lies at the middle output, but one later for nearest at 112: output 56 is at
        // 56.5 * 48 / 112 - 0.5 = 23.7 and takes the sample below, 23, which is still black.
        for (int i = 0; i < count; ++i)
          ASSERT_EQ(result[i] > white / 2, i >= count / 2 + (quality == 0 && count == 112)) << i;
      }
    }
  }
}

TEST_P(SrsLine, WindowsAlignCropMirrorAndRepeatTheEdge) {
  using enum SrsAlignment;
  constexpr uint32_t kTwoTaps = OV_SRS_QUALITY_BILINEAR;
  // Sample i is 20 * i, so expected values divided by 20 are positions. Over samples 0 to 7, four
  // outputs step by 2: centred they start at 0.5 (10), with Start at 0, with End at 1 (20).
  // EdgeToEdge puts the first and last output on the window's ends. Without a window the alignment
  // has no effect, and without scaling the window has none.
  const struct {
    uint32_t mode;
    // Limits the positions, not what the filter may read: over 0 to 1, four outputs lie at -0.25,
    // 0.25, 0.75 and 1.25. The first repeats the edge, and the last gives 25 by reading sample 2.
    std::vector<int32_t> window;
    Elements expected;
  } cases[] = {
      {kTwoTaps, {0, 7 * kPixel}, {10, 50, 90, 130}},
      {kTwoTaps | aligned(Start), {0, 7 * kPixel}, {0, 40, 80, 120}},
      {kTwoTaps | aligned(End), {0, 7 * kPixel}, {20, 60, 100, 140}},
      {kTwoTaps | aligned(EdgeToEdge), {0, 6 * kPixel}, {0, 40, 80, 120}},
      {kTwoTaps | aligned(End), {}, {10, 50, 90, 130}},
      {kTwoTaps, {7 * kPixel, 0}, {130, 90, 50, 10}},
      {kTwoTaps | aligned(Start), {7 * kPixel, 0}, {140, 100, 60, 20}},
      {kTwoTaps, {kPixel + 64, 3 * kPixel + 64}, {25, 45, 65}},
      {kTwoTaps, {0, kPixel}, {0, 5, 15, 25}},
      {kTwoTaps, {}, {70}},
      {OV_SRS_QUALITY_NEAREST, {}, {0, 40, 80, 120}},
      {OV_SRS_QUALITY_NEAREST, {0, kPixel}, {0, 0, 0, 20}},
      {OV_SRS_QUALITY_BEST, {2 * kPixel, 4 * kPixel}, {40, 60, 80}},
      {OV_SRS_QUALITY_BEST, {4 * kPixel, 2 * kPixel}, {80, 60, 40}},
      {OV_SRS_QUALITY_BEST, {-2 * kPixel, kPixel}, {0, 0, 0, 20}},
      {OV_SRS_QUALITY_BEST, {6 * kPixel, 9 * kPixel}, {120, 140, 140, 140}},
      {OV_SRS_QUALITY_BEST | OV_SRS_NO_SCALING, {4 * kPixel, 0}, {0, 20, 40}},
  };
  for (const auto& [mode, window, expected] : cases) {
    // The extra parentheses keep the commas within the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Line{vertical, mode, window}.scale(ramp(8, 20), int(expected.size()))), expected) << std::hex << mode;
  }
  // A single sample has no neighbours, so all filters must repeat it.
  for (const uint32_t quality : kQualities) EXPECT_EQ((Line{vertical, quality}.scale({77}, 5)), Elements(5, 77));
}

TEST_P(SrsLine, PositionsBeyondSixteenBitsDoNotWrap) {
  // Output 26500 lies near sample 33125, beyond a signed 16-bit number. The exact position is 1.25
  // * i + 0.125, well within the tolerance of 1.
  const Elements result = Line{vertical, OV_SRS_QUALITY_BILINEAR, {}, " Y16", " Y16"}.scale(ramp(40000, 1), 32000);
  for (const int i : {100, 26500, 31990}) EXPECT_NEAR(result[i], 1.25 * i, 1);
}

TEST_P(SrsLine, AStrongReductionWeighsItsFirstSampleAsItsLast) {
  // From 320 times down to 2.1 times; below 16 / 6 only the two-tap filter halves.
  constexpr int kSize = 1920;
  // White over part of the first output's share of the line and beyond, and the same at the other end.
  const auto bar = [](int count, bool atEnd) {
    // For 6 outputs the share is 320 samples and the bar covers 100 to 500: part of the first
    // share and part of the second. At the other end it covers 1419 to 1819, its exact mirror
    // image.
    const int share = kSize / count, first = share * 5 / 16, last = share * 25 / 16;
    Elements samples(kSize, 16);
    std::fill(samples.begin() + (atEnd ? kSize - 1 - last : first),
              samples.begin() + (atEnd ? kSize - first : last + 1), 235);
    return samples;
  };
  for (const uint32_t quality : {OV_SRS_QUALITY_BILINEAR, OV_SRS_QUALITY_BEST}) {
    for (const int count : {6, 7, 40, 300, 700, 800, 900}) {
      const Line line = {vertical, quality};
      const Elements result = line.scale(bar(count, false), count);
      Elements mirrored = line.scale(bar(count, true), count);
      // Turned round, the result for the bar at the end must match the one for the bar at the
      // start.
      std::ranges::reverse(mirrored);
      for (const int i : {0, 1, count - 2, count - 1}) {
        EXPECT_NEAR(result[i], mirrored[i], 1) << quality << " " << count << " at " << i;
      }
    }
  }
}

TEST(SrsScaling, SteepRowReductionsEndWithShorterFilters) {
  // Whole steps of two source samples under the main filter, then one halving.
  const Line twoTaps = {false, OV_SRS_QUALITY_BILINEAR | aligned(SrsAlignment::EdgeToEdge), {0, 4 * kPixel}};
  // The main filter leaves 8, 100, 40, which are halved with weights 1, 2, 1 and repeated ends: (8
  // + 16 + 100) / 4 = 31 and (100 + 80 + 40) / 4 = 55. The 200 beyond the window takes no part;
  // with it the second would be 95.
  EXPECT_EQ(twoTaps.scale({8, 0, 100, 0, 40, 0, 200}, 2), (Elements{(3 * 8 + 100) / 4, (100 + 3 * 40) / 4}));
}

TEST(SrsScaling, FourChannelRowsAreScaledLikeFourPlanes) {
  for (const auto& [packedFormat, planeFormat] : {std::pair{"BGRA", "GRAY"}, {"b64a", " Y16"}}) {
    const Picture packed = Picture(packedFormat, 40, 6).fillWithNoise();
    for (const uint32_t quality : kQualities) {
      for (const int width : {57, 23, 4}) {
        const Picture result = converted(packed, "BGRA", width, 9, {quality});
        for (int channel = 0; channel < 4; ++channel) {
          Picture plane(planeFormat, 40, 6);
          // Takes one channel out of the packed row: channel 2 of pixel 5 is element 22.
          plane.fill(0, [&](int x, int y) { return packed.at(0, 4 * x + channel, y); });
          Picture extracted("GRAY", width, 9);
          extracted.fill(0, [&](int x, int y) { return result.at(0, 4 * x + channel, y); });
          ASSERT_EQ(extracted.elements(), converted(plane, "GRAY", width, 9, {quality}).elements());
        }
      }
    }
  }
}

TEST(SrsScaling, NoScalingConvertsTheTopLeftOfPicturesOfTheirRealSizes) {
  // Derived strides, so that the chroma planes are found from the real heights.
  std::vector<uint8_t> source(12 * 4 * 3 / 2), destination(8 * 6 * 3 / 2);
  // Values from 1 to 72, all different and none 0, so a copied byte cannot be taken for an
  // unwritten one.
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i + 1);
  ASSERT_EQ(SRScaler(0, OV_FCC_I420, source.data(), 0, 12, 4, OV_FCC_I420, destination.data(), 0, 8, 6, 0,
                     OV_SRS_NO_SCALING | OV_SRS_QUALITY_BEST, nullptr, 0),
            1);
  // Starts as zeros, which remain in luma rows 4 and 5 and in the third row of each chroma plane,
  // as the source has only 4 rows.
  std::vector<uint8_t> expected(destination.size());
  for (int y = 0; y < 4; ++y) std::copy_n(&source[12 * y], 8, &expected[8 * y]);
  for (int plane = 0; plane < 2; ++plane) {
    // The destination's chroma starts at 8 * 6 = 48. Worked out from the four rows copied, it
    // would land at 8 * 4 = 32, within the luma.
    for (int y = 0; y < 2; ++y) std::copy_n(&source[48 + 12 * plane + 6 * y], 4, &expected[48 + 12 * plane + 4 * y]);
  }
  EXPECT_EQ(destination, expected);
}

TEST(SrsScaling, ADestinationWindowReceivesThePictureAndNothingAroundItChanges) {
  const Picture source = Picture("I420", 20, 12).fillWithNoise();
  for (const char* format : {"BGR3", "UYVY", "Y216", "v210", "P210", "I420", "YVU9", "W010"}) {
    const Picture alone = converted(source, format, 12, 8);
    Picture expected(format, 36, 16);
    for (int plane = 0; plane < expected.facts().planes; ++plane) {
      const int columns = alone.columns(plane), rows = alone.rows(plane);
      expected.fill(plane, [&](int x, int y) {
        // The window of 12 x 8 pixels is the middle third of the columns and starts half its
        // height down. Expressed in the plane's own columns and rows, this holds for packed and
        // subsampled planes alike. Its edges fall on whole groups of pixels in all these formats,
        // so no chroma is shared.
        const bool inside = x / columns == 1 && y >= rows / 2 && y < rows / 2 + rows;
        return inside ? alone.at(plane, x - columns, y - rows / 2) : expected.at(plane, x, y);
      });
    }
    EXPECT_EQ(converted(source, format, 36, 16, {.destinationWindow = {12, 4, 23, 11}}).elements(), expected.elements())
        << format;
  }
}

TEST(SrsScaling, AWindowAtAnOddPlaceOrOfAnOddSizeIsFilledWhereItIsAndNothingElseButTheChromaItShares) {
  // Lines whose luma and Cb rise by 8 a pixel and whose Cr is flat, one to one into a picture of 32 x 8: 24 pixels
  // from pixel 1 of rows 1 and 2, 23 pixels from pixel 2 of rows 0 to 2, and 21 from pixel 4 of rows 4 to 6.
  constexpr int kWidth = 32, kHeight = 8;
  const struct { int first, count, top, rows; } windows[] = {{1, 24, 1, 2}, {2, 23, 0, 3}, {4, 21, 4, 3}};
  // Where the luma of pixel x, or the chroma of the group of pixels j, lies in its row: element step * x (or j) +
  // offset of a plane.
  struct Place {
    int plane, step, offset;

    int element(int index) const { return step * index + offset; }
  };
  const struct {
    const char* format;
    Place luma, cb, cr;
  } cases[] = {
      {"YUYV", {0, 2, 0}, {0, 4, 1}, {0, 4, 3}}, {"UYVY", {0, 2, 1}, {0, 4, 0}, {0, 4, 2}},
      {"Y216", {0, 2, 0}, {0, 4, 1}, {0, 4, 3}}, {"Y210", {0, 2, 0}, {0, 4, 1}, {0, 4, 3}},
      {"v216", {0, 2, 1}, {0, 4, 0}, {0, 4, 2}}, {"I422", {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
      {"YV16", {0, 1, 0}, {2, 1, 0}, {1, 1, 0}}, {"P210", {0, 1, 0}, {1, 2, 0}, {1, 2, 1}},
      {"W210", {0, 1, 0}, {2, 1, 0}, {1, 1, 0}}, {"I420", {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
      {"W010", {0, 1, 0}, {2, 1, 0}, {1, 1, 0}}, {"I411", {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
      {"YVU9", {0, 1, 0}, {2, 1, 0}, {1, 1, 0}},
  };
  for (const auto& [first, count, top, rows] : windows) {
    Picture source("I444", count, rows);
    // With at most 24 pixels luma ends at 224 and Cb at 248, so nothing is limited. The flat Cr
    // has one exact value however it is filtered, and can be checked in all groups.
    source.fill(0, [](int x, int) { return 40 + 8 * x; }).fill(1, [](int x, int) { return 64 + 8 * x; });
    source.fill(2, [](int, int) { return 150; });
    for (const auto& [format, luma, cb, cr] : cases) {
      const std::string name = std::string(format) + " from " + std::to_string(first) + ", " + std::to_string(top);
      Picture destination(format, kWidth, kHeight);
      const Options options = {.destinationWindow = {first, top, first + count - 1, top + rows - 1}};
      ASSERT_EQ(convert(source, destination, options), 1) << name;
      const bool wide = destination.facts().elementBytes == 2;
      const int scale = wide ? 256 : 1;
      // The 10-bit W formats keep their samples in the low bits.
      const int shift = format[0] == 'W' ? 6 : 0;
      const int64_t untouched = wide ? 0xA5A5 : 0xA5;
      // An 8-bit value as the format stores it: 150 is 38400 in a 16-bit word, and 600 in the W
      // formats.
      const auto expect = [&](int value) { return (value * scale) >> shift; };
      const int across = destination.facts().xFactor, down = destination.facts().yFactor;
      for (int y = 0; y < kHeight; ++y) {
        const auto at = [&](const Place& place, int index) {
          return destination.at(place.plane, place.element(index), place.plane == 0 ? y : y / down);
        };
        const bool insideRows = y >= top && y < top + rows;
        for (int x = 0; x < kWidth; ++x) {
          const bool inside = insideRows && x >= first && x < first + count;
          EXPECT_EQ(at(luma, x), inside ? expect(40 + 8 * (x - first)) : untouched)
              << name << ": luma at " << x << ", " << y;
        }
        // A row's chroma is that of the group of rows that holds it, which is shared where one of them is inside.
        const bool sharedRows = y / down * down + down - 1 >= top && y / down * down < top + rows;
        for (int j = 0; j < kWidth / across; ++j) {
          // Group j holds pixels across * j to across * j + across - 1, and one of them inside is
          // enough. With pairs and a window from pixel 1, group 0 is written although pixel 0 is
          // outside.
          const bool shared = sharedRows && across * j + across - 1 >= first && across * j < first + count;
          EXPECT_EQ(at(cr, j), shared ? expect(150) : untouched) << name << ": Cr at " << j << ", " << y;
          // Of pixels 2j and 2j + 1 the chroma lies at the first of them; at four pixels to a group the filter
          // reaches the ends of the line from every one.
          const int sited = across * j - first;
          if (!shared) {
            EXPECT_EQ(at(cb, j), untouched) << name << ": Cb at " << j << ", " << y;
          } else if (across == 2 && sited >= 5 && sited <= count - 5) {
            // Checked from five pixels inside the line's ends, where the edge no longer bends the
            // ramp. The tolerance is one 8-bit step: 1, 256, or 4 in the W formats.
            EXPECT_NEAR(at(cb, j), expect(64 + 8 * sited), scale >> shift) << name << ": Cb at " << j << ", " << y;
          }
        }
      }
      EXPECT_TRUE(destination.surroundingsAreUntouched()) << name;
    }
  }
}

TEST(SrsScaling, AV210WindowMustHoldWholeGroupsButAtTheEndOfARow) {
  const Picture source = Picture("I444", 16, 2).fillWithNoise();
  // A group holds six pixels, so a row of 16 has groups at 0, 6 and 12, the last one with four. A
  // window must start at one of these and end before the next or at pixel 15.
  const struct {
    int first, last, expected;
  } cases[] = {{3, 10, 0}, {1, 6, 0}, {0, 7, 0}, {6, 13, 0}, {0, 5, 1}, {6, 11, 1}, {6, 15, 1}, {12, 15, 1}};
  for (const auto& [first, last, expected] : cases) {
    Picture destination("v210", 16, 2);
    EXPECT_EQ(convert(source, destination, {.destinationWindow = {first, 0, last, 1}}), expected)
        << first << " " << last;
    // A refusal has to come before the first write.
    if (expected == 0) {
      EXPECT_TRUE(destination.isUntouched()) << first << " " << last;
    }
  }
}

}  // namespace
