/*
 * Turns colours into pixel words and paints lines, ellipses and solid, translucent or gradient
 * rectangles straight into a frame's rows. The solid and translucent fills work out the colour
 * once, then hand a small painter to a shared loop that resolves negative positions, asserts on
 * the start and cuts the rest off at the edges. Ellipses are chains of short lines and gradients
 * are rows or columns of lines, so both end in the same line walk. That walk stores four bytes a
 * pixel and takes its colour through color32, so these shapes need a 32-bit format.
 */
#include "core/media/draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/base/detail/arithmetic.h"
#include "core/base/detail/byte_order.h"
#include "core/base/exception.h"
#include "core/media/detail/clipped_ellipse.h"
#include "core/media/frame.h"

namespace {

/// Asserts when a shape would start outside the frame. The address alone would let a start past the right edge
/// through, as the first pixel of the next row.
void checkStart(const OvFrame& frame, int64_t x, int64_t y) {
  OV_ASSERT(x >= 0 && x < frame.width() && y >= 0 && y < frame.height());
}

/// The first bytes of the result are one pixel of that colour. Asserts on a format that the fills cannot paint.
uint32_t fillPixel(const OvFrame& frame, unsigned int color) {
  OV_ASSERT(frame.isRGB(), "testgen: only RGB supported");
  // BGR3 is taken out first because color32 asserts on it; its three bytes are the low ones of
  // 0xAARRGGBB. The b64a format passes isRGB but is stopped by the assertion in color32.
  return frame.four_cc() == OV_FCC_BGR3 ? color : OvDraw::color32(color, frame.four_cc());
}

/// Calls `paint(pixel)` for what lies inside the frame of every `rowStep`th row of a rectangle.
template <class Painter>
void forEachPixel(OvFrame& frame, Pair pos, Pair size, int rowStep, Painter paint) {
  // With a width of 100, -10 becomes 90, while -101 becomes -1 and is stopped by checkStart.
  const int left = pos.first < 0 ? pos.first + frame.width() : pos.first;
  const int top = pos.second < 0 ? pos.second + frame.height() : pos.second;
  checkStart(frame, left, top);

  // Summed in 64 bits, since a saturated size added to a position could overflow an int. A size of
  // 0 or less paints nothing, but its start has been checked all the same.
  const int64_t right = std::min<int64_t>(int64_t{left} + size.first, frame.width());
  const int64_t bottom = std::min<int64_t>(int64_t{top} + size.second, frame.height());
  const int64_t pixelBytes = frame.bytes();
  for (int64_t y = top; y < bottom; y += rowStep) {
    uint8_t* row = frame.row(int(y));
    for (int64_t x = left; x < right; ++x) paint(row + x * pixelBytes);
  }
}

Pair cornerOf(const OvRect& rect) { return {rect.left(), rect.top()}; }

// Right and bottom are exclusive. The raw edges are subtracted before negative ones are resolved,
// so left -10 and right -2 give 8 pixels that start 10 from the frame's right edge.
Pair sizeOf(const OvRect& rect) {
  return {saturateTo<int>(int64_t{rect.right()} - rect.left()), saturateTo<int>(int64_t{rect.bottom()} - rect.top())};
}

// The max is applied last, so that a size of 0 gives 0 and not -1.
int clampToSize(int position, int size) { return std::max(std::min(position, size - 1), 0); }

// Adding 0.5 rounds to the nearest: from 10 to 20 at t = 0.25 gives 12.5 + 0.5 = 13. Both colours
// must be of the same kind, as `from` alone supplies isYUV.
OvColor interpolate(const OvColor& from, const OvColor& to, double t) {
  const auto mix = [t](unsigned char a, unsigned char b) { return uint8_t(a * (1 - t) + b * t + 0.5); };
  return {mix(from.c0, to.c0), mix(from.c1, to.c1), mix(from.c2, to.c2), from.isYUV};
}

/// Where a line may start without raising an assertion.
enum class Start { Inside, Anywhere };

// Adds up the slope pixel by pixel and moves aside when the error reaches 0.5. From (0,0) to (4,2)
// the slope is 0.5 and the pixels are (0,0), (1,1), (2,1), (3,2) and (4,2).
void plotLine(OvFrame* frame, const OvPoint& p0, const OvPoint& p1, unsigned int color, Start rule) {
  const uint32_t pixel = OvDraw::color32(color, frame->four_cc());
  const int64_t spanX = std::abs(int64_t{p1.x()} - p0.x());
  const int64_t spanY = std::abs(int64_t{p1.y()} - p0.y());

  // The walk goes along the longer axis, in ascending order, and now and then takes a step aside.
  const bool steep = spanY > spanX;
  const auto along = [steep](const OvPoint& p) { return steep ? p.y() : p.x(); };
  const auto aside = [steep](const OvPoint& p) { return steep ? p.x() : p.y(); };
  const auto [start, end] = along(p0) <= along(p1) ? std::pair(p0, p1) : std::pair(p1, p0);
  // After the ordering, `start` is the end with the smaller coordinate on the long axis, whichever
  // argument it was; that end must lie inside.
  if (rule == Start::Inside) checkStart(*frame, start.x(), start.y());

  // The 1 keeps a single point from dividing by zero. The slope comes from the full spans, so
  // cutting the line at an edge does not bend it.
  const double slope = double(std::min(spanX, spanY)) / double(std::max<int64_t>({spanX, spanY, 1}));
  const int last = std::min(along(end), along({frame->width(), frame->height()}) - 1);
  int64_t side = aside(start);
  double error = 0.0;
  for (int position = along(start); position <= last; ++position) {
    const int64_t x = steep ? side : position;
    const int64_t y = steep ? position : side;
    // Needed even after checkStart, because a line can leave the frame sideways before `last` is
    // reached.
    if (x >= 0 && x < frame->width() && y >= 0 && y < frame->height()) {
      storeLE<uint32_t>(frame->row(int(y)) + x * sizeof pixel, pixel);
    }
    error += slope;
    if (error >= 0.5) {
      error -= 1.0;
      side += aside(start) < aside(end) ? 1 : -1;
    }
  }
}

// Joins points one degree apart, beginning at the rightmost one. The start rule holds for each
// joining line, so with Start::Inside an outline that crosses the left or top edge asserts.
void plotEllipse(OvFrame* frame, OvPoint centre, int rx, int ry, unsigned int color, Start rule) {
  // More digits would move some points by a pixel.
  constexpr double kPi = 3.14159265;
  OvPoint previous(saturateTo<int>(int64_t{centre.x()} + rx), centre.y());
  for (int degree = 1; degree <= 360; ++degree) {
    const double angle = degree * kPi / 180.0;
    const OvPoint point(truncateTo<int>(centre.x() + std::cos(angle) * rx + 0.5),
                        truncateTo<int>(centre.y() + std::sin(angle) * ry + 0.5));
    // With small radii several degrees round to one point, and those are skipped. With both radii
    // 0 and the centre inside the frame, nothing is drawn.
    if (point != previous) plotLine(frame, previous, point, color, rule);
    previous = point;
  }
}

}  // namespace

