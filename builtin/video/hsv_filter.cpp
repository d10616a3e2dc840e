/*
 * Shifts hue, saturation and value of each pixel and leaves the result in the work frame. BGR3 and
 * B64A frames are copied and corrected directly; other formats are converted to one of those two,
 * corrected there and scaled back to the input's format. A pixel goes from integer samples to
 * floats of 0 to 1, then to HSV, through the three settings and back the same way.
 */
#include "builtin/video/hsv_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "builtin/video/frame_scaler.h"
#include "builtin/video/param_set_filter.h"
#include "core/base/detail/byte_order.h"
#include "core/base/exception.h"
#include "core/base/fourcc.h"

namespace {

constexpr int kFullCircle = 360;
constexpr float kSector = 60;

struct Rgb {
  float r, g, b;
};

struct Hsv {
  float h, s, v;
};

Hsv toHsv(const Rgb& c) {
  const float value = std::max({c.r, c.g, c.b});
  const float range = value - std::min({c.r, c.g, c.b});
  // A grey has no hue, and returning here keeps the divisions by the range below from dividing by
  // zero; this includes black.
  if (range == 0) return {0, 0, value};
  const float sectors = c.r == value   ? (c.g - c.b) / range
                        : c.g == value ? (c.b - c.r) / range + 2
                                       : (c.r - c.g) / range + 4;
  const float hue = kSector * sectors;
  // When red is largest and blue exceeds green the hue is negative: r 1, g 0, b 0.5 gives -0.5
  // sectors, so -30, which becomes 330.
  return {hue < 0 ? hue + kFullCircle : hue, range / value, value};
}

Rgb toRgb(const Hsv& c) {
  const float sectors = c.h / kSector;
  const int sector = static_cast<int>(sectors);
  const float fraction = sectors - static_cast<float>(sector);
  const float p = c.v * (1 - c.s);
  const float q = c.v * (1 - c.s * fraction);
  const float t = c.v * (1 - c.s * (1 - fraction));
  const std::array<Rgb, 6> bySector = {{{c.v, t, p}, {q, c.v, p}, {p, c.v, t}, {p, q, c.v}, {t, p, c.v}, {c.v, p, q}}};
  // The remainder keeps the index valid for a hue of exactly 360, whose sector 6 equals sector 0.
  return bySector[sector % bySector.size()];
}

class HsvFilter final : public ParamSetFilter {
 public:
  HsvFilter() {
    _params.bind("hue", _hue).slider("Hue", -180, 180);
    _params.bind("saturation", _saturation).slider("Saturation", -100, 100);
    _params.bind("value", _value).slider("Value", -100, 100);
    offerParamSet();
  }

  int writeFrame(OvFrame* frame) override;

 private:
  int onClose() override;

  int _correctThroughRgb(const OvFrame& frame);
  void _correct(OvFrame& rgb) const;
  template <class Sample>
  void _correctPixel(uint8_t* pixel) const;
  Hsv _adjust(Hsv colour) const;

  int _hue = 0;
  int _saturation = 0;
  int _value = 0;

  FrameScaler _toRgb;
  FrameScaler _fromRgb;
};

int HsvFilter::writeFrame(OvFrame* frame) {
  OV_ASSERT(frame);
  if (frame->four_cc() != OV_FCC_BGR3 && frame->four_cc() != OV_FCC_B64A) return _correctThroughRgb(*frame);
  if (const int status = _work.copy(*frame)) return status;
  _correct(_work);
  return OV_OK;
}

int HsvFilter::_correctThroughRgb(const OvFrame& frame) {
  const uint32_t fourcc = frame.four_cc();
  // Formats deeper than 8 bits take the 16-bit route, so the detour does not cut their samples to
  // 8.
  if (const int status = _toRgb.convert(frame, OvFrame::bitDepth(fourcc) <= 8 ? OV_FCC_BGR3 : OV_FCC_B64A))
    return status;
  OvFrame& rgb = _toRgb.result();
  _correct(rgb);
  if (const int status = _fromRgb.scale(rgb, fourcc, rgb.width(), rgb.height(), frame.YUVMatrix())) return status;
  if (const int status = _work.copy(_fromRgb.result())) return status;
  _work.copyMeta(frame);
  return OV_OK;
}

int HsvFilter::onClose() {
  _toRgb.release();
  _fromRgb.release();
  return OV_OK;
}

void HsvFilter::_correct(OvFrame& rgb) const {
  const auto correct =
      rgb.four_cc() == OV_FCC_BGR3 ? &HsvFilter::_correctPixel<uint8_t> : &HsvFilter::_correctPixel<uint16_t>;
  const ptrdiff_t pixelBytes = rgb.bytes();
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) (this->*correct)(rgb.row(y) + x * pixelBytes);
  }
}

template <class Sample>
void HsvFilter::_correctPixel(uint8_t* pixel) const {
  constexpr float kMax = std::numeric_limits<Sample>::max();
  const auto load = [&](int k) { return loadLE<Sample>(pixel + k * sizeof(Sample)) / kMax; };
  // The cast drops the fraction, so 0.5 becomes 127 in 8 bits. The product fits the sample type
  // because _adjust holds saturation and value within 0 to 1.
  const auto store = [&](int k, float value) { storeLE<Sample>(pixel + k * sizeof(Sample), Sample(value * kMax)); };
  const Rgb result = toRgb(_adjust(toHsv({load(2), load(1), load(0)})));
  store(0, result.b);
  store(1, result.g);
  store(2, result.r);
}

Hsv HsvFilter::_adjust(Hsv colour) const {
  // Value is added but saturation is scaled: a value setting of 20 lifts 0.5 to 0.7, while a
  // saturation setting of 50 turns 0.4 into 0.6 and leaves a grey at 0.
  colour.v = std::clamp(colour.v + static_cast<float>(_value) / 100, 0.0f, 1.0f);
  colour.s = std::clamp(colour.s * (1 + static_cast<float>(_saturation) / 100), 0.0f, 1.0f);
  // The remainder keeps the shift under a full turn, so one correction either way is enough: 300 +
  // 120 = 420 becomes 60, and 30 - 90 = -60 becomes 300.
  colour.h += static_cast<float>(_hue % kFullCircle);
  if (colour.h < 0) colour.h += kFullCircle;
  if (colour.h >= kFullCircle) colour.h -= kFullCircle;
  return colour;
}

}  // namespace

HsvFilterModule::HsvFilterModule()
    : OvModule(OV_INTERFACE_VIDEO_FILTER, "hsv", "HSV correction", "HSV correction filter") {}

OvCodec* HsvFilterModule::create() { return _setAttrs(new HsvFilter); }
