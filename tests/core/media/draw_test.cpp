/*
 * Checks the colour conversions of OvColor and the drawing calls of OvDraw on very small frames. A
 * drawing test makes a frame, draws on it and compares the result with a text sketch, a frame
 * worked out sample by sample, or single pixels. Most tests run over several pixel formats, so a
 * wrong pixel size shows up as a misplaced mark. The last test holds the calls that must assert
 * and checks that refused starts leave the frame black.
 */
#include "core/media/draw.h"

#include <gmock/gmock.h>

#include <climits>
#include <cmath>

#include "tests/support/assertions.h"
#include "tests/support/frames.h"

namespace {

using testing::ElementsAre;

// From the low byte up this gives 0x33, 0x22 and 0x11, the order that sketch() compares; the top
// byte 0x44 plays no part there.
constexpr unsigned int kColor = 0x44112233;

/// The rows of a frame, divided by '/': '#' for kColor, '.' for black.
std::string sketch(const OvFrame& frame) {
  std::string text;
  for (int y = 0; y < frame.height(); ++y) {
    if (y > 0) text += '/';
    for (int x = 0; x < frame.width(); ++x) {
      const std::array<int, 3> colour = colourAt(frame, x, y);
      text += colour == std::array{0x33, 0x22, 0x11} ? '#' : colour == std::array{0, 0, 0} ? '.' : '?';
    }
  }
  return text;
}

std::array<int, 3> parts(const OvColor& color) { return {color.c0, color.c1, color.c2}; }

TEST(Color, ConversionsTruncateTowardZero) {
  EXPECT_THAT(parts(OvColor(0xFF0000).yuv(false)), ElementsAre(76, 86, 255));
  EXPECT_THAT(parts(OvColor(0x0000FF).yuv(false)), ElementsAre(29, 255, 108));
  EXPECT_THAT(parts(OvColor(0x808080).yuv(true)), ElementsAre(129, 128, 128));
  EXPECT_THAT(parts(OvColor(0x00FF00).yuv(true)), ElementsAre(183, 31, 13));
  // Red comes back one short: 76 + 1.402 * 127 = 254.05 is cut to 254, which is 0xFE.
  EXPECT_EQ(OvColor(76, 85, 255, true).bgr32(false), 0xFE0000u);
  EXPECT_THAT(parts(OvColor(100, 148, 108, true).rgb(true)), ElementsAre(69, 106, 138));
  EXPECT_EQ(OvColor(0x123456).bgr32(true), 0x123456u);

  OvColor studio;
  // Red at 128 + 1.402 * 127 = 306 and blue at 128 - 1.772 * 128 = -98 leave the studio range and
  // end at its limits 235 and 16; green lies inside it at 81.
  OvColor::yuv2rgb(128, 0, 255, &studio.c0, &studio.c1, &studio.c2, false, true);
  EXPECT_THAT(parts(studio), ElementsAre(235, 81, 16));
}

// Half steps go away from the end that comes first along the longer axis. From (0,0) to (4,2), x =
// 1 lies at row 0.5 and is drawn in row 1. From (4,0) to (0,2) the count begins at (0,2), and x =
// 1 at row 1.5 is drawn in row 1 again. Ends such as INT_MAX have to be cut without overflow.
TEST(Draw, LinesIncludeBothEndsAndAreCutAtTheEdges) {
  const struct {
    OvPoint from, to;
    const char* picture;
  } cases[] = {{{0, 0}, {4, 2}, "#..../.##../...##"},       {{4, 0}, {0, 2}, "...##/.##../#...."},
               {{1, 0}, {2, 2}, ".#.../..#../..#.."},       {{3, 1}, {3, 1}, "...../...#./....."},
               {{INT_MAX, 1}, {2, 1}, "...../..###/....."}, {{1, 1}, {1, 99}, "...../.#.../.#..."},
               {{3, 0}, {9, 6}, "...#./....#/....."}};
  for (uint32_t fourcc : {OV_FCC_BGR4, OV_FCC_ARGB}) {
    for (const auto& c : cases) {
      OvFrame frame = blankFrame(fourcc, 5, 3);
      OvDraw::drawLine(&frame, c.from, c.to, kColor);
      EXPECT_EQ(sketch(frame), c.picture);
    }
  }
}

TEST(Draw, AnEllipseFollowsItsOutline) {
  OvFrame frame = blankFrame(OV_FCC_BGRA, 81, 41);
  // Radii of zero must draw nothing: a pixel at the centre would measure 0 below instead of about
  // 1.
  OvDraw::drawEllipse(&frame, {40, 20}, 0, 0, kColor);
  OvDraw::drawEllipse(&frame, {40, 20}, 40, 20, kColor);
  for (int x = 0; x <= 80; ++x) {
    int above = 0, below = 0;
    for (int y = 0; y <= 40; ++y) {
      if (sampleAt(frame, 0, x, y) == 0) continue;
      EXPECT_NEAR(std::hypot((x - 40) / 40.0, (y - 20) / 20.0), 1.0, 0.04);
      // Row 20 counts for both halves, because at columns 0 and 80 the outline touches just the
      // middle row.
      above += y <= 20;
      below += y >= 20;
    }
    EXPECT_TRUE(above && below) << x;
  }
}

// A negative position counts from the right or bottom edge: -2 in a frame of 5 x 3 means column 3
// and row 1. A row step of INT_MAX has to end after the first row without overflow.
TEST(Draw, RectanglesAreStripedAnchoredAndCut) {
  const struct {
    Pair pos, size;
    int rowStep;
    const char* picture;
  } cases[] = {{{1, 0}, {2, 3}, 2, ".##../...../.##.."},
               {{-2, -2}, {2, 2}, 1, "...../...##/...##"},
               {{3, 1}, {INT_MAX, INT_MAX}, 1, "...../...##/...##"},
               {{0, 1}, {1, 2}, INT_MAX, "...../#..../....."}};
  for (uint32_t fourcc : {OV_FCC_BGR3, OV_FCC_BGR4, OV_FCC_BGRA, OV_FCC_ARGB}) {
    for (const auto& c : cases) {
      OvFrame frame = blankFrame(fourcc, 5, 3, 2);
      OvDraw::fillRect(&frame, c.pos, c.size, kColor, c.rowStep);
      EXPECT_EQ(sketch(frame), c.picture);
    }
  }
}

TEST(Draw, TransparentFillsMixTheColoursAndKeepAlpha) {
  for (uint32_t fourcc : {OV_FCC_BGR3, OV_FCC_BGR4, OV_FCC_ARGB}) {
    OvFrame frame = noiseFrame(fourcc, 5, 3);
    OvFrame expected = noiseFrame(fourcc, 5, 3);
    // The two terms are truncated separately: a sample of 101 becomes 101 * 3 / 4 = 75 plus 51 / 4
    // = 12, so 87, where one common division would give 88.
    const int added[] = {0x33 / 4, 0x22 / 4, 0x11 / 4};
    forEachSample(frame, [&](int k, int x, int y) {
      if (x >= 3 && y >= 1) setSampleAt(expected, k, x, y, sampleAt(frame, k, x, y) * 3 / 4 + added[k]);
    });
    OvDraw::fillTransparent(&frame, {-2, 1, 9, 9}, kColor, 0.25);
    EXPECT_EQ(frameBytes(frame), frameBytes(expected));
  }
}

TEST(Draw, GradientsRunBetweenTheClampedEdges) {
  for (uint32_t fourcc : {OV_FCC_BGR4, OV_FCC_ARGB}) {
    OvFrame frame = blankFrame(fourcc, 5, 3);
    OvDraw::fillGradient(&frame, {2, 0, 2, 2}, kColor, kColor, false);
    EXPECT_EQ(sketch(frame), "...../...../.....");

    // Negative edges are clamped to 0 here, not counted from the far side. The ramp then spans
    // columns 0 to 4, so column 1 has a quarter of the change: green 100 - 25 = 75 and red 63.75,
    // rounded to 64.
    OvDraw::fillGradient(&frame, {-9, -9, 9, 9}, {0, 100, 0}, {255, 0, 0}, false);
    EXPECT_THAT(colourAt(frame, 1, 2), ElementsAre(0, 75, 64));
    EXPECT_THAT(colourAt(frame, 4, 0), ElementsAre(0, 0, 255));
    OvDraw::fillGradient(&frame, {0, 0, 1, 2}, {0, 128, 128, true}, {200, 128, 128, true}, true);
    EXPECT_THAT(colourAt(frame, 1, 1), ElementsAre(100, 100, 100));
  }
}

TEST(Draw, WrongFormatsAndStartsOutsideAssert) {
  OvFrame frame = blankFrame(OV_FCC_BGR4, 5, 3);
  // A line starts at its end that comes first along its longer axis; past the right edge the address alone would
  // still lie in the plane.
  const std::pair<OvPoint, OvPoint> lines[] = {
      {{0, -1}, {0, 2}}, {{-1, 1}, {2, 1}}, {{5, 0}, {5, 2}}, {{7, 1}, {9, 1}}, {{2, 1}, {-1, 1}}};
  for (const auto& [from, to] : lines) {
    EXPECT_ASSERTION(OvDraw::drawLine(&frame, from, to, kColor)) << from.x() << "," << from.y();
  }
  // An ellipse is not cut as a line is: its right end, 3 + 2 = 5, lies one column past the last.
  EXPECT_ASSERTION(OvDraw::drawEllipse(&frame, {3, 1}, 2, 1, kColor));
  // Each start just outside an edge, and one that a negative position takes beyond the left and top edges.
  for (const Pair& start : {Pair(5, 0), Pair(7, 1), Pair(0, 3), Pair(-6, 0), Pair(0, -4)}) {
    EXPECT_ASSERTION(OvDraw::fillRect(&frame, start, {2, 2}, kColor)) << start.first << "," << start.second;
    const OvRect rect(start.first, start.second, start.first + 2, start.second + 2);
    EXPECT_ASSERTION(OvDraw::fillTransparent(&frame, rect, kColor, 0.5));
  }
  EXPECT_EQ(sketch(frame), "...../...../.....");
  EXPECT_ASSERTION(OvDraw::fillRect(&frame, OvRect(0, 0, 2, 2), kColor, 0));
  frame.init(OV_FCC_UYVY, 4, 4);
  EXPECT_ASSERTION(OvDraw::fillRect(&frame, OvRect(0, 0, 2, 2), kColor), "testgen: only RGB supported");
  frame.init(OV_FCC_B64A, 4, 4);
  EXPECT_ASSERTION(OvDraw::fillTransparent(&frame, {0, 0, 2, 2}, kColor, 0.5));
  frame.init(OV_FCC_BGR3, 4, 4);
  EXPECT_ASSERTION(OvDraw::drawLine(&frame, {0, 0}, {1, 1}, kColor));
}

}  // namespace
