#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <string_view>

#include "builtin/filter_pipe.h"
#include "builtin/module_factories.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/log_buffer.h"
#include "core/codec/audio_filter.h"
#include "core/codec/decode_pipe.h"
#include "core/media/pcm.h"

namespace {

constexpr const char* kResampler = "srconvert";
constexpr int kLeastResamplerBlock = 16;
constexpr double kSameRateTolerance = 0.0001;

struct SampleFormat {
  int channels = 0;
  int bytesPerSample = 0;
  int samplerate = 0;

  static SampleFormat of(const OvPcm& pcm) { return {pcm.channels, pcm.bytesPerSample, pcm.sampleRate}; }
  bool operator==(const SampleFormat&) const = default;
};

class OvAf final : public FilterPipe<OvAProcessPipe, OvAudioFilter> {
 public:
  ~OvAf() override { closeQuietly(); }

  void getParam(const char* name, Any& value) const override {
    if (name == std::string_view("_readFailed")) value = _readFailed;
    if (name == std::string_view("_samplesRead")) value = _samplesRead;
    if (name == std::string_view("_soundOut")) value = _soundOut();
  }
  using OvCodec::getParam;
  int open() override;
  int close() override;
  int writePcm(const OvPcm* pcm) override;
  int samplesReady() const override { return _output.count; }
  OvPcm* getPcmPtr() override { return _output.inited ? &_output : nullptr; }
  int consume(int count) override;
  int process(OvDecodePipe* decoder, int stream, int samples) override;
  using OvCodec::process;
  int64_t totalIn() const override { return _totalIn; }
  int64_t totalOut() const override { return _totalOut; }

 private:
  int _noteRates(const OvAudioFilter& filter);
  int64_t _soundOut() const;
  int _inputFor(int missing) const;
  void _announce(OvAudioFilter& filter, int missing);
  int _moveOn(int position, int missing);
  int _collect(const OvPcm& pcm, int count);
  int _readFrom(OvDecodePipe& decoder, int stream, int missing, bool& endOfInput);
  int _feedSilence(int missing);

