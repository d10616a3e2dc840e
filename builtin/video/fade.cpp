/*
 * Fades frames by scaling their samples towards black. writeFrame counts frames from open and asks
 * _levelAt for a level from 0 to 255; a frame without one is copied unchanged. For the others
 * fadeFrame picks a row function by pixel format and a pair of chroma lifts by plane, then runs
 * that function over the rows. The lifts are needed because black in YUV has its chroma in the
 * middle of the range, not at 0.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "builtin/module_factories.h"
#include "builtin/video/param_set_filter.h"
#include "core/base/detail/byte_order.h"
#include "core/base/exception.h"
#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "core/media/detail/vectorised.h"

namespace {

constexpr unsigned kFullLevel = 255;
constexpr int kDefaultFrames = 50;
constexpr int kMaxSliderFrames = 500;
constexpr int kMaxSegmentFrames = 134217727;

// What a chroma sample of so many bits gains, so that it moves to its middle while luma moves to 0.
constexpr unsigned chromaLift(int bits, unsigned level) {
  // With 8 bits the lift is 128 at level 0, 63 at level 128 and 0 at level 255. A neutral chroma
  // sample of 128 thus becomes 0 + 128, 64 + 63 and 128 + 0, staying neutral to within rounding.
  return (kFullLevel - level) * (1u << (bits - 1)) / kFullLevel;
}

// The even samples of the row gain `lifts[0]`, the odd ones `lifts[1]`.
template <class Sample>
OV_VECTORISED void fadeSamples(const uint8_t* __restrict in, uint8_t* __restrict out, size_t bytes, uint8_t level,
                               std::array<unsigned, 2> lifts) {
  using Product = std::conditional_t<sizeof(Sample) == 1, uint16_t, uint32_t>;
  const auto fade = [&](size_t i, Sample lift) {
    // Product must hold the largest sample times 255: 65025 fits 16 bits for bytes, and 65535 *
    // 255 fits 32 bits for words.
    const Product scaled = loadLE<Sample>(in + i * sizeof(Sample)) * Product{level};
    storeLE<Sample>(out + i * sizeof(Sample), Product(scaled / Product{kFullLevel}) + lift);
  };
  const size_t count = bytes / sizeof(Sample);
  for (size_t pair = 0; pair < count / 2; ++pair) {
    fade(2 * pair, lifts[0]);
    fade(2 * pair + 1, lifts[1]);
  }
  // The last sample of an odd count has an even index, so it takes the first lift.
  if (count % 2 != 0) fade(count - 1, lifts[0]);
}

// The same for words of three fields, of `Outer`, `Middle` and `Outer` bits.
template <class Word, int Outer, int Middle>
OV_VECTORISED void fadeFields(const uint8_t* __restrict in, uint8_t* __restrict out, size_t bytes, uint8_t level,
                              std::array<unsigned, 2> lifts) {
  // The bits above the three fields, two in a V210 word and one in R555, are passed on unchanged.
  constexpr uint32_t kSpareBits = ~((1u << (2 * Outer + Middle)) - 1);
  for (uint32_t i = 0; i < bytes / sizeof(Word); ++i) {
    const uint32_t word = loadLE<Word>(in + size_t{i} * sizeof(Word));
    const auto field = [&](int shift, int bits) {
      // Each field is masked out and scaled before it goes back to its place, so no remainder runs
      // into the field below.
      return (word >> shift & ((1u << bits) - 1)) * level / kFullLevel << shift;
    };
    const uint32_t faded = field(0, Outer) | field(Outer, Middle) | field(Outer + Middle, Outer);
    // The lifts are already shifted to their fields. A scaled field plus its lift stays within the
    // field's range, so one addition serves the whole word without a carry.
    storeLE<Word>(out + size_t{i} * sizeof(Word), (faded + (i % 2 == 0 ? lifts[0] : lifts[1])) | (word & kSpareBits));
  }
}

// The return type is deduced, so the row functions must all share one signature; a fader for
// another format has to take the same parameters.
auto rowFaderOf(const OvPixelFormat& format) {
  switch (format.fourcc) {
    case OV_FCC_V210:
      return fadeFields<uint32_t, 10, 10>;
    case OV_FCC_R565:
      return fadeFields<uint16_t, 5, 6>;
    case OV_FCC_R555:
      return fadeFields<uint16_t, 5, 5>;
    default:
      return format.sampleBytes == 1 ? fadeSamples<uint8_t> : fadeSamples<uint16_t>;
  }
}

std::array<unsigned, 2> liftsOf(const OvPixelFormat& format, int plane, unsigned level) {
  if (format.model != OvColorModel::Yuv) return {0, 0};
  // In V210 the lift is placed at the chroma fields: 512 at level 0 goes to bits 0 and 20 of even
  // words and to bit 10 of odd ones.
  const unsigned lift = chromaLift(format.bitDepth, level);
  // Its words hold chroma, luma, chroma and luma, chroma, luma in turn.
  if (format.fourcc == OV_FCC_V210) return {lift | lift << 20, lift << 10};
  // With separate planes the first is luma and gets no lift, while both samples of a pair in the
  // others do.
  if (format.planes > 1) return {plane == 0 ? 0 : lift, plane == 0 ? 0 : lift};
  // In packed formats luma and chroma alternate, and the offset of the first component tells
  // whether luma has the even places.
  return format.components[0].offset == 0 ? std::array{0u, lift} : std::array{lift, 0u};
}

int fadeFrame(const OvFrame& in, uint8_t level, OvFrame& out) {
  if (const int status = out.reshape(in.four_cc(), in.width(), in.height())) return status;
  const auto fadeRow = rowFaderOf(in.format());
  for (int plane = 0; plane < in.planes(); ++plane) {
    const auto lifts = liftsOf(in.format(), plane, level);
    const size_t bytes = in.rowBytes(plane);
    for (int y = 0; y < in.planeRows(plane); ++y) fadeRow(in.row(y, plane), out.row(y, plane), bytes, level, lifts);
  }
  out.copyMeta(in);
  return OV_OK;
}

// Fades in from black after open, and out to black at the end of a segment of known length.
class CVideoFade final : public ParamSetFilter {
 public:
  CVideoFade() {
    _logsParams = false;
    _params.bind("fade_in", _fadeIn).slider("Frames count to fade in", 0, kMaxSliderFrames);
    _params.bind("fade_out", _fadeOut).slider("Frames count to fade out", 0, kMaxSliderFrames);
    _params.bind("frames_count", _frames)
        .describe({Any::Type::Int32, OV_GUI_EDIT, "Total frames count in segment", 0, kMaxSegmentFrames});
    offerParamSet();
  }

  int writeFrame(OvFrame* frame) override {
    OV_ASSERT(frame);
    // The index advances even when writing the frame fails.
    const std::optional<uint8_t> level = _levelAt(_index++);
    return level ? fadeFrame(*frame, *level, _work) : _work.copy(*frame);
  }

 private:
  int onOpen() override {
    ov_log()->info("Opening CVideoFade filter, in=%d, out=%d, count=%d", _fadeIn, _fadeOut, _frames);
    _index = 0;
    return OV_OK;
  }

  void reportMismatch(const FilterParam& param) override { warnOfMismatch(param); }

  // Nothing for a frame between the fades.
  std::optional<uint8_t> _levelAt(int64_t index) const {
    // With 50 frames the levels run 0, 5, 10 and so on to 249, and frame 50 is the first one
    // untouched. A length of 0 never gets here, so there is no division by zero. Where the fades
    // overlap, this one wins.
    if (index < _fadeIn) return index * kFullLevel / _fadeIn;
    // Counts this frame too: with 100 frames and a fade of 50, frame 51 has 49 remaining and level
    // 249, and frame 99 has level 5.
    const int64_t remaining = _frames - index;
    if (_frames < 1 || _fadeOut < 1 || remaining >= _fadeOut) return std::nullopt;
    // Frames past the stated end have nothing remaining and stay black.
    return std::max<int64_t>(remaining, 0) * kFullLevel / _fadeOut;
  }

  int _fadeIn = kDefaultFrames;
  int _fadeOut = kDefaultFrames;
  int _frames = 0;
  int64_t _index = 0;
};

}  // namespace

OvCodec* createVideoFade() { return new CVideoFade; }
