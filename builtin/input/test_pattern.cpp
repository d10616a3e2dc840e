/*
 * Paints a test picture from clipped rectangles, text and one ellipse, on a layout of sixteenths
 * of the width and height. drawStill() covers the frame and lays the fixed parts over each other,
 * so their order decides what stays visible. drawCounters() goes on top of that and takes number
 * and rate from the frame itself. Both place the cells of the bottom strip through _stripCell(),
 * so at equal rates the white marker falls inside the dark cell drawn for it.
 */
#include "builtin/input/test_pattern.h"

#include <algorithm>
#include <cmath>

#include "core/base/detail/arithmetic.h"
#include "core/base/exception.h"
#include "core/base/num.h"
#include "core/base/status.h"
#include "core/codec/registry.h"
#include "core/media/detail/clipped_ellipse.h"
#include "core/media/draw.h"
#include "core/media/frame.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kCyan = 0x00FFFF;
constexpr uint32_t kBars[] = {kWhite, kYellow, kCyan, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF};
constexpr uint32_t kLightGray = 0xAAAAAA;
constexpr uint32_t kGray = 0x808080;
constexpr uint32_t kDarkGray = 0x303030;
constexpr uint32_t kDarkRed = 0x800000;

// Pixels between neighbouring cells of the strip, below the strip, and between it and the counter
// boxes above.
constexpr int kGap = 2;
constexpr int kMonospace = 1;

OvRect rectAt(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

/// Fills every `rowStep`th row of what lies inside the frame.
void fill(OvFrame& frame, const OvRect& rect, uint32_t color, int rowStep = 1) {
  const OvRect inside(std::max(rect.left(), 0), std::max(rect.top(), 0), std::min(rect.right(), frame.width()),
                      std::min(rect.bottom(), frame.height()));
  // Clipping can turn a rectangle inside out: one from x = 700 to 720 in a frame 640 wide becomes
  // 700 to 640, a width of -60, and is skipped.
  if (inside.width() > 0 && inside.height() > 0) OvDraw::fillRect(&frame, inside, color, rowStep);
}

void drawGrayScale(OvFrame& frame, const OvRect& rect) {
  constexpr int kPatches = 11;
  // Neighbouring patches share the same computed edge, so rounding leaves no gap between them, and
  // the last one ends exactly at the right side.
  const auto edge = [&rect](int patch) {
    return rect.left() + static_cast<int>(mulDiv(rect.width(), patch, kPatches));
  };
  for (int patch = 0; patch < kPatches; ++patch) {
    // Adding 0.5 rounds to the nearest level: patch 1 gives 26, patch 5 gives 128 and patch 10
    // gives 255. The factor 0x010101 copies the level into all three colours, so 128 becomes
    // 0x808080.
    const auto level = static_cast<uint32_t>(patch * 25.5 + 0.5);
    fill(frame, {edge(patch), rect.top(), edge(patch + 1), rect.bottom()}, level * 0x010101);
  }
}

/// Calls `draw` for the lines on both sides of the middle, short of the edges.
template <class Draw>
void forEachGridLine(int size, int step, Draw draw) {
  // A picture less than 16 pixels high has a unit of 0, and the loop would never advance.
  if (step < 1) return;
  // A size of 480 with a step of 30 gives 210 and 270, then 180 and 300, and at last 30 and 450.
  // The middle and the edges are left to the caller.
  for (int distance = step; distance < size / 2; distance += step) {
    draw(size / 2 - distance);
    draw(size / 2 + distance);
  }
}

std::string ratioText(double value) {
  int num = 0;
  int den = 0;
  OvNum::ratio(value, num, den, 10000, 0.001);
  return ovFormat("%d:%d", num, den);
}

// A fractional rate gets a cell for its incomplete last frame: 29.97 needs 30 cells, 25 needs 25.
int stripCells(const OvFramerate& rate) { return truncateTo<int>(std::ceil(rate.rate().ratio())); }

}  // namespace

TestPattern::TestPattern(int width, int height) : _width(width), _height(height) {
  OvTextRenderingOptions options;
  options.fontdir_regular = ov_registry()->defaultFontFile(kMonospace);
  options.charSizePt = _unitY * 7 / 8;
  OV_ASSERT(_text.init(options) == OV_OK);
}

void TestPattern::drawGrayBars(OvFrame& frame) const { drawGrayScale(frame, {0, 0, _width, _height}); }

void TestPattern::drawStill(OvFrame& frame, const OvFramerate& rate, double frameAspect, double pixelAspect) {
  fill(frame, {0, 0, _width, _height}, kGray);
  _drawGrid(frame, pixelAspect);
  // The bound hides no cell: with more cells than pixels the pitch is 0 and _stripCell() returns
  // empty rectangles. It keeps the loop short at extreme rates.
  for (int i = 0; i < std::min(stripCells(rate), _width); ++i) fill(frame, _stripCell(rate, i), kDarkGray);
  _drawFieldOrderBox(frame);
  _drawInformation(frame, rate, frameAspect, pixelAspect);
  _drawColorBars(frame);
  drawGrayScale(frame, {_unitX / 2, 9 * _unitY, 8 * _unitX, 12 * _unitY});
  _drawCircle(frame, pixelAspect);
}

