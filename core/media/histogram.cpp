/*
 * Counts how often each 8-bit level occurs in a frame's components, or finds the brightest luma
 * for each pair of U and V, and blends pictures of the results onto a frame. A calculation clears
 * all results first, converts the frame into `_work` if its colour model does not fit, and then
 * fills one of `_bgr`, `_yuv` and `_uv`. The drawing methods only read these, so the matching
 * calculation must be the latest one: drawYUVHistogram() after calculateRGB() finds zeros.
 */
#include "core/media/histogram.h"

#include <algorithm>
#include <cmath>

#include "core/base/detail/byte_order.h"
#include "core/base/status.h"
#include "core/media/detail/components.h"
#include "core/media/draw.h"

namespace {

constexpr int kLevels = 256;
using Histogram = std::array<double, kLevels>;

bool isMeasurableRgb(const OvFrame& frame) { return frame.isRGB() && frame.format().sampleBytes == 1; }

bool isMeasurableYuv(const OvFrame& frame) {
  return (frame.is420() || frame.is422()) && frame.format().sampleBytes == 1 && frame.four_cc() != OV_FCC_I422;
}

void measure(const OvFrame& frame, std::array<Histogram, 3>& histograms) {
  for (int k = 0; k < 3; ++k) {
    const ComponentSamples samples(frame, k);
    std::array<int, kLevels> counts{};
    samples.forEach<uint8_t>([&](uint8_t level) { ++counts[level]; });
    // At least 1, so that a component without samples gives fractions of 0 instead of 0 / 0.
    // Multiplying as doubles avoids an int overflow.
    const double total = std::max(double(samples.width) * samples.height, 1.0);
    std::ranges::transform(counts, histograms[k].begin(), [total](int count) { return count / total; });
  }
}

/// Paints a black picture of the rectangle's size and blends it onto the target.
template <class Painter>
void drawPicture(OvFrame& target, const OvRect& rect, double alpha, Painter paint) {
  constexpr int kMinWidth = 5;
  constexpr int kMinHeight = 12;
  OvFrame picture;
  // At width 5 the margins of drawBands() leave an area from 2 to 3, so drawBars() divides by 1;
  // at width 4 it would divide by 0. At height 12 each third has 4 rows, and its area just does
  // not turn upside down.
  if (rect.width() < kMinWidth || rect.height() < kMinHeight) return;
  // A failure here is not reported; the target simply stays unchanged.
  if (picture.init(OV_FCC_BGR4, rect.width(), rect.height()) != OV_OK) return;
  picture.setBlack();
  paint(picture);
  target.blend(rect.left(), rect.top(), picture, alpha);
}

/// A third of a histogram picture: bars in front of a gradient.
struct Band {
  const Histogram& histogram;
  OvColor from;
  OvColor to;
  bool markedTops = false;  ///< For bars that would vanish in a white background.
};

void drawBars(OvFrame& picture, const OvRect& area, const Band& band) {
  constexpr unsigned int kWhite = 0xFFFFFF;
  constexpr unsigned int kBlack = 0;
  // Square roots keep rare levels visible: one with a hundredth of the peak's share still gets a
  // tenth of its height.
  const double peak = std::sqrt(std::ranges::max(band.histogram));
  // The highest bar fills the area. The peak is 0 when nothing was measured, and must not become
  // the divisor.
  const double scale = peak > 0 ? area.height() / peak : area.height();
  for (int x = area.left(); x <= area.right(); ++x) {
    // Maps the left edge to level 0 and the right edge, which the loop includes, to 255. In an
    // area 100 wide, x = 50 gives 127.5 + 0.5 = 128. Narrow areas skip levels and wide ones repeat
    // them.
    const int level = int(double(x - area.left()) / area.width() * 255.0 + 0.5);
    const int top = area.bottom() - int(scale * std::sqrt(band.histogram[level]) + 0.5);
    OvDraw::drawLine(&picture, {x, top}, {x, area.bottom()}, kWhite);
    if (band.markedTops) OvDraw::drawLine(&picture, {x, top}, {x, std::min(top + 1, area.bottom())}, kBlack);
  }
}

void drawBands(OvFrame& target, const OvRect& rect, double alpha, const std::array<Band, 3>& bands) {
  drawPicture(target, rect, alpha, [&](OvFrame& picture) {
    constexpr int kMargin = 2;
    // Rows left over by the division stay black: a height of 100 gives thirds of 33, the first
    // area spans 2 to 31, and row 99 is unused.
    const int third = picture.height() / 3;
    for (int i = 0; i < 3; ++i) {
      const OvRect area(kMargin, i * third + kMargin, picture.width() - kMargin, (i + 1) * third - kMargin);
      OvDraw::fillGradient(&picture, area, bands[i].from, bands[i].to, false);
      drawBars(picture, area, bands[i]);
    }
  });
}

/// A colour of middle brightness.
constexpr OvColor chroma(unsigned char u, unsigned char v) { return {128, u, v, true}; }

// V grows to the right and U downwards, as in drawUVPlane(), which paints its pixels over these
// borders afterwards.
void drawChromaAxes(OvFrame& picture) {
  constexpr int kBorder = 3;
  const int w = picture.width();
  const int h = picture.height();
  OvDraw::fillGradient(&picture, {0, 0, w, kBorder}, chroma(0, 0), chroma(0, 255), false);
  OvDraw::fillGradient(&picture, {0, h - kBorder, w, h}, chroma(255, 0), chroma(255, 255), false);
  OvDraw::fillGradient(&picture, {0, 0, kBorder, h}, chroma(0, 0), chroma(255, 0), true);
  OvDraw::fillGradient(&picture, {w - kBorder, 0, w, h}, chroma(0, 255), chroma(255, 255), true);
}

}  // namespace

