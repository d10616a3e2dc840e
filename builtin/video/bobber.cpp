#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#include "builtin/module_factories.h"
#include "builtin/video/frame_filter.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/detail/byte_order.h"
#include "core/media/detail/vectorised.h"

namespace {

// The rows of the kept field around a missing one, from the top.
struct Neighbours {
  const uint8_t* farAbove;
  const uint8_t* above;
  const uint8_t* below;
  const uint8_t* farBelow;
};

// The result stays off the codes that broadcast video reserves.
template <class Sample>
OV_VECTORISED void interpolateRow(Neighbours rows, uint8_t* __restrict out, size_t bytes) {
  using Sum = std::conditional_t<sizeof(Sample) == 1, int16_t, int32_t>;
  constexpr Sum kLowest = 1 << 8 * (sizeof(Sample) - 1);
  constexpr Sum kHighest = std::numeric_limits<Sample>::max() - kLowest;
  for (size_t i = 0; i < bytes / sizeof(Sample); ++i) {
    const auto at = [i](const uint8_t* row) { return loadLE<Sample>(row + i * sizeof(Sample)); };
    const Sum sum = 9 * (at(rows.above) + at(rows.below)) - at(rows.farAbove) - at(rows.farBelow) + 8;
    storeLE<Sample>(out + i * sizeof(Sample), std::min(std::max(Sum(sum >> 4), kLowest), kHighest));
  }
}

// `parity` is that of the rows to keep.
void expandField(const OvFrame& in, int parity, OvFrame& out) {
  const auto interpolate = in.format().sampleBytes == 1 ? interpolateRow<uint8_t> : interpolateRow<uint16_t>;
  for (int plane = 0; plane < in.planes(); ++plane) {
    const int rows = in.planeRows(plane);
    const int bytes = in.rowBytes(plane);
    const auto row = [&](int y) { return in.row(std::clamp(y, 0, rows - 1), plane); };
    for (int y = 0; y < rows; ++y) {
      if (y % 2 == parity) {
        std::memcpy(out.row(y, plane), row(y), bytes);
      } else {
        interpolate({row(y - 3), row(y - 1), row(y + 1), row(y + 3)}, out.row(y, plane), bytes);
      }
    }
  }
}

// Makes a whole frame of each field, and so doubles the rate. It stores no "_on", which keeps it out of transcodes:
// their links do not plan for that rate.
class OvBobber final : public FrameFilter {
 public:
  OvBobber() : FrameFilter({.framesPerInput = 2, .storesChainParams = false}) {
    _params.bind("alpha", _alpha).stored(Any::Type::Float);
  }

  int pop() override { return framesReady() == 0 ? OV_ERR_FAILED : FrameFilter::pop(); }

 private:
  int onOpen() override {
    _nextNumber.reset();
    ov_dbg()->write("[bobber] opened");
    return OV_OK;
  }

  int produce(const OvFrame& input) override {
    if (input.format().sampleBytes == 0 || input.format().model == OvColorModel::Xyz) return OV_ERR_UNSUPPORTED;
    const OvRatio rate = input.framerate.rate();
    const OvFramerate doubled(OvRatio(saturateTo<int>(2LL * rate.num), rate.den));
    const int firstParity = input.framerate.interlaced() == OV_BOTTOM_FIELD_FIRST ? 1 : 0;
    if (!_nextNumber) _nextNumber = 2LL * input.frameNumber;

    for (int field = 0; field < 2; ++field) {
      OvFrame& frame = output(field);
      if (const int status = frame.reshape(input.four_cc(), input.width(), input.height())) return status;
      expandField(input, field ^ firstParity, frame);
      frame.copyMeta(input);
      frame.framerate = doubled;
      frame.frameNumber = saturateTo<int>((*_nextNumber)++);
    }
    return OV_OK;
  }

  double _alpha = 0.5;  // Kept for hosts; it has no effect.
  std::optional<int64_t> _nextNumber;
};

}  // namespace

OvCodec* createBobber() { return new OvBobber; }
