/*
 * Changes the width of PCM samples between a storage width and the working one, or copies them
 * when both widths agree. A block arrives in filterSamples, which settles the target width,
 * reserves room and then runs memcpy, widen or narrow at the end of the output. The bit depth is
 * checked on open, not when it is set, and once the output exists its own width counts instead of
 * the parameter.
 */
#include <algorithm>
#include <cstring>

#include "builtin/audio/sample_filter.h"
#include "builtin/module_factories.h"
#include "core/base/log_buffer.h"
#include "core/media/detail/samples.h"

namespace {

constexpr int kDefaultBits = 24;
constexpr int kSupportedBits[] = {8, 16, 20, 24, 32};

// The bits between a sample of that many bytes and the 24-bit range of a working sample.
constexpr int shiftOf(int bytes) { return 8 * std::max(3 - bytes, 0); }

template <int Bytes>
void widen(const unsigned char* __restrict in, unsigned char* __restrict out, size_t values) {
  for (size_t i = 0; i < values; ++i) {
    storeSample<kWorkingSampleBytes>(out + i * kWorkingSampleBytes, loadSample<Bytes>(in + i * Bytes)
                                                                        << shiftOf(Bytes));
  }
}

template <int Bytes>
void narrow(const unsigned char* __restrict in, unsigned char* __restrict out, size_t values) {
  for (size_t i = 0; i < values; ++i) {
    // The right shift rounds towards minus infinity, so for two bytes 255 gives 0 while -1 stays
    // -1. The clamp catches working samples beyond the 24-bit range: 0x900000 shifts to 0x9000,
    // which is above the 16-bit maximum.
    const int32_t value = loadSample<kWorkingSampleBytes>(in + i * kWorkingSampleBytes) >> shiftOf(Bytes);
    storeSample<Bytes>(out + i * Bytes, std::clamp(value, sampleMin(Bytes), sampleMax(Bytes)));
  }
}

// Converts to or from working samples.
class OvAquant final : public SampleFilter {
 public:
  OvAquant() : SampleFilter({.checks = Checks::Strict, .anySampleSize = true}) {
    _params.bind("outBitsPerSample", _outBits).storedOnly();
    _params.readOnly("info", [this] { return AnyDict("outBitsPerSample", _outBits); });
  }

  int init() override { return initialise(); }

 private:
  void setDefaults() override { _outBits = kDefaultBits; }
  int setOtherParam(const char* name, const Any&) override { return _raiseInvalidParam(name); }

  int onOpen() override {
    if (std::ranges::count(kSupportedBits, _outBits) > 0) return OV_OK;
    ov_log()->error("Error Opening audio quantization converter, invalid out bits per sample (%d)", _outBits);
    return OV_ERR_FAILED;
  }

  int filterSamples(const OvPcm& input) override {
    const int from = input.bytesPerSample;
    // Rounds the bits up to whole bytes: 20 gives 27 / 8 = 3. The cap at 64 keeps the addition
    // from overflowing.
    const int to = _output.inited ? _output.bytesPerSample : (std::min(_outBits, 64) + 7) / 8;
    OV_ASSERT(from == to || from == kWorkingSampleBytes || to == kWorkingSampleBytes);
    if (const int status = reserveOutput(input.count, input.channels, to, input.sampleRate)) return status;

    const size_t values = static_cast<size_t>(input.count) * input.channels;
    // Taken only after reserveOutput, which may create or grow the buffer.
    auto* out = outputEnd<unsigned char>();
    if (from == to) {
      std::memcpy(out, input.buffer, values * to);
    } else if (to == kWorkingSampleBytes) {
      withSampleWidth(from, [&](auto width) { widen<width>(input.buffer, out, values); });
    } else {
      withSampleWidth(to, [&](auto width) { narrow<width>(input.buffer, out, values); });
    }
    _output.count += input.count;
    return OV_OK;
  }

  int _outBits = kDefaultBits;
};

}  // namespace

OvCodec* createFormatConverter() { return new OvAquant; }
