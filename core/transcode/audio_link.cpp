// Setting an audio link up and moving its samples; audio_link_matrix.cpp deals with the channels.

#include "core/transcode/audio_link.h"

#include <algorithm>
#include <cinttypes>
#include <limits>

#include "core/base/detail/arithmetic.h"
#include "core/base/detail/outcome.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/optional_param.h"
#include "core/transcode/detail/link_support.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/process_util.h"

namespace {

// Stands for a length that is not known; as a time it still fits 64 bits.
constexpr int64_t kUnknownLength = std::numeric_limits<int64_t>::max() / 100000;

int bitsOrDefault(const Any& bits) { return bits.isValid() ? bits.asInt32() : kDefaultBitsPerSample; }

bool readFailed(const OvAProcessPipe& pipe) { return pipe.getParam("_readFailed").isTrue(); }

// The samples that the pipe took from its decoder, without the silence that it adds after the end.
int64_t samplesRead(const OvAProcessPipe& pipe) {
  const Any read = pipe.getParam("_samplesRead");
  return read.isValid() ? read.asInt64() : pipe.totalIn();
}

// The output samples that carry those, which a delay holds back.
int64_t soundOut(const OvAProcessPipe& pipe, int64_t read, int outRate, int inRate) {
  const Any sound = pipe.getParam("_soundOut");
  // 44100 samples read at 44100 Hz stand for 48000 at 48000 Hz.
  return sound.isValid() ? sound.asInt64() : mulDiv(outRate, read, inRate);
}

// A warning may interrupt the pipe before it has the samples. A decoder that gives nothing but warnings has failed.
int fillPipe(OvAProcessPipe& pipe, OvDecodePipe* decoder, int stream, int samples) {
  constexpr int kMostEmptyReads = 16;
  for (int emptyReads = 0;;) {
    const int status = pipe.process(decoder, stream, samples);
    // Only warnings that come with a failed read are counted. The sixteenth goes back to the
    // caller as OV_WARNINGS; other warnings just lead to another try.
    if (status != OV_WARNINGS || (readFailed(pipe) && ++emptyReads == kMostEmptyReads)) return status;
  }
}

}  // namespace

TransALink::TransALink() = default;

TransALink::~TransALink() {
  guardedCall("ALink", [&] { close(); });
}

int TransALink::type() const { return OV_STREAM_AUDIO; }

int TransALink::init(OvDecodePipe* dp, int decStream, OvEncodePipe* ep, int encStream) {
  OV_ASSERT(dp && ep);
  TransLink::init(dp, decStream, ep, encStream);
  _connMatrixRefused = false;
  if (!dp->isSelected(OV_STREAM_AUDIO, decStream)) {
    ov_dbg()->error("ALink.init: Failed, decoder stream not selected");
    OV_FAIL();
  }
  // The range check below would refuse -1 as well; this gives it a message of its own.
  OV_ASSERT(encStream != -1, "ALink.init: Failed, refuse to add new audio stream");
  if (encStream < 0 || encStream >= ep->nrAudioStreams()) {
    ov_dbg()->error("ALink.init: Invalid encoder audio stream nr %d, nrAudioStreams=%d", encStream,
                    ep->nrAudioStreams());
    OV_FAIL();
  }
  return OV_OK;
}

// The order matters: describing the job sets the output rate, creating the pipe gives the start
// cut, and the range needs both. Smart rendering is offered after that, because it replaces the
// output rate and total which the range has set.
int TransALink::open(const AnyDict* openParams) {
  if (_open) return OV_ERR_FAILED;
  _getDbgOpts();
  const AnyDict& params = openParams ? *openParams : AnyDict::null();
  OV_ASSERT(!params.contains("startFrame") && !params.contains("stopFrame"),
            "startFrame and stopFrame are deprecated. Use 'inOutPoints'.");
  OV_ASSERT(_decoder && _decoder->isSelected(OV_STREAM_AUDIO, _decStream));
  AnyDict input;
  _getInParams(input);
  _inSamplerate = input["samplerate"].asInt32();
  const int64_t length = input.getInt64("samples", kUnknownLength);
  ov_dbg()->debug("ALink.open: input stream has %" PRId64 " samples", length);

  _inOutPoints = requestedInOutPoints(params);
  const bool whole = _inOutPoints.empty();
  // With no length given, the out-point lies at `kUnknownLength`, and the link runs until the
  // decoder ends.
  if (whole) _inOutPoints = InOutPoints(MediaTime(), MediaTime(length, _inSamplerate, OV_TIMESCALE));
  ov_dbg()->debug("ALink.open: In/out points %s.", whole ? "constructed from duration" : "are set");

  MediaTime startCut;
  // Drops the pipe on each early exit below, by return or by exception, until `dismiss` near the
  // end.
  ScopeExit dropPipe([&] { _pipe.reset(); });
  // The pipe may be null. `processFrame` then moves samples straight from the decoder to the
  // encoder.
  _pipe.reset(OvProcessUtil::createAudioPipe(_describeJob(params, input), startCut));
  const Range range = _setRange(length, whole, startCut);
  _offerSmartRendering(params.getInt32("smartRender"), range.start);
  if (_pipe) {
    OvProcessUtil::applyStreamReport(_pipe.get(), _decoder, _decStream, range.start, range.end);
    if (_pipe->open() != OV_OK) return OV_ERR_FAILED;
  }
  // No number of frames would ever call for a sample.
  if (_outSamplerate < 1) return setError(OV_ERR_FAILED, "ALink.open: invalid sample rate");

  dropPipe.dismiss();
  _samplesWritten = 0;
  _calls = 0;
  _silenceReported = _finished = _started = false;
  _open = true;
  return OV_OK;
}