unsigned int OvDraw::color32(unsigned int color, unsigned int fourcc) {
  OV_ASSERT(fourcc == OV_FCC_BGR4 || fourcc == OV_FCC_BGRA || fourcc == OV_FCC_ARGB);
  // Pixels are stored in little-endian order, so 0xFF102030 must become 0x302010FF for its bytes
  // to lie as FF 10 20 30: alpha, red, green, blue.
  return fourcc == OV_FCC_ARGB ? byteSwap(color) : color;
}

void OvDraw::getrgb(unsigned int color, unsigned char* r, unsigned char* g, unsigned char* b) {
  const OvColor parts(color);
  *r = parts.c0;
  *g = parts.c1;
  *b = parts.c2;
}

void OvDraw::getrgba(unsigned int color, unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* a) {
  getrgb(color, r, g, b);
  if (a) *a = color >> 24;
}

void OvDraw::drawLine(OvFrame* frame, const OvPoint& p0, const OvPoint& p1, unsigned int color) {
  plotLine(frame, p0, p1, color, Start::Inside);
}

void OvDraw::drawEllipse(OvFrame* frame, OvPoint centre, int rx, int ry, unsigned int color) {
  plotEllipse(frame, centre, rx, ry, color, Start::Inside);
}

void drawClippedEllipse(OvFrame& frame, OvPoint centre, int rx, int ry, unsigned int color) {
  plotEllipse(&frame, centre, rx, ry, color, Start::Anywhere);
}

