/*
 * Feeds one audio stream of a decoder into a mix, either directly or through a processing pipe
 * that applies the filters and converts to the format of the mix. A successful open has to come
 * first: it fixes the source range from _start to _end and the buffer, whose rate then turns
 * positions in the mix into source positions. A seek sets the status that read obeys, and once
 * that is not OV_OK, read gives silence until another seek succeeds. Both ways of reading append
 * to the same buffer and note once where the sound ended.
 */
#include "builtin/input/mix_input.h"

#include <cinttypes>

#include "builtin/input/inner_decoders.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/detail/outcome.h"
#include "core/base/log_buffer.h"
#include "core/codec/detail/optional_param.h"
#include "core/transcode/process_util.h"

namespace {

constexpr int kBitsPerByte = 8;

// A sample count becomes OV_OK, the end of the stream stays itself, and other negative results
// become OV_ERR_FAILED.
int asInputStatus(int result) { return withoutEndOfStream(result) < 0 ? OV_ERR_FAILED : std::min(result, OV_OK); }

}  // namespace

MixInput::MixInput(const Any& file, OvDecodePipe* decoder, int stream)
    : _file(file), _source(decoder, OV_STREAM_AUDIO, stream) {}

int MixInput::open(int outRate, const FiltersState* filters, const MediaTime& start) {
  _sourceRate = _source.samplerate();
  if (_sourceRate < 1 || outRate < 1) return OV_ERR_FAILED;
  if (_source.decoder->select(OV_STREAM_AUDIO, _source.number) != OV_OK) return OV_ERR_FAILED;

  AudioJobDescription job;
  job.inChannels = job.outChannels = _source.channels();
  job.inBitsPerSample = kBitsPerByte * _source.bytesPerSample();
  job.outBitsPerSample = kBitsPerByte * kSampleBytes;
  job.inSamplerate = _sourceRate;
  job.outSamplerate = outRate;
  if (filters) job.customFilters = filters->getVector("customFilters");
  MediaTime startCut;
  // The builder refuses filters that cannot work on this stream, and says why.
  const int built = catchParamException(
      [&] {
        _pipe.reset(OvProcessUtil::createAudioPipe(job, startCut));
        return OV_OK;
      },
      OV_ERR_INVALID_VALUE);
  if (built != OV_OK) return built;

  // Added in 128 bits so that extreme times saturate instead of overflowing. At 48000 Hz a start
  // of 2 s and a cut of -0.5 s give 96000 - 24000 = 72000.
  _start = saturateTo<int64_t>(Int128{start.position(_sourceRate)} + startCut.position(_sourceRate));
  _end = _source.decoder->nrSamples(_source.number);
  ov_dbg()->info("[ovaumixdec] %s:%d, startSample=%" PRId64, _file.utf8().c_str(), _source.number, _start);
  // A negative delay among the filters cuts the start, and may bring one before 0 to the input.
  if (_start < 0) {
    ov_log()->error("Audio mix: the start %.6f s of stream %d of %s is refused, as a stream has no samples before 0",
                    start.seconds(), _source.number, _file.utf8().c_str());
    return OV_ERR_FAILED;
  }
  // This also refuses an empty stream, as 0 >= 0, so the length is positive from here on.
  if (_start >= _end) {
    ov_dbg()->error("No samples in stream, total=%" PRId64 " start=%" PRId64, _end, _start);
    return OV_ERR_FAILED;
  }
  if (_pipe) {
    OvProcessUtil::applyStreamReport(_pipe.get(), _source.decoder, _source.number, _start, _end);
    if (_pipe->open() != OV_OK) return OV_ERR_FAILED;
  }
  if (_buffer.init(outRate, job.outChannels, kSampleBytes, outRate) != OV_OK) return OV_ERR_FAILED;
  return _seekSource(_start) == OV_OK ? OV_OK : OV_ERR_FAILED;
}

// A source range of 88200 samples at 44100 Hz is 96000 samples of a 48000 Hz mix. Before open the
// divisor is still 0.
int64_t MixInput::length() const { return mulDiv(_buffer.sampleRate, _end - _start, _sourceRate); }

int MixInput::_seekSource(int64_t sample) {
  // The decoder is left alone here, and endedAt stays empty after such a seek because read never
  // starts its loop.
  if (sample >= _end) return OV_ERR_END_OF_STREAM;
  return asInputStatus(_source.decoder->seekToSample(sample, _source.number));
}

int MixInput::seek(int64_t sample) {
  _origin = sample;
  _taken = 0;
  _endedAt.reset();
  _status = _seekSource(saturateTo<int64_t>(Int128{_start} + mulDiv(_sourceRate, sample, _buffer.sampleRate)));
  if (_pipe) {
    // The filters still hold sound from the old position.
    _pipe->close();
    if (_pipe->open() != OV_OK) _status = OV_ERR_FAILED;
  }
  return _status;
}

int MixInput::read(int count) {
  _buffer.count = 0;
  // Either way of reading returns OV_OK only if it appended samples, so each further round makes
  // progress.
  while (_status == OV_OK && _buffer.count < count) {
    const int missing = count - _buffer.count;
    _status = _pipe ? _readThroughPipe(missing) : _readDirectly(missing);
  }
  const int delivered = _buffer.count;
  _buffer.addSilence(count - delivered);
  return delivered;
}

int MixInput::_readDirectly(int count) {
  const int result = _source.decoder->readSamples(count, _source.number);
  if (asInputStatus(result) == OV_ERR_FAILED) return OV_ERR_FAILED;
  // A decoder may keep the samples of its last read when it finds the end; they are not new.
  const int read = std::min(result, count);
  const int appended = read > 0 ? appendSamples(_buffer, _source.decoder->getAudioPtr(_source.number), read) : 0;
  if (appended > 0) _taken += appended;
  // With no pipe, source and mix samples count alike: after a seek to 1000 and 500 samples taken,
  // the end is at 1500.
  if (appended == 0 && !_endedAt) _endedAt = _origin + _taken;
  return appended == 0 ? OV_ERR_END_OF_STREAM : firstFailure(asInputStatus(appended), asInputStatus(result));
}

int MixInput::_readThroughPipe(int count) {
  const int result = _pipe->process(_source.decoder, _source.number, count);
  if (result == OV_ERR_END_OF_STREAM && !_endedAt) {
    // The pipe's own count is used because _taken stays 0 on this path.
    _endedAt = _origin + _pipe->getParam("_soundOut").asInt64();
  }
  const int appended = appendSamples(_buffer, _pipe->getPcmPtr(), count);
  _pipe->consume(appended);
  if (appended < 0 || asInputStatus(result) == OV_ERR_FAILED) return OV_ERR_FAILED;
  // After the end of the input the pipe goes on to deliver what its filters hold.
  return appended > 0 ? OV_OK : OV_ERR_END_OF_STREAM;
}