// Besides filling the job, this stores the output rate, channels and sample size in members, which
// the range and the inserted silence use later.
AudioJobDescription TransALink::_describeJob(const AnyDict& params, const AnyDict& input) {
  const auto output = [&](const char* name) { return _encoder->getParam(_encPar(name).asString()); };
  AudioJobDescription job;
  job.inBitsPerSample = bitsOrDefault(input["bitsPerSample"]);
  job.inSamplerate = _inSamplerate;
  job.inChannels = input["channels"].asInt32();
  job.outBitsPerSample = bitsOrDefault(output("bitsPerSample"));
  job.outSamplerate = _outSamplerate = output("samplerate").asInt32();
  job.outChannels = _outChannels = output("channels").asInt32();
  // Rounds up to whole bytes: 16 bits take 2 and 20 bits take 3.
  _outBytesPerSample = (job.outBitsPerSample + 7) / 8;
  _chooseConnMatrix(params);
  job.connMatrix = _connMatrix;
  job.customFilters = params.getDict("audioEffects").getVector("customFilters");
  return job;
}

// Returns the range in input samples. `whole` says that the in- and out-points were made from `length`.
TransALink::Range TransALink::_setRange(int64_t length, bool whole, const MediaTime& startCut) {
  const bool shifted = startCut.ticks() > 0;
  if (shifted) {
    ov_dbg()->debug("ALink.open: In/out points shifted by negative delay %f.", startCut.seconds());
    const MediaTime limit(length, _inSamplerate, OV_TIMESCALE);
    // Both points move later by the cut, but not past the end of the input. In a stream of 10 s, a
    // cut of 0.02 s turns 0 to 10 into 0.02 to 10.
    _inOutPoints = InOutPoints(std::min(inPoint() + startCut, limit), std::min(outPoint() + startCut, limit));
  }
  ov_dbg()->debug("ALink.open: in=%f, out=%f (seconds)", inPoint().seconds(), outPoint().seconds());

  // A count of samples that goes through a time and back can lose one.
  const Range in{inPoint().position(_inSamplerate), whole && !shifted ? length : outPoint().position(_inSamplerate)};
  // The output's end comes from `in.end` and not from the out-point, so that it agrees with the
  // exact input length. An end at 441000 samples of 44100 Hz becomes 480000 at 48000 Hz.
  const Range out = _outSamplerate == _inSamplerate
                        ? in
                        : Range{inPoint().position(_outSamplerate),
                                MediaTime(in.end, _inSamplerate, OV_TIMESCALE).position(_outSamplerate)};
  ov_dbg()->debug("ALink.open: In start sample= %" PRId64 ", in end sample=%" PRId64, in.start, in.end);
  ov_dbg()->debug("ALink.open: Out start sample=%" PRId64 ", out end sample=%" PRId64, out.start, out.end);
  // Subtracted in 128 bits, so that far apart ends saturate instead of overflowing.
  _inSamples = saturateTo<int64_t>(Int128{in.end} - in.start);
  // The part of the range that the input claims to have. With a length of 480000 and a range from
  // 48000 to 960000, `_inSamples` is 912000 and this is 432000.
  _declaredSamples = std::clamp<int64_t>(std::min(in.end, length) - in.start, 0, _inSamples);
  _totalOutSamples = saturateTo<int64_t>(Int128{out.end} - out.start);
  return in;
}