OvHistogram::OvHistogram() : _uv(kLevels * kLevels) {}

OvHistogram::~OvHistogram() = default;

void OvHistogram::calculateRGB(const OvFrame& frame) {
  _resetHistograms();
  // Only the colour model decides about converting. An RGB frame whose samples are not 8 bits wide
  // is passed on as it is, fails the next test and leaves the results at 0.
  const OvFrame* measured = frame.isRGB() ? &frame : _converted(frame, OV_FCC_BGR4);
  if (measured && isMeasurableRgb(*measured)) measure(*measured, _bgr);
}

void OvHistogram::calculateYUV(const OvFrame& frame) {
  _resetHistograms();
  const OvFrame* measured = frame.isRGB() ? _converted(frame, OV_FCC_YUYV) : &frame;
  if (measured && isMeasurableYuv(*measured)) measure(*measured, _yuv);
}

void OvHistogram::calculateUVPlane(const OvFrame& frame) {
  _resetHistograms();
  const OvFrame* measured = frame.isRGB() ? _converted(frame, OV_FCC_YUYV) : &frame;
  if (!measured || !isMeasurableYuv(*measured)) return;

  const ComponentSamples luma(*measured, 0), u(*measured, 1), v(*measured, 2);
  const int shift = measured->format().chromaShiftY;
  for (int y = 0; y < u.height; ++y) {
    for (int x = 0; x < u.width; ++x) {
      // The pair is one index: U 100 and V 50 give 100 * 256 + 50 = 25650.
      unsigned char& brightest = _uv[u.at(x, y) * kLevels + v.at(x, y)];
      // Chroma has half the width of luma, so one luma sample stands for the pair. With a shift of
      // 1, chroma (3, 2) reads luma (6, 4).
      brightest = std::max(brightest, luma.at(2 * x, y << shift));
    }
  }
}

// `_bgr` has blue first, so the red band on top takes index 2.
void OvHistogram::drawRGBHistogram(OvFrame* target, const OvRect& rect, double alpha) const {
  drawBands(*target, rect, alpha,
            {{{_bgr[2], {}, {255, 0, 0}}, {_bgr[1], {}, {0, 255, 0}}, {_bgr[0], {}, {0, 0, 255}}}});
}

void OvHistogram::drawYUVHistogram(OvFrame* target, const OvRect& rect, double alpha) const {
  drawBands(*target, rect, alpha,
            {{{_yuv[0], {0, 128, 128, true}, {255, 128, 128, true}, true},
              {_yuv[1], chroma(0, 128), chroma(255, 128)},
              {_yuv[2], chroma(128, 0), chroma(128, 255)}}});
}

void OvHistogram::drawUVPlane(OvFrame* target, const OvRect& rect, double alpha) const {
  drawPicture(*target, rect, alpha, [this](OvFrame& picture) {
    drawChromaAxes(picture);
    for (int y = 0; y < picture.height(); ++y) {
      const uint8_t u = uint8_t(y * 255.0 / picture.height() + 0.5);
      for (int x = 0; x < picture.width(); ++x) {
        const uint8_t v = uint8_t(x * 255.0 / picture.width() + 0.5);
        const uint8_t luma = _uv[u * kLevels + v];
        // 0 marks a pair that was not seen, and leaves the black background or the border in
        // place.
        if (luma > 0) storeLE<uint32_t>(picture.pixelPtr(x, y), OvColor(luma, u, v, true).bgr32());
      }
    }
  });
}

void OvHistogram::_resetHistograms() {
  _bgr = {};
  _yuv = {};
  // Filling in place keeps the 65536 entries that the indexing relies on, and the pointer given
  // out by uv().
  std::ranges::fill(_uv, 0);
}

// Keeps one converter and rebuilds it only when the wanted format changes. The result points to
// `_work`, so the next conversion overwrites it; null means that converting failed.
const OvFrame* OvHistogram::_converted(const OvFrame& frame, unsigned int fourcc) {
  if (_converterFourcc != fourcc) {
    _converter = std::make_unique<OvColorConverter>(fourcc);
    _converterFourcc = fourcc;
  }
  return _converter->convert(frame, _work) == OV_OK ? &_work : nullptr;
}
