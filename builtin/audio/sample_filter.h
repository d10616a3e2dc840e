#pragma once

#include <cstdint>

#include "builtin/builtin_filter.h"
#include "core/codec/audio_filter.h"
#include "core/media/pcm.h"

/// Inside an audio pipe a sample is a 32-bit word that holds a value of the 24-bit range.
inline constexpr int kWorkingSampleBytes = sizeof(int32_t);

/// The base of the audio filters. A filter declares its parameters in `_params` and implements `filterSamples`, most
/// easily with `mapSamples`.
class SampleFilter : public BuiltinFilter<OvAudioFilter> {
 public:
  int init() override;
  int setParam(const char* name, const Any& value) override;
  void getParam(const char* name, Any& value) const override;
  using OvCodec::getParam;
  int open() override;
  /// Releases the output buffer.
  int close() override;

  /// A buffer without samples adds nothing.
  int writePcm(const OvPcm* pcm) override;
  int samplesReady() const override { return _output.count; }
  OvPcm* getPcmPtr() override { return &_output; }
  int consume(int count) override;

 protected:
  /// How a filter meets calls in the wrong state and samples of the wrong size.
  enum class Checks {
    Strict,    ///< Assertions for all of them; getParam empties its value first.
    Lenient,   ///< Assertions for setParam and writePcm; init, open and getParam work in any state.
    Refusing,  ///< OV_ERR_FAILED from init, open and writePcm; parameters work in any state.
  };

  struct Traits {
    Checks checks;
    bool anySampleSize = false;  ///< Else only working samples reach `filterSamples`.
    bool copiesMeta = true;      ///< Whether the output takes the sample rate and `meta` of each input.
  };

  explicit SampleFilter(const Traits& traits) : _traits(traits) {}

  /// Appends to `_output` what becomes of `input`, which holds at least one sample.
  virtual int filterSamples(const OvPcm& input) = 0;

  /// Makes room for `samples` more at `outputEnd`; the caller then raises `_output.count`. The first call after open
  /// sets the format, and OV_ERR_INVALID_ARG is the answer to other channels or sample sizes later.
  int reserveOutput(int64_t samples, int channels, int bytesPerSample, int samplerate);
  /// The same for as many samples as `input` has, in its format.
  int reserveOutput(const OvPcm& input) {
    return reserveOutput(input.count, input.channels, input.bytesPerSample, input.sampleRate);
  }
  template <class Sample = int32_t>
  Sample* outputEnd() {
    return reinterpret_cast<Sample*>(_output.buffer + _output.bytes());
  }
  static const int32_t* workingSamples(const OvPcm& pcm) { return reinterpret_cast<const int32_t*>(pcm.buffer); }

  /// Appends one working sample of `channels` channels for each of `input`: `fill(const int32_t* in, int32_t* out)`
  /// writes them all.
  template <class Fill>
  int mapSamples(const OvPcm& input, int channels, Fill fill) {
    if (const int status = reserveOutput(input.count, channels, kWorkingSampleBytes, input.sampleRate)) return status;
    fill(workingSamples(input), outputEnd());
    _output.count += input.count;
    return OV_OK;
  }

  OvPcm _output;

 private:
  Traits _traits;
};