void TransALink::_offerSmartRendering(int mode, int64_t firstSample) {
  OvCodec& encoder = encoderOf(*this);
  // Turned off first, so that each return below that refuses the offer leaves the encoder in its
  // normal mode.
  trySetParam(encoder, "smartRender", 0);
  _smartRendering = false;
  if (mode == 0) return;
  Any description = smartRenderParams(*this);
  if (!description.isDict()) return;
  description.asDict().set("sample0", firstSample);
  // An answer that is no number counts as a refusal.
  if (withoutWarnings(askSmartRenderPossible(encoder, description).asInt32(OV_ERR_FAILED)) != OV_OK) return;

  const auto accepts = [&](const char* name, const Any& value) {
    return withoutWarnings(trySetParam(encoder, name, value)) == OV_OK;
  };
  if (!accepts("smartRender", mode)) return;
  if (!accepts("decoderStruct", description)) {
    // The mode was already accepted, so it has to be taken back when the description is not.
    trySetParam(encoder, "smartRender", 0);
    return;
  }
  _smartRendering = true;
  // From here on the link counts input samples, so `outSamplesPerFrames` and `completed` must work
  // with the input's rate. For 44100 Hz in and 48000 Hz out, `_outSamplerate` drops to 44100.
  _outSamplerate = _inSamplerate;
  _totalOutSamples = _inSamples;
}

// Moves the samples for one step in one of three ways: smart rendering, silence once the sound has
// ended, or a transfer through the pipe or directly. `_finished` is tested before the transfer, so
// the call that reaches the end still writes what it got, and silence starts with the next call.
int TransALink::processFrame(int n) {
  OV_ASSERT(n >= 0);
  _trace("processFrame");
  if (n == 0) {
    _trace("nothing to process");
    return OV_OK;
  }
  // Comes before the test of `_finished`: a smart rendering link keeps asking the encoder and does
  // not insert silence.
  if (_smartRendering) return _renderSmart(n);
  if (_finished) {
    _trace("silence samples=%d", n);
    return _insertSilence(n);
  }

  const int status = _pipe ? _moveThroughPipe(n) : _moveDirectly(n);
  if (_samplesWritten >= _totalOutSamples) _finished = true;
  if (_finished) _logDone("processing");
  ++_calls;
  // Set after the transfer, so that the first one can tell an input that gives nothing from one
  // that has run out.
  _started = true;
  _trace("processFrame done, result=%d", status);
  return withoutEndOfStream(status);
}

int TransALink::_renderSmart(int n) {
  // No samples are passed, only how many the encoder is to account for.
  const int status = _encoder->writePcm(nullptr, _encStream, n);
  _trace("writeFrame sample =%" PRId64 "...", _samplesWritten - 1);
  _samplesWritten += n;
  if (_samplesWritten >= _totalOutSamples) _finished = true;
  ++_calls;
  if (_finished) _logDone("smart rendering");
  return status;
}

int TransALink::_moveThroughPipe(int n) {
  _trace("aprocess samples=%d", n);
  const int readStatus = fillPipe(*_pipe, _decoder, _decStream, n);
  _trace("aprocess done, result=%d", readStatus);
  const OvPcm* pcm = _pipe->getPcmPtr();
  // The pipe may hold more than was asked for. The rest stays there, since only `count` samples
  // are consumed below.
  int count = pcm ? std::min(pcm->count, n) : 0;
  if (readStatus != OV_OK) {
    const bool ended = readStatus == OV_ERR_END_OF_STREAM;
    const int64_t read = samplesRead(*_pipe);
    // A resampler reads ahead, and meets the end of a complete input while it still owes its last samples.
    _finished = !(ended && count == n && read >= _inSamples);
    // An input that ends before what it declares ends the sound there; the pipe fills the rest with silence. After a
    // whole input what the filters give at its end is kept, as where the out-point lies past the end.
    if (ended && read < _declaredSamples) {
      // Say 44100 of 88200 declared samples were read at 44100 Hz for an output of 48000 Hz. They
      // carry 48000 output samples; with 47000 already written, 1000 of a block of 1024 are kept.
      const int64_t sound = soundOut(*_pipe, read, _outSamplerate, _inSamplerate) - _samplesWritten;
      // The difference is negative when more than the sound has already been written; then nothing
      // is kept.
      count = static_cast<int>(std::clamp<int64_t>(sound, 0, count));
    }
    if (!_started && (!ended || count == 0)) return _failFirstRead();
    // A failure outside the reading returns at once, without writing the block. After an end or a
    // failed read, what the pipe still gave is written below.
    if (!ended && !readFailed(*_pipe)) return readStatus;
  }
  if (count == 0) return OV_OK;

  _trace("writePcm samples=%d", count);
  const int status = _encoder->writePcm(pcm, _encStream, count);
  _trace("writePcm done, result=%d", status);
  _samplesWritten += count;
  // Comes after `writePcm`, because `pcm` belongs to the pipe. The samples are consumed even when
  // the encoder reports a failure.
  _pipe->consume(count);
  return status;
}

