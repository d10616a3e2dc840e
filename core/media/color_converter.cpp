// The conversions of color_converter.h that need neither a codec nor the conversion engine.

#include "core/media/color_converter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/base/detail/byte_order.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/media/detail/vectorised.h"

namespace {

OV_VECTORISED void reverseRow(uint8_t* to, const uint8_t* from, size_t pixels) {
  for (size_t x = 0; x < pixels; ++x) storeBE<uint32_t>(to + 4 * x, loadLE<uint32_t>(from + 4 * x));
}

void reversePixels(const OvFrame& in, OvFrame& out, unsigned int fourcc) {
  if (&in == &out) return reversePixels(OvFrame(in), out, fourcc);
  // Any format is taken as pixels of four bytes, but only as far as its rows reach.
  const int pixels = std::min(in.width(), in.stride() / 4);
  OV_ASSERT(out.reshape(fourcc, in.width(), in.height()) == OV_OK);
  for (int y = 0; y < in.height(); ++y) reverseRow(out.row(y), in.row(y), pixels);
}

/// sRGB to X'Y'Z' in 12-bit fixed point. The codes must be reproducible exactly, so the constants keep their
/// single precision and every product is truncated on its own.
class XyzTables {
 public:
  static const XyzTables& instance() {
    static const XyzTables tables;
    return tables;
  }

  template <class Sample>
  void convertRow(uint8_t* to, const uint8_t* from, int width) const {
    for (int x = 0; x < width; ++x, from += 4 * sizeof(Sample), to += 3 * sizeof(uint16_t)) {
      uint64_t linear = 0;
      for (int k = 0; k < 3; ++k) linear += _shares[k][_level(loadLE<Sample>(from + k * sizeof(Sample)))];
      for (int k = 0; k < 3; ++k) {
        const uint16_t value = std::min<uint16_t>(uint16_t(linear >> 16 * k), kLevels - 1);
        storeLE<uint16_t>(to + k * sizeof(uint16_t), _codes[k][value]);
      }
    }
  }

 private:
  static constexpr int kBits = 12;
  static constexpr int kLevels = 1 << kBits;

  XyzTables() {
    // Rows X, Y and Z; columns blue, green and red.
    constexpr uint64_t kMatrix[3][3] = {{739, 1464, 1689}, {296, 2929, 871}, {3891, 488, 79}};
    constexpr int kCodeLimits[3] = {3794, 3960, 3890};
    for (int level = 0; level < kLevels; ++level) {
      const double fraction = double(level) / kLevels;
      const uint64_t linear = uint64_t(_decodeSrgb(fraction) * kLevels);
      const int code = int(_encodeCinema(fraction) * kLevels);
      for (int out = 0; out < 3; ++out) {
        for (int in = 0; in < 3; ++in) _shares[in][level] |= (linear * kMatrix[out][in] >> kBits) << 16 * out;
        _codes[out][level] = uint16_t(std::min(code, kCodeLimits[out]) << (16 - kBits));
      }
    }
  }

  static double _decodeSrgb(double value) {
    return value > double{0.04045f} ? std::pow((value + 0.055) / 1.055, double{2.4f}) : value / 12.92;
  }

  /// White is 48 cd/m2 of a range of 52.37, and the gamma 2.6.
  static double _encodeCinema(double value) { return std::pow(value * 48 / double{52.37f}, 0.3846153987229934); }

  static int _level(uint8_t sample) { return 16 * sample + 8; }
  static int _level(uint16_t sample) { return sample >> (16 - kBits); }

  /// What a level of blue, green or red adds to X, Y and Z, in 16 bits each.
  std::array<uint64_t, kLevels> _shares[3] = {};
  /// The stored sample for a linear X, Y or Z.
  std::array<uint16_t, kLevels> _codes[3] = {};
};

}  // namespace

int OvColorConverter::bgrToXyz(const OvFrame& in, OvFrame& out) {
  const bool wide = in.four_cc() == OV_FCC_B64A;
  if (!wide && in.four_cc() != OV_FCC_BGRA && in.four_cc() != OV_FCC_BGR4) return OV_ERR_UNSUPPORTED;
  if (&in == &out) return bgrToXyz(OvFrame(in), out);
  if (const int status = out.reshape(OV_FCC_XYZ, in.width(), in.height()); status != OV_OK) return status;

  const XyzTables& tables = XyzTables::instance();
  const auto convertRow = wide ? &XyzTables::convertRow<uint16_t> : &XyzTables::convertRow<uint8_t>;
  for (int y = 0; y < in.height(); ++y) (tables.*convertRow)(out.row(y), in.row(y), in.width());
  return OV_OK;
}

void ovColorARGBToBGR4(const OvFrame& in, OvFrame& out) { reversePixels(in, out, OV_FCC_BGR4); }

void ovColorBGR4ToARGB(const OvFrame& in, OvFrame& out) { reversePixels(in, out, OV_FCC_ARGB); }