void OvDraw::fillRect(OvFrame* frame, const Pair& pos, const Pair& size, unsigned int color, int rowStep) {
  const uint32_t value = fillPixel(*frame, color);
  // A step of 0 would keep the row loop in forEachPixel from ending.
  OV_ASSERT(rowStep >= 1);
  // The first row is drawn whatever the height.
  const Pair drawn(size.first, std::max(size.second, 1));
  if (frame->bytes() == 3) {
    // A four-byte store would spill into the next pixel.
    forEachPixel(*frame, pos, drawn, rowStep, [value](uint8_t* pixel) { std::memcpy(pixel, &value, 3); });
  } else {
    forEachPixel(*frame, pos, drawn, rowStep, [value](uint8_t* pixel) { storeLE<uint32_t>(pixel, value); });
  }
}

void OvDraw::fillRect(OvFrame* frame, const OvRect& rect, unsigned int color, int rowStep) {
  fillRect(frame, cornerOf(rect), sizeOf(rect), color, rowStep);
}

void OvDraw::fillTransparent(OvFrame* frame, const OvRect& rect, unsigned int color, double alpha) {
  const uint32_t value = fillPixel(*frame, color);
  // Unlike in fillRect, a rectangle without height paints nothing, and it returns before its
  // position is checked.
  if (sizeOf(rect).second < 1) return;

  // The three colour bytes of a pixel are adjacent, and each has only 256 possible results.
  const int first = frame->four_cc() == OV_FCC_ARGB ? 1 : 0;
  uint8_t results[3][256];
  for (int k = 0; k < 3; ++k) {
    // Both shares are cut to whole numbers: at alpha 0.5 a colour byte of 255 adds 127, and a
    // level of 100 becomes 50 + 127 = 177. `value` is in the format's byte order, so for ARGB the
    // shift skips alpha.
    const uint8_t added = uint8_t(truncateTo<int>(uint8_t(value >> 8 * (first + k)) * alpha));
    for (int level = 0; level < 256; ++level) results[k][level] = uint8_t(truncateTo<int>(level * (1 - alpha) + added));
  }
  forEachPixel(*frame, cornerOf(rect), sizeOf(rect), 1, [&](uint8_t* pixel) {
    for (int k = 0; k < 3; ++k) pixel[first + k] = results[k][pixel[first + k]];
  });
}

void OvDraw::fillGradient(OvFrame* frame, const OvRect& rect, const OvColor& from, const OvColor& to, bool vertical) {
  // Clamping keeps the line ends inside, as drawLine demands. The colours then span the clamped
  // part, not the whole rectangle.
  const int left = clampToSize(rect.left(), frame->width());
  const int right = clampToSize(rect.right(), frame->width());
  const int top = clampToSize(rect.top(), frame->height());
  const int bottom = clampToSize(rect.bottom(), frame->height());
  // Keeps the division below from a zero span. A rectangle wholly to one side of the frame clamps
  // to a single column or row and ends here too.
  if (left == right || top == bottom) return;

  const int start = vertical ? top : left;
  const int end = vertical ? bottom : right;
  for (int p = start; p <= end; ++p) {
    // The share of `to` runs from 0 at `start` to 1 at `end`: over rows 0 to 4, row 1 gets a
    // quarter.
    const unsigned int color = interpolate(from, to, double(p - start) / (end - start)).bgr32();
    if (vertical) {
      drawLine(frame, {left, p}, {right, p}, color);
    } else {
      drawLine(frame, {p, top}, {p, bottom}, color);
    }
  }
}