int TransALink::_moveDirectly(int n) {
  _trace("read samples %d", n);
  const int result = _decoder->readSamples(n, _decStream);
  _trace("read samples done, result=%d", result);
  // A negative result, which is an error, also ends the sound here. After a short read the samples
  // that did arrive are still written.
  if (result < n) _finished = true;
  // A read that ends the input, or fails, may leave the samples of the one before in the buffer.
  const OvPcm* pcm = result > 0 ? _decoder->getAudioPtr(_decStream) : nullptr;
  const int count = pcm ? std::min(pcm->count, result) : 0;
  // An empty read is an error only at the start; later it is no failure.
  if (count < 1) return _started ? OV_OK : _failFirstRead();

  _trace("writePcm samples=%d", count);
  const int status = _encoder->writePcm(pcm, _encStream, count < pcm->count ? count : OvAudioEncoder::OV_ALL_SAMPLES);
  _trace("writePcm done result=%d", status);
  _samplesWritten += count;
  return status;
}

int TransALink::_failFirstRead() const {
  _logLine(OV_LOG_ERROR, "Audio error, can not read samples");
  return OV_ERR_FAILED;
}

int TransALink::_insertSilence(int n) {
  OV_ASSERT(n >= 0);
  // The buffer is kept from call to call and rebuilt only when its shape changes, as when `n` goes
  // from 1601 to 1602.
  if (_silence.count != n || _silence.channels != _outChannels || _silence.bytesPerSample != _outBytesPerSample) {
    if (const int status = _silence.init(n, _outChannels, _outBytesPerSample, 0)) return status;
    _silence.addSilence(n);
  }
  const int status = _encoder->writePcm(&_silence, _encStream, OvAudioEncoder::OV_ALL_SAMPLES);
  _samplesWritten += n;
  if (!_silenceReported) ov_log()->info("Audio stream shorter than the video stream, inserting silence at the end.");
  _silenceReported = true;
  return withoutEndOfStream(status);
}

void TransALink::_logDone(const char* what) const {
  _logLine(OV_LOG_DEBUG,
           "Audio %s done, transcoded %" PRId64 " samples (%" PRId64 " was expected), last video frame is %d", what,
           _samplesWritten, _totalOutSamples, _calls);
}

int TransALink::close() {
  if (!_open) return OV_OK;
  // Cleared before the rest, so a second `close`, such as the destructor's, returns at once.
  _open = false;
  _pipe.reset();
  _logLine(OV_LOG_DEBUG, "closed, %" PRId64 " samples written", _samplesWritten);
  _connMatrix.clear();
  _neededStreams.clear();
  _neededChannels.clear();
  _silence.destroy();
  _muxBuffer.destroy();
  // Only streams that the link has noted in `_selectedStreams` are deselected; others stay as they
  // are.
  for (const Any& stream : AnyVector(std::move(_selectedStreams))) {
    _decoder->deselect(OV_STREAM_AUDIO, stream.asInt32());
  }
  return OV_OK;
}

// The audio link has no total in frames, so asking for one is an error.
int TransALink::totalOutFrames() const { OV_FAIL(); }

double TransALink::completed() const {
  // Both values are divisors below.
  if (_inSamples < 1 || _outSamplerate < 1) return 0.0;
  // Scales the output samples back to the input's rate. With 441000 input samples at 44100 Hz and
  // an output of 48000 Hz, 240001 written samples give 50 percent. Inserted silence counts as
  // well, so the result can pass 100.
  return static_cast<double>(_samplesWritten - 1) * 100.0 / static_cast<double>(_inSamples) * _inSamplerate /
         _outSamplerate;
}

// Depends on the rate that `open` settles, which under smart rendering is the input's.
int64_t TransALink::outSamplesPerFrames(int frames, const OvFramerate& rate) const {
  return OvUtil::samplesForFrames(frames, rate, _outSamplerate);
}

OvCodec* TransALink::filter(const char* name, int n) { return _pipe ? _pipe->filterByName(name, n) : nullptr; }

void TransALink::log() const {
  ov_dbg()->debug("--- ALink @ %p ---", static_cast<const void*>(this));
  if (!_decoder || !_encoder) return ov_dbg()->debug("Missing components");
  logLinkEnds(*this, {"profile", "type", "samplerate", "channels", "bitrate"});
  logLinkFilters(_pipe.get());
}
