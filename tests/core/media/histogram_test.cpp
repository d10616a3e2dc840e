/*
 * Checks OvHistogram on small made-up frames whose sample shares can be worked out by hand. A
 * calculate method fills the tables from a frame, then the test reads them directly or draws them
 * into a BGR4 frame and looks at single pixels. Several tests reuse one histogram for many
 * formats, so values left over from an earlier calculation would show.
 */
#include "core/media/histogram.h"

#include <gmock/gmock.h>

#include <numeric>

#include "tests/support/engine.h"
#include "tests/support/frames.h"

namespace {

using testing::ElementsAre;
using HistogramTest = EngineTest;

double total(const double* histogram) { return std::accumulate(histogram, histogram + 256, 0.0); }

int litPoints(const OvHistogram& histogram) {
  return 65536 - int(std::count(histogram.uv(), histogram.uv() + 65536, 0));
}

TEST_F(HistogramTest, CountsThePicturesSamplesAndNoPadding) {
  OvHistogram h;
  for (uint32_t fourcc : {OV_FCC_BGR3, OV_FCC_I420, OV_FCC_BGR4, OV_FCC_YV12, OV_FCC_BGRA, OV_FCC_YUYV, OV_FCC_ARGB,
                          OV_FCC_YUY2, OV_FCC_UYVY}) {
    SCOPED_TRACE(ovFourCCText(fourcc));
    OvFrame frame = flatFrame(fourcc, 8, 4, {10, 20, 255}, 5);
    // Row 3 is one of four, so 8 of the 32 samples become 11: a share of 0.25, against 0.75 for
    // the 10s.
    for (int x = 0; x < 8; ++x) setSampleAt(frame, 0, x, 3, 11);
    const bool rgb = frame.isRGB();
    rgb ? h.calculateRGB(frame) : h.calculateYUV(frame);

    const auto [first, second, third] = rgb ? std::array{h.b(), h.g(), h.r()} : std::array{h.y(), h.u(), h.v()};
    EXPECT_THAT((std::array{first[10], first[11], second[20], third[255]}), ElementsAre(0.75, 0.25, 1.0, 1.0));
    // Each filled table sums to 1, so 3.0 also proves that the tables of the other colour model
    // were cleared; the list switches between the models to bring leftovers to light.
    EXPECT_EQ(total(h.r()) + total(h.g()) + total(h.b()) + total(h.y()) + total(h.u()) + total(h.v()), 3.0);
  }
}

TEST_F(HistogramTest, ConvertsBetweenColourModelsAndLeavesOtherFormatsEmpty) {
  OvHistogram h;
  h.calculateYUV(flatFrame(OV_FCC_BGR4, 8, 8, {255, 255, 255}));
  EXPECT_THAT((std::array{h.y()[235], h.u()[128], h.v()[128]}), testing::Each(1.0));
  h.calculateRGB(flatFrame(OV_FCC_I420, 16, 8, {16, 128, 128}));
  EXPECT_THAT((std::array{h.r()[0], h.g()[0], h.b()[0]}), testing::Each(1.0));

  for (uint32_t fourcc : {OV_FCC_GRAY, OV_FCC_B64A}) {
    h.calculateRGB(noiseFrame(fourcc, 16, 8));
    EXPECT_EQ(total(h.r()), 0.0);
  }
  for (uint32_t fourcc : {OV_FCC_I422, OV_FCC_W016, OV_FCC_Y216, OV_FCC_V210}) {
    h.calculateYUV(noiseFrame(fourcc, 8, 8));
    EXPECT_EQ(total(h.y()), 0.0);
    h.calculateUVPlane(noiseFrame(fourcc, 8, 8));
    EXPECT_EQ(litPoints(h), 0);
  }
}

TEST_F(HistogramTest, TheChromaPlaneKeepsTheBrightestLuma) {
  OvHistogram h;
  for (uint32_t fourcc : {OV_FCC_I420, OV_FCC_YV12, OV_FCC_YUYV, OV_FCC_UYVY}) {
    OvFrame frame = flatFrame(fourcc, 8, 4, {50, 64, 191}, 3);
    setSampleAt(frame, 0, 2, 2, 90);
    // This U sample covers luma columns 6 and 7, away from the 90 in column 2, so the point at U 7
    // keeps luma 50. Points are indexed by U * 256 + V.
    setSampleAt(frame, 1, 3, componentGrid(frame, 1).height - 1, 7);
    h.calculateUVPlane(frame);
    EXPECT_THAT((std::array<int, 3>{h.uv()[64 * 256 + 191], h.uv()[7 * 256 + 191], litPoints(h)}),
                ElementsAre(90, 50, 2));
  }

  OvFrame target = blankFrame(OV_FCC_BGR4, 44, 44);
  // V runs across and U down: on a plot of 40 by 40, V 191 falls at 191 * 40 / 256 = 29.8, shown
  // in column 30, and U 64 in row 10.
  h.drawUVPlane(&target, {2, 4, 42, 44}, 1.0);
  // Y 90, U 64, V 191 is R 178, G 67, B 0; full opacity falls one short.
  EXPECT_THAT(colourAt(target, 2 + 30, 4 + 10), ElementsAre(0, 66, 177));
  EXPECT_THAT(colourAt(target, 2 + 29, 4 + 10), ElementsAre(0, 0, 0));
  // The top left corner of the axes: Y 128, U 0, V 0.
  EXPECT_THAT(colourAt(target, 2, 4), ElementsAre(0, 254, 0));
}

TEST_F(HistogramTest, BarsStandOnGradientsAndGrowWithTheSquareRoot) {
  // Bands of 256 columns, one for each level, with bars of up to 20 rows that end in rows 22, 46 and 70.
  const OvRect rect(0, 0, 259, 72);
  OvFrame frame = flatFrame(OV_FCC_BGR4, 5, 1, {0, 0, 100});
  setSampleAt(frame, 2, 0, 0, 200);
  OvHistogram h;
  h.calculateRGB(frame);
  OvFrame target = blankFrame(OV_FCC_BGR4, 260, 72);
  h.drawRGBHistogram(&target, rect, 1.0);
  const std::array white = {254, 254, 254};
  // Red has a share of 0.8 at level 100 and 0.2 at level 200. Against its own peak the second bar
  // is sqrt(0.25) * 20 = 10 rows high, so it begins in row 22 - 10 = 12. Level n stands in column
  // n + 2.
  EXPECT_EQ(colourAt(target, 102, 2), white);
  EXPECT_EQ(colourAt(target, 202, 12), white);
  EXPECT_THAT(colourAt(target, 202, 11), ElementsAre(0, 0, 199));
  // Green has no samples at level 50, but a bar of height 0 still marks row 46.
  EXPECT_EQ(colourAt(target, 52, 46), white);
  EXPECT_THAT(colourAt(target, 52, 45), ElementsAre(0, 49, 0));

  h.calculateYUV(flatFrame(OV_FCC_UYVY, 2, 1, {100, 128, 128}));
  target.setBlack();
  h.drawYUVHistogram(&target, rect, 1.0);
  EXPECT_THAT(colourAt(target, 102, 3), ElementsAre(0, 0, 0));
  EXPECT_EQ(colourAt(target, 102, 4), white);
  EXPECT_EQ(colourAt(target, 130, 26), white);
}

TEST_F(HistogramTest, TooSmallARectangleDrawsNothing) {
  const OvHistogram h;
  // Only the last pair reaches the smallest size that is drawn, 5 by 12; there even an empty
  // histogram changes the target.
  for (auto [width, height] : {Pair(4, 12), Pair(5, 11), Pair(-8, 20), Pair(5, 12)}) {
    for (auto draw : {&OvHistogram::drawRGBHistogram, &OvHistogram::drawYUVHistogram, &OvHistogram::drawUVPlane}) {
      OvFrame target = noiseFrame(OV_FCC_BGR4, 16, 16);
      (h.*draw)(&target, {0, 0, width, height}, 1.0);
      EXPECT_EQ(!samePixels(target, noiseFrame(OV_FCC_BGR4, 16, 16)), width == 5 && height == 12);
    }
  }
}

}  // namespace
