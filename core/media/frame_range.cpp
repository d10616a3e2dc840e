// Clamping and measuring the values of a frame's components.

#include <algorithm>
#include <array>
#include <limits>

#include "core/base/detail/bands.h"
#include "core/base/detail/byte_order.h"
#include "core/base/status.h"
#include "core/media/detail/components.h"
#include "core/media/detail/vectorised.h"
#include "core/media/frame.h"

namespace {

/// The limits for a run of samples. Its length is a multiple of every pixel size, so a row is a series of such runs
/// and one loop without branches clamps any layout.
template <class Sample>
struct Limits {
  static constexpr int kLength = 384;
  static constexpr int kMax = std::numeric_limits<Sample>::max();

  Limits(const OvPixelFormat& format, int plane, const int* lower, const int* upper) {
    // The full range is the default, so samples that belong to no component, such as the fourth of
    // a 4-sample pixel, pass unchanged.
    low.fill(0);
    high.fill(kMax);
    for (int k = 0; k < 3; ++k) {
      const OvPixelFormat::Component& component = format.components[k];
      if (component.plane != plane) continue;
      // Offset and step count samples here: offset 1 with step 4 sets entries 1, 5, 9 and so on up
      // to 381.
      for (int i = component.offset; i < kLength; i += component.step) {
        // Limits are brought into the sample's range before they are narrowed. For 8 bits, 300
        // becomes 255, where a plain conversion would wrap to 44.
        low[i] = std::clamp(lower[k], 0, kMax);
        high[i] = std::clamp(upper[k], 0, kMax);
      }
    }
  }

  std::array<Sample, kLength> low;
  std::array<Sample, kLength> high;
};

template <class Sample>
OV_VECTORISED void clampRow(uint8_t* row, int samples, const Limits<Sample>& limits) {
  for (int start = 0; start < samples; start += limits.kLength) {
    uint8_t* run = row + start * sizeof(Sample);
    // The last run may be short: 1000 samples are done as 384, 384 and 232. Each run starts on a
    // pixel boundary, so the table can be read from its beginning again.
    const int count = std::min(limits.kLength, samples - start);
    for (int i = 0; i < count; ++i) {
      const Sample value = loadLE<Sample>(run + i * sizeof(Sample));
      const Sample low = limits.low[i];
      const Sample high = limits.high[i];
      // Both tests use the original value. If the limits cross, say low 200 and high 100, 150
      // becomes 200 and 250 becomes 100.
      const Sample capped = value < high ? value : high;
      storeLE<Sample>(run + i * sizeof(Sample), value < low ? low : capped);
    }
  }
}

template <class Sample>
void clampPlanes(OvFrame& frame, const int* lower, const int* upper) {
  const OvPixelFormat& format = frame.format();
  const int width = ComponentSamples(frame, 0).width;
  for (int plane = 0; plane < frame.planes(); ++plane) {
    const Limits<Sample> limits(format, plane, lower, upper);
    const int samples = int(format.rowBytes(plane, width) / sizeof(Sample));
    // The bands share `limits`, which they only read, and each writes its own rows.
    forEachBand(frame.planeRows(plane), [&](int first, int end) {
      for (int y = first; y < end; ++y) clampRow(frame.row(y, plane), samples, limits);
    });
  }
}

bool isClampable(const OvFrame& frame) { return frame.isRGB() || frame.is420() || frame.is422(); }

/// The order in which a format's components are reported, as indices of OvPixelFormat::components, and their names.
struct ReportOrder {
  std::array<int, 3> components;
  std::array<const char*, 3> names;
};

// Returns a pointer to a static table, or null for an unknown format, one without whole-byte
// samples, and I422.
const ReportOrder* reportOrder(unsigned int fourcc) {
  static constexpr ReportOrder kYuv = {{0, 1, 2}, {"Y", "U", "V"}};
  static constexpr ReportOrder kYvu = {{0, 2, 1}, {"Y", "V", "U"}};
  static constexpr ReportOrder kBgr = {{0, 1, 2}, {"B", "G", "R"}};
  static constexpr ReportOrder kRgb = {{2, 1, 0}, {"R", "G", "B"}};

  const OvPixelFormat* format = ovFindPixelFormat(fourcc);
  if (!format || format->sampleBytes == 0 || fourcc == OV_FCC_I422) return nullptr;
  // U in the third plane means that V is stored before it, so V is reported second.
  if (format->model == OvColorModel::Yuv) return format->components[1].plane == 2 ? &kYvu : &kYuv;
  if (format->model == OvColorModel::Rgb) return fourcc == OV_FCC_ARGB ? &kRgb : &kBgr;
  return nullptr;
}

template <class Sample>
void widenRange(const ComponentSamples& samples, int& min, int& max) {
  samples.forEach<Sample>([&](int value) {
    min = std::min(min, value);
    max = std::max(max, value);
  });
}

}  // namespace

// For 8 bits the range is 1 to 254. For 16 bits it is 256 to 65279, which keeps the upper byte
// within the same 1 to 254.
int OvFrame::thresholdToLegal() {
  const int margin = bitDepth(four_cc()) == 16 ? 256 : 1;
  const int top = (1 << bitDepth(four_cc())) - 1 - margin;
  const int lo[] = {margin, margin, margin};
  const int hi[] = {top, top, top};
  return thresholdRange(lo, hi);
}

// `lo` and `hi` each hold three limits in the order of OvPixelFormat::components, which is blue
// first for RGB. Formats that cannot be clamped are left as they are, and the result is still
// OV_OK.
int OvFrame::thresholdRange(const int* lo, const int* hi) {
  if (!isClampable(*this)) return OV_OK;
  (_format->sampleBytes == 1 ? clampPlanes<uint8_t> : clampPlanes<uint16_t>)(*this, lo, hi);
  return OV_OK;
}

void frameComponentRange(const OvFrame& frame, int* min, int* max) {
  constexpr int kAboveEverySample = 65537;
  // The first sample replaces both start values. For a format without a report order they remain,
  // so a minimum above the maximum tells that nothing was measured.
  std::fill_n(min, 3, kAboveEverySample);
  std::fill_n(max, 3, 0);
  const ReportOrder* order = reportOrder(frame.four_cc());
  if (!order) return;

  const bool narrow = frame.format().sampleBytes == 1;
  if (narrow && frame.format().model == OvColorModel::Rgb) std::fill_n(min, 3, 255);
  // Results are stored in report order, not storage order, so that `min[k]` and `max[k]` belong to
  // the name fourccComponentName() gives for the same `k`.
  for (int k = 0; k < 3; ++k) {
    (narrow ? widenRange<uint8_t> : widenRange<uint16_t>)({frame, order->components[k]}, min[k], max[k]);
  }
}

const char* fourccComponentName(int k, unsigned int fourcc) {
  const ReportOrder* order = reportOrder(fourcc);
  // An index other than 0 or 1 gives the third name, so the array is never read out of bounds.
  return order ? order->names[k == 0 || k == 1 ? k : 2] : "N/A";
}