  double _rateRatio = 1.0;  // Input samples for each output sample.
  int _leastBlock = kLeastResamplerBlock;
  SampleFormat _inputFormat;
  OvPcm _output;
  OvPcm _silence;
  int64_t _totalIn = 0;
  int64_t _totalOut = 0;
  int64_t _samplesRead = 0;  // Of those in, the ones that came from the decoder.
  bool _readFailed = false;
};

int OvAf::open() {
  if (_open) return OV_OK;
  _rateRatio = 1.0;
  _leastBlock = kLeastResamplerBlock;
  if (const int status = openFilters([this](const OvAudioFilter& filter) { return _noteRates(filter); })) return status;
  _inputFormat = {};
  _totalIn = _totalOut = _samplesRead = 0;
  _open = true;
  return OV_OK;
}

int OvAf::_noteRates(const OvAudioFilter& filter) {
  if (!isNamed(filter, kResampler)) return OV_OK;
  const int in = filter.getParam("inSamplerate").asInt32();
  const int out = filter.getParam("outSamplerate").asInt32();
  if (in < 1 || out < 1) {
    ov_log()->error("invalid samplerates (==0)");
    return OV_ERR_FAILED;
  }
  _rateRatio = static_cast<double>(in) / out;
  // A block that spans less than an input sample may use none, and ends the resampler's call; input read for each
  // such block would pile up in it without limit.
  _leastBlock = std::max<int>(kLeastResamplerBlock, (int64_t{out} + in - 1) / in);
  return OV_OK;
}

// The output samples that carry the sound read from the decoder: those samples at the output's rate, after the delays
// that hold them back.
int64_t OvAf::_soundOut() const {
  int64_t samples = _samplesRead;
  for (const auto& filter : _filters) {
    if (isNamed(*filter, kResampler)) {
      samples =
          mulDiv(filter->getParam("outSamplerate").asInt32(), samples, filter->getParam("inSamplerate").asInt32());
    }
    const Any delay = filter->getParam("_delaySamples");
    if (delay.isValid()) samples += delay.asInt64();
  }
  return samples;
}

int OvAf::close() {
  _open = false;
  closeFilters(count());
  _output.destroy();
  _silence.destroy();
  ov_dbg()->write("Closing audio processing pipe, read %" PRId64 " samples, written %" PRId64 " samples", _totalIn,
                  _totalOut);
  return OV_OK;
}

int OvAf::writePcm(const OvPcm* pcm) {
  OV_ASSERT(pcm);
  if (_filters.empty()) return OV_ERR_STATE;
  if (pcm->inited) _inputFormat = SampleFormat::of(*pcm);
  _totalIn += pcm->count;
  return _filters.front()->writePcm(pcm);
}

int OvAf::consume(int count) {
  if (count > 0) _output.erase(count);
  return OV_OK;
}

int OvAf::process(OvDecodePipe* decoder, int stream, int samples) {
  _readFailed = false;
  if (_filters.empty()) return OV_ERR_STATE;
  bool endOfInput = false;
  while (samplesReady() < samples) {
    // What is furthest along moves first, so new input is read only into an empty chain.
    int position = count() - 1;
    while (position >= 0 && _filters[position]->samplesReady() < 1) --position;
    if (position < 0 && !decoder) return OV_ERR_END_OF_STREAM;

    const int missing = samples - samplesReady();
    const int status = position >= 0 ? _moveOn(position, missing)
                       : endOfInput  ? _feedSilence(missing)
                                     : _readFrom(*decoder, stream, missing, endOfInput);
    if (status != OV_OK) return status;
  }
  return endOfInput ? OV_ERR_END_OF_STREAM : OV_OK;
}

// The input samples that give about `missing` output samples.
int OvAf::_inputFor(int missing) const {
  if (std::abs(_rateRatio - 1.0) < kSameRateTolerance) return missing;
  return std::max(kLeastResamplerBlock, roundTo<int>(missing * _rateRatio));
}

// Tells a resampler how large a block to make of its next input.
void OvAf::_announce(OvAudioFilter& filter, int missing) {
  if (isNamed(filter, kResampler)) filter.setParam("splsToGet", std::max(_leastBlock, missing));
}

int OvAf::_moveOn(int position, int missing) {
  OvAudioFilter& source = *_filters[position];
  const int ready = source.samplesReady();
  const OvPcm* pcm = source.getPcmPtr();
  if (!pcm || pcm->count < ready) return OV_ERR_STATE;
  OvAudioFilter* next = filter(position + 1);
  if (next) _announce(*next, missing);
  const int status = next ? next->writePcm(pcm) : _collect(*pcm, ready);
  source.consume(ready);
  return status;
}

int OvAf::_collect(const OvPcm& pcm, int count) {
  if (!_output.inited) {
    if (const int status = _output.init(pcm.capacity, pcm.channels, pcm.bytesPerSample, pcm.sampleRate)) return status;
  }
  if (pcm.channels != _output.channels || pcm.bytesPerSample != _output.bytesPerSample) return OV_ERR_INVALID_ARG;
  _output.write(count, pcm.buffer);
  _output.copyMeta(pcm);
  _output.meta = _totalOut;
  _totalOut += count;
  return OV_OK;
}

int OvAf::_readFrom(OvDecodePipe& decoder, int stream, int missing, bool& endOfInput) {
  const int result = decoder.readSamples(_inputFor(missing), stream);
  _readFailed = result < 0 && result != OV_ERR_END_OF_STREAM;
  if (_readFailed) return result;
  // A decoder may keep the samples of its last read when it finds the end; they are not new.
  const OvPcm* pcm = decoder.getAudioPtr(stream);
  const bool empty = !pcm || pcm->count < 1 || result < 1;
  endOfInput = empty;
  if (empty) return OV_OK;
  _samplesRead += pcm->count;
  _announce(*_filters.front(), missing);
  return writePcm(pcm);
}

// Silence after the end of the input pushes out what the filters still hold, and fills the request.
int OvAf::_feedSilence(int missing) {
  if (_inputFormat.bytesPerSample == 0) return OV_ERR_FAILED;
  const int samples = _inputFor(missing);
  if (!_silence.inited || SampleFormat::of(_silence) != _inputFormat) {
    const auto [channels, bytesPerSample, samplerate] = _inputFormat;
    if (const int status = _silence.init(samples, channels, bytesPerSample, samplerate)) return status;
  }
  _silence.addSilence(samples - _silence.count);
  _silence.meta = _totalIn;
  _totalIn += samples;
  return _filters.front()->writePcm(&_silence);
}

}  // namespace

OvCodec* createAudioPipe() { return new OvAf; }
