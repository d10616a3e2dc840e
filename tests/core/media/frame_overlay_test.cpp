/*
 * Checks blending, clipping and filling of frames by comparing them with a slow model. The
 * function overlaid() builds the expected frame from copies of the inputs, one sample at a time,
 * with a mixing rule that each test passes in. forEachOverlay() supplies the frames and the
 * placements, among them some that hang over an edge or miss the frame. Expected frames are built
 * before the call under test, because that call changes the frame they are computed from. Further
 * tests cover refused input, field order and the fills.
 */
#include <gmock/gmock.h>

#include <climits>

#include "core/base/detail/byte_order.h"
#include "core/base/parallel.h"
#include "core/base/status.h"
#include "tests/core/media/each_format.h"
#include "tests/support/assertions.h"
#include "tests/support/frames.h"
#include "tests/support/log_capture.h"

namespace {

/// Where an overlay is put, and the rectangle that it then covers.
struct Placement {
  int x, y;
  // Positions are cut towards zero to even numbers and sizes down to even ones, whatever the
  // format. At x = -11 the overlay starts at -10, so 10 source columns are hidden and 40 - 10 = 30
  // remain. At x = 51 it starts at 50, and 24 of the 25 columns left are covered.
  int toX, toY, fromX, fromY, width, height;
};

// A source of 41 x 53 pixels over a frame of 75 x 61.
constexpr Placement kPlacements[] = {{4, 6, 4, 6, 0, 0, 40, 52},
                                     {-11, -3, 0, 0, 10, 2, 30, 50},
                                     {51, 41, 50, 40, 0, 0, 24, 20},
                                     {75, 0, 0, 0, 0, 0, 0, 0},
                                     {INT_MIN, INT_MAX, 0, 0, 0, 0, 0, 0}};

/// The offset of the fourth sample in a pixel; -1 without one.
int fourthSample(const OvPixelFormat& format) {
  if (format.model != OvColorModel::Rgb || format.components[0].step != 4) return -1;
  return format.fourcc == OV_FCC_ARGB ? 0 : 3 * format.sampleBytes;
}

/// `below` with `mix(under, over, component, x, y)` for each sample of the rectangle. The position is that of the
/// source pixel; the fourth sample is component 3.
template <class Mix>
OvFrame overlaid(const OvFrame& below, const OvFrame& above, const Placement& p, Mix mix) {
  OvFrame result(below);
  const OvPixelFormat& format = below.format();
  forEachSample(below, [&](int k, int x, int y) {
    // The rectangle is given in luma pixels, so a chroma position is scaled up for the test and
    // down again for reading. With toX = 4 and fromX = 0, chroma column 5 stands at luma column
    // 10, which is source pixel 6 and source chroma column 3.
    const int shiftX = k > 0 ? format.chromaShiftX : 0;
    const int shiftY = k > 0 ? format.chromaShiftY : 0;
    const int column = (x << shiftX) - p.toX;
    const int row = (y << shiftY) - p.toY;
    if (column < 0 || column >= p.width || row < 0 || row >= p.height) return;
    const int fromX = p.fromX + column;
    const int fromY = p.fromY + row;
    const int over = sampleAt(above, k, fromX >> shiftX, fromY >> shiftY);
    setSampleAt(result, k, x, y, mix(sampleAt(below, k, x, y), over, k, fromX, fromY));

    // The fourth sample is not one of the three components, so it is handled along with component
    // 0, which occurs once per pixel.
    if (const int at = fourthSample(format); k == 0 && at >= 0) {
      uint8_t* to = result.pixelPtr(x, y) + at;
      const uint8_t* from = above.pixelPtr(fromX, fromY) + at;
      if (format.sampleBytes == 1) *to = mix(*to, *from, 3, fromX, fromY);
      if (format.sampleBytes == 2) {
        storeLE<uint16_t>(to, mix(loadLE<uint16_t>(to), loadLE<uint16_t>(from), 3, fromX, fromY));
      }
    }
  });
  return result;
}

/// Runs `check(frame, source, placement)` on fresh noise for every format that blends, in several bands.
template <class Check>
void forEachOverlay(Check check) {
  ov_parallel()->init(3);
  forEachFormat([&](const OvPixelFormat& format) {
    // blend() asserts on I422 and leaves V210 unchanged, so neither fits the common expectation;
    // WhatCannotBeBlendedChangesNothing covers them.
    if (format.fourcc == OV_FCC_I422 || format.fourcc == OV_FCC_V210) return;
    const OvFrame source = noiseFrame(format.fourcc, 41, 53, 2, 3);
    for (const Placement& placement : kPlacements) {
      // The frame is made anew for each placement because `check` writes to it.
      OvFrame frame = noiseFrame(format.fourcc, 75, 61, 1, 7);
      check(frame, source, placement);
    }
  });
}

int throughMask(int under, int over, int mask) {
  // Turns 0..255 into a weight of 0..128, so that a mask of 255 yields exactly `over`. A mask of
  // 128 has the weight 64, and 200 over 100 gives 150.
  const int a = (mask + 1) >> 1;
  return (under * (128 - a) + over * a) >> 7;
}

TEST(Blend, OneOpacityMixesEverySampleOfTheRectangle) {
  forEachOverlay([](OvFrame& frame, const OvFrame& source, const Placement& p) {
    const OvFrame expected = overlaid(frame, source, p, [&](int under, int over, int k, int, int) {
      // Opacity 0.3 is a weight of 77 in 256: 200 over 100 gives (100 * 179 + 200 * 77) >> 8 =
      // 130. In b64a the fourth sample is expected to become 0 instead of a mixture.
      return k == 3 && frame.four_cc() == OV_FCC_B64A ? 0 : (under * (256 - 77) + over * 77) >> 8;
    });
    EXPECT_EQ(frame.blend(p.x, p.y, source, 0.3), OV_OK);
    EXPECT_TRUE(samePixels(frame, expected));
  });
}

TEST(Blend, FullOpacityFallsOneShortAndBeyondItNothingWraps) {
  // Opacity 1 is a weight of 255 in 256, so white over black gives 255 * 255 >> 8 = 254. Values
  // beyond 0 and 1 act like the nearer end.
  for (auto [alpha, level] : {std::pair(1.0, 254), {7.0, 254}, {0.0, 0}, {-1.0, 0}}) {
    OvFrame frame = blankFrame(OV_FCC_BGRA, 2, 2);
    frame.blend(0, 0, flatFrame(OV_FCC_BGR4, 2, 2, {255, 255, 255}), alpha);
    EXPECT_EQ(sampleAt(frame, 0, 1, 1), level);
  }
}

TEST(Blend, AMaskGivesEachPixelItsOpacity) {
  // The mask has the size of the source, not of the frame, and is read at the source position.
  const OvFrame mask = noiseFrame(OV_FCC_GRAY, 41, 53, 3, 1);
  forEachOverlay([&](OvFrame& frame, const OvFrame& source, const Placement& p) {
    const OvFrame expected = overlaid(frame, source, p, [&](int under, int over, int k, int x, int y) {
      // In packed 4:2:2, V is stored with the second pixel of a pair.
      return throughMask(under, over, sampleAt(mask, 0, x + (k == 2 && frame.is422()), y));
    });
    EXPECT_EQ(frame.blend(p.x, p.y, source, &mask), OV_OK);
    EXPECT_TRUE(samePixels(frame, expected));
  });
}

TEST(Blend, APlaneWithoutAMaskIsCopied) {
  const OvFrame chromaMask = noiseFrame(OV_FCC_GRAY, 20, 26, 4);
  forEachOverlay([&](OvFrame& frame, const OvFrame& source, const Placement& p) {
    const OvFrame expected = overlaid(frame, source, p, [&](int under, int over, int k, int x, int y) {
      // The chroma mask has half the source's size, 20 x 26, and counts for planar formats alone.
      // Packed formats have no separate chroma plane and are copied whole.
      return k > 0 && frame.isPlanar() ? throughMask(under, over, sampleAt(chromaMask, 0, x / 2, y / 2)) : over;
    });
    EXPECT_EQ(frame.blend(p.x, p.y, source, nullptr, &chromaMask), OV_OK);
    EXPECT_TRUE(nearPixels(frame, expected, 0));
  });
}

TEST(Blend, WideRowsFollowTheirMaskToTheEnd) {
  const OvFrame mask = noiseFrame(OV_FCC_GRAY, 1100, 2, 3);
  for (uint32_t fourcc : {OV_FCC_I420, OV_FCC_BGR3, OV_FCC_B64A}) {
    OvFrame frame = noiseFrame(fourcc, 1100, 2, 1);
    const OvFrame source = noiseFrame(fourcc, 1100, 2, 2);
    // None of the three formats is packed 4:2:2, so V takes its mask value at the same place as U.
    const OvFrame expected = overlaid(frame, source, {0, 0, 0, 0, 0, 0, 1100, 2}, [&](int d, int s, int, int x, int y) {
      return throughMask(d, s, sampleAt(mask, 0, x, y));
    });
    frame.blend(0, 0, source, &mask);
    EXPECT_TRUE(samePixels(frame, expected));
  }
}

TEST(Blend, WhatCannotBeBlendedChangesNothing) {
  const LogCapture log;
  OvFrame frame = noiseFrame(OV_FCC_I420, 8, 8);
  const OvFrame source = noiseFrame(OV_FCC_I420, 8, 8, 2);
  const OvFrame narrow = noiseFrame(OV_FCC_GRAY, 3, 8);
  const OvFrame low = noiseFrame(OV_FCC_GRAY, 8, 3);
  // A side of 3 is too short for the 8 x 8 luma plane and for the 4 x 4 chroma planes, and the
  // I420 frame is no GRAY mask. Each of the three therefore fails in either position, which makes
  // six messages.
  for (const OvFrame* mask : {&narrow, &low, &source}) {
    EXPECT_EQ(frame.blend(0, 0, source, mask), OV_ERR_FAILED);
    EXPECT_EQ(frame.blend(0, 0, source, nullptr, mask), OV_ERR_FAILED);
  }
  EXPECT_EQ(log.count("invalid blend mask, wrong dimensions or FCC"), 6);
  EXPECT_EQ(frame.blend(0, 0, noiseFrame(OV_FCC_YV12, 8, 8), 0.5), OV_ERR_FAILED);
  EXPECT_TRUE(log.contains("Can not blend - FOURCC must match"));
  // Equal arguments give equal noise, so a second call stands for the frame as it was at the
  // start.
  EXPECT_TRUE(samePixels(frame, noiseFrame(OV_FCC_I420, 8, 8)));

  frame = noiseFrame(OV_FCC_V210, 12, 2);
  // V210 reports success although nothing is blended, while I422 below asserts.
  EXPECT_EQ(frame.blend(0, 0, noiseFrame(OV_FCC_V210, 12, 2, 2), nullptr), OV_OK);
  EXPECT_TRUE(samePixels(frame, noiseFrame(OV_FCC_V210, 12, 2)));
  frame = noiseFrame(OV_FCC_I422, 8, 8);
  EXPECT_ASSERTION(frame.blend(0, 0, frame, 0.5), "OvFrame.blend: I422 not supported");
}

TEST(Clip, CopiesWholeChromaSamplesOfEveryFormat) {
  forEachFormat([](const OvPixelFormat& format) {
    OvFrame frame = noiseFrame(format.fourcc, 19, 15, 1, 3);
    const OvFrame source = noiseFrame(format.fourcc, 17, 13, 2, 6);
    if (format.fourcc == OV_FCC_V210) {
      EXPECT_ASSERTION(frame.clip(source, 0, 0, 0, 0, 6, 2), "Clip not supported for v210 colorspace");
      return;
    }
    const int h = frame.is420() || frame.is422();
    const int v = frame.is420();
    // Where chroma is halved, offsets and sizes are rounded down to even: across, 7, 3 and 11
    // become 6, 2 and 10. Down, 5, 1 and 9 become 4, 0 and 8 in 4:2:0 alone.
    const OvFrame expected = overlaid(frame, source, {0, 0, 7 - h, 5 - v, 3 - h, 1 - v, 11 - h, 9 - v},
                                      [](int, int over, int, int, int) { return over; });
    EXPECT_EQ(frame.clip(source, 3, 1, 7, 5, 11, 9), OV_OK);
    EXPECT_TRUE(nearPixels(frame, expected, 0));
  });
}

TEST(Clip, ARectangleOutsideEitherFrameAssertsBeforeWriting) {
  OvFrame frame = noiseFrame(OV_FCC_BGR4, 8, 8);
  const OvFrame source = noiseFrame(OV_FCC_BGR4, 8, 8, 2);
  for (int argument = 0; argument < 6; ++argument) {
    for (int value : {-1, 9, INT_MAX}) {
      // Starts from a valid clip of 4 x 4 and spoils one argument at a time. With INT_MAX, a
      // bounds check that first adds offset and size would overflow.
      int a[] = {0, 0, 0, 0, 4, 4};
      a[argument] = value;
      EXPECT_ASSERTION(frame.clip(source, a[0], a[1], a[2], a[3], a[4], a[5]));
    }
  }
  // blend() takes BGR4 over BGRA, but clip() insists on equal formats.
  EXPECT_ASSERTION(frame.clip(noiseFrame(OV_FCC_BGRA, 8, 8), 0, 0, 0, 0, 4, 4));
  EXPECT_TRUE(samePixels(frame, noiseFrame(OV_FCC_BGR4, 8, 8)));
}

TEST(Clip, EachOddOffsetReversesTheFieldOrder) {
  // Two odd offsets cancel out, as from row 1 to row 3. In 4:2:0 the chroma row decides: row 2 is
  // chroma row 1 and thus odd, while row 1 falls into chroma row 0 and row 4 is chroma row 2.
  const struct {
    uint32_t fourcc;
    int srcY, dstY;
    bool reversed;
  } cases[] = {{OV_FCC_UYVY, 1, 0, true},
               {OV_FCC_UYVY, 1, 3, false},
               {OV_FCC_UYVY, 2, 0, false},
               {OV_FCC_I420, 0, 2, true},
               {OV_FCC_I420, 1, 4, false}};
  for (const auto& c : cases) {
    OvFrame source = blankFrame(c.fourcc, 4, 8);
    source.framerate.set50i();
    OvFrame frame = blankFrame(c.fourcc, 4, 8);
    frame.clip(source, 0, c.srcY, 0, c.dstY, 4, 2);
    EXPECT_EQ(frame.framerate.interlaced(), c.reversed ? OV_BOTTOM_FIELD_FIRST : OV_TOP_FIELD_FIRST);
  }
}

TEST(Fill, SetRgbKeepsEachPixelsAlphaAndIgnoresOtherFormats) {
  forEachFormat([](const OvPixelFormat& format) {
    OvFrame frame = noiseFrame(format.fourcc, 5, 3, 1, 3);
    OvFrame expected(frame);
    if (frame.isRGB() && format.fourcc != OV_FCC_B64A) {
      // Component 0 is blue and receives 30; component 2 is red and receives 10.
      forEachSample(frame, [&](int k, int x, int y) { setSampleAt(expected, k, x, y, 30 - 10 * k); });
    }
    frame.setRGB(10, 20, 30);
    EXPECT_TRUE(samePixels(frame, expected));
  });
}

TEST(Fill, BlackIsZeroWithChromaInTheMiddle) {
  forEachFormat([](const OvPixelFormat& format) {
    for (int rows : {3, 7}) {
      OvFrame frame = noiseFrame(format.fourcc, 13, 7, 1, 3);
      OvFrame expected(frame);
      forEachSample(frame, [&](int k, int x, int y) {
        const bool chroma = k > 0 && format.model == OvColorModel::Yuv;
        // A chroma row turns black if the first of its luma rows does. With 3 rows, chroma rows 0
        // and 1 begin at luma rows 0 and 2 and are set, while chroma row 2 begins at 4 and stays.
        if (y << (chroma && frame.is420()) >= rows) return;
        // The middle is 128 for 8 bits, 512 for 10 and 32768 for 16.
        setSampleAt(expected, k, x, y, chroma ? componentGrid(frame, k).max / 2 + 1 : 0);
      });
      rows == 7 ? frame.setBlack() : frame.setBlackRows(rows);
      EXPECT_TRUE(nearPixels(frame, expected, 0));
    }
  });

  OvFrame v210 = noiseFrame(OV_FCC_V210, 6, 1);
  v210.setBlack();
  // The third word of a v210 group holds chroma, luma, chroma in ten bits each, and the fourth
  // holds luma, chroma, luma. With 0x200 for chroma and 0 for luma, this gives the two values.
  EXPECT_EQ(loadLE<uint32_t>(v210.plane() + 8), 0x20000200u);
  EXPECT_EQ(loadLE<uint32_t>(v210.plane() + 12), 0x00080000u);
  EXPECT_ASSERTION(OvFrame().setBlack());
}

}  // namespace