void TestPattern::drawCounters(OvFrame& frame, int view) {
  const OvTimecode timecode(frame.frameNumber, frame.framerate);
  // A negative number has no cell in the strip, but the texts below are still drawn.
  if (frame.frameNumber >= 0) {
    const OvRect cell = _stripCell(frame.framerate, timecode.frames());
    fill(frame, {cell.left() + 1, cell.top() + 1, cell.right() - 1, cell.bottom() - 1}, kWhite);
  }
  // Leaves room for two lines above the strip. At a height of 480 the unit is 30, so the box spans
  // 386 to 446 and the strip starts at 448.
  const int top = _height - 2 * kGap - 3 * _unitY;
  _drawTextBox(frame, {_margin, top}, 7 * _unitY, kDarkGray,
               {timecode.pprint(frame.framerate.df()), ovFormat("#   %7d", frame.frameNumber)});
  _drawTextBox(frame, {_width - 5 * _unitY, top}, 0, kDarkGray, {ovFormat("view #%d", view)});
}

void TestPattern::_drawGrid(OvFrame& frame, double pixelAspect) const {
  const auto row = [&](int y, uint32_t color) { fill(frame, rectAt(0, y, _width, 1), color); };
  const auto column = [&](int x, uint32_t color) { fill(frame, rectAt(x, 0, 1, _height), color); };
  // Rows are spaced by the pixel aspect so that the grid looks square on display: with a unit of
  // 30 and an aspect of 1.5, columns are 30 pixels apart and rows 45.
  forEachGridLine(_height, truncateTo<int>(pixelAspect * _unitY), [&](int y) { row(y, kLightGray); });
  forEachGridLine(_width, _unitY, [&](int x) { column(x, kLightGray); });
  for (const int y : {0, _height / 2, _height - 1}) row(y, kWhite);
  for (const int x : {0, _width / 2, _width - 1}) column(x, kWhite);
}

void TestPattern::_drawFieldOrderBox(OvFrame& frame) const {
  const int side = 2 * _unitY;
  const int left = _width - _margin - 2 * side;
  fill(frame, rectAt(left, _margin, 2 * side, side), kGray);
  // Yellow takes every second row from the top of the box and cyan the rows between, so each
  // colour lies in one field only. The gray beneath stays visible in the skipped rows.
  fill(frame, rectAt(left, _margin, side, side), kYellow, 2);
  fill(frame, rectAt(left + side, _margin + 1, side, side - 1), kCyan, 2);
}

void TestPattern::_drawInformation(OvFrame& frame, const OvFramerate& rate, double frameAspect, double pixelAspect) {
  _drawTextBox(frame, {_margin, _margin}, 0, kDarkRed,
               {ovFormat("%dx%d %s ", _width, _height, rate.desc(true, true).asString()),
                ovFormat("%s px.%s ", ratioText(frameAspect).c_str(), ratioText(pixelAspect).c_str())});
}

void TestPattern::_drawColorBars(OvFrame& frame) const {
  int left = _margin;
  for (const uint32_t color : kBars) {
    fill(frame, rectAt(left, 3 * _unitY, _unitX, 4 * _unitY), color);
    left += _unitX;
  }
}

void TestPattern::_drawCircle(OvFrame& frame, double pixelAspect) const {
  // Long before this height all that shows of it is two straight lines.
  const double tallest = 1000.0 * _height;
  const int radius = 3 * std::min(_unitX, _unitY);
  if (radius < 1) return;
  // Scaling only the vertical radius makes the ellipse look round when pixels are not square: 90
  // with an aspect of 1.5 gives 135.
  drawClippedEllipse(frame, {12 * _unitX, 8 * _unitY}, radius, truncateTo<int>(std::min(radius * pixelAspect, tallest)),
                     kWhite);
}

void TestPattern::_drawTextBox(OvFrame& frame, OvPoint corner, int width, uint32_t color,
                               std::initializer_list<std::string> lines) {
  constexpr int kIndent = 4;
  // Estimates three fifths of the line height per character, which suits a monospaced font: 20
  // characters at a unit of 30 give 360 pixels.
  if (width == 0) width = static_cast<int>(std::ranges::max(lines, {}, &std::string::size).size()) * _unitY * 3 / 5;
  fill(frame, rectAt(corner.x(), corner.y(), width, static_cast<int>(lines.size()) * _unitY), color);

  OvSubtitle subtitle;
  subtitle.rows = 1;
  subtitle.position = {corner.x() + kIndent, corner.y() - _unitY / 8};
  // The renderer would centre a line that starts outside the frame.
  if (subtitle.position.x() < 0 || subtitle.position.x() >= _width) return;
  for (const std::string& line : lines) {
    subtitle.text = line;
    _text.render(frame, subtitle);
    subtitle.position.setY(subtitle.position.y() + _unitY);
  }
}

OvRect TestPattern::_stripCell(const OvFramerate& rate, int index) const {
  const int cells = stripCells(rate);
  // A width of 640 with a margin of 15 leaves 610 pixels. At 25 cells the pitch is 24, of which 22
  // are filled and 2 are gap.
  const int pitch = cells > 0 ? (_width - 2 * _margin) / cells : 0;
  if (pitch < 1) return {};
  // Shortens the last cell of a fractional rate to the part of the frame that fits the second: at
  // 29.97, index 29 gets a share of 0.97.
  const double share = std::min(rate.rate().ratio() - index, 1.0);
  return rectAt(_margin + index * pitch, _height - kGap - _unitY, static_cast<int>(pitch * share) - kGap, _unitY);
}
