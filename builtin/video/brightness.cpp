/*
 * Applies brightness, contrast and gamma in place by replacing samples with entries of a
 * precomputed table. A change of any of the three parameters discards the tables, and the next
 * frame rebuilds the one that its sample size needs, 8 or 16 bits. apply() prepares the table
 * first and then works through the rows in bands, which only read it.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "builtin/module_factories.h"
#include "builtin/video/byte_lookup.h"
#include "builtin/video/param_set_filter.h"
#include "core/base/detail/bands.h"
#include "core/base/detail/byte_order.h"
#include "core/base/exception.h"
#include "core/base/fourcc.h"

namespace {

struct Curve {
  double brightness = 0.0;
  double contrast = 0.0;
  double gamma = 0.0;
};

// The lowest and the highest code stay unused.
template <class Sample>
void fillTable(std::span<Sample> table, const Curve& curve) {
  constexpr double kMax = std::numeric_limits<Sample>::max();
  constexpr double kMiddle = (kMax + 1) / 2;
  // The 0.2 keeps a gamma of -1 from dividing by zero.
  const double exponent = 1.0 / (((curve.gamma + 1.0) * 100.0 + 0.2) * 0.01);
  for (size_t i = 0; i < table.size(); ++i) {
    // Contrast stretches around the middle code: with 8 bits and a contrast of 0.5, 128 stays 128
    // while 200 becomes 300 - 64 = 236.
    const double stretched = static_cast<double>(i) * (curve.contrast + 1.0) - curve.contrast * kMiddle;
    const double level = std::trunc(stretched + curve.brightness * kMax);
    // Negative levels are cut off before the power. With all parameters at 0 the exponent is about
    // 0.998, and 128 gives 128.68, which is stored as 128.
    const double result = level < 0 ? 0.0 : std::pow(std::abs(level) * (1 / kMax), exponent) * kMax + 0.5;
    // Keeps results within 1 to kMax - 1, so 1 to 254 for bytes.
    table[i] = result >= 1 ? static_cast<Sample>(std::min(result, kMax - 1)) : 1;
  }
}

void lookUpWords(const uint16_t* table, uint8_t* row, size_t size, int first, int step) {
  // `first` and `step` count samples, `size` counts bytes: a step of 2 from 0 visits bytes 0, 4,
  // 8. The table needs 65,536 entries, as any 16-bit value may be an index.
  for (size_t at = first * sizeof(uint16_t); at < size; at += step * sizeof(uint16_t)) {
    storeLE<uint16_t>(row + at, table[loadLE<uint16_t>(row + at)]);
  }
}

// Brightness, contrast and gamma through one table: for the luma of YUV, and for every sample of RGB, alpha too.
class Brightness final : public InPlaceFilter {
 public:
  Brightness() {
    const auto forget = [this] {
      _byteTable.reset();
      _wordTable.clear();
    };
    _params.bind("brightness", _curve.brightness).slider("Brightness", -1.0, 1.0).onChange(forget);
    _params.bind("contrast", _curve.contrast).slider("Contrast", -1.0, 1.0).onChange(forget);
    _params.bind("gamma", _curve.gamma).slider("Gamma", -1.0, 1.0).onChange(forget);
    offerParamSet();
  }

  int apply(OvFrame& frame) override;

 private:
  void _prepareTable(bool wide);

  Curve _curve;
  // Each is made when a frame first needs it.
  std::optional<ByteTable> _byteTable;
  // Empty means not made yet.
  std::vector<uint16_t> _wordTable;
};

int Brightness::apply(OvFrame& frame) {
  const OvPixelFormat& format = frame.format();
  OV_ASSERT(format.sampleBytes > 0 && format.model != OvColorModel::Xyz && format.fourcc != OV_FCC_I422,
            "Unknown colorspace in brightness filter");
  const bool wide = format.sampleBytes == sizeof(uint16_t);
  _prepareTable(wide);

  const bool lumaOnly = format.model == OvColorModel::Yuv;
  const int first = lumaOnly ? format.components[0].offset : 0;
  // Counted in samples, so RGB visits every one, whichever channel it belongs to.
  const int step = lumaOnly ? format.components[0].step : 1;
  const size_t size = frame.rowBytes();
  forEachBand(frame.height(), [&](int firstRow, int endRow) {
    for (int y = firstRow; y < endRow; ++y) {
      if (wide) {
        lookUpWords(_wordTable.data(), frame.row(y), size, first, step);
      } else {
        lookUpBytes(*_byteTable, frame.row(y), size, first, step);
      }
    }
  });
  return OV_OK;
}

void Brightness::_prepareTable(bool wide) {
  if (wide && _wordTable.empty()) {
    _wordTable.resize(size_t{1} << 16);
    fillTable<uint16_t>(_wordTable, _curve);
  } else if (!wide && !_byteTable) {
    fillTable<uint8_t>(_byteTable.emplace(), _curve);
  }
}

}  // namespace

OvCodec* createBrightness() { return new Brightness; }
