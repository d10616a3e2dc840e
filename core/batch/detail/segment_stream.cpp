/*
 * Delivers one stream of a segment in the format of an output, either straight from the decoder or
 * through a processing pipe. A successful `prepare` sets the start, the length and the pipe, and
 * has to come before the first `read`. Segments of one file can share a decoder, so each read
 * first makes sure that the decoder stands where this stream left off, and seeks if another stream
 * has moved it. Video reports the end of the stream, while audio fills up with silence.
 */
#include "core/batch/detail/segment_stream.h"

#include <algorithm>
#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/detail/outcome.h"
#include "core/codec/decode_pipe.h"
#include "core/media/frame.h"
#include "core/media/pcm.h"
#include "core/transcode/detail/link_support.h"
#include "core/transcode/detail/pipe_frames.h"
#include "core/transcode/process_util.h"

namespace {

constexpr char kMatrixRequired[] = "channel number differ, conn matrix required";

// Appends up to `count` samples, and returns their number or a failure.
int append(OvPcm& out, const OvPcm* samples, int count) {
  count = samples ? std::min(count, samples->count) : 0;
  if (count <= 0) return 0;
  // The samples are copied as raw bytes, so a different layout has to be refused here.
  if (samples->channels != out.channels || samples->bytesPerSample != out.bytesPerSample) return OV_ERR_STATE;
  out.write(count, samples->buffer);
  return count;
}

}  // namespace

void SegmentStream::_reset(const MediaTime& start, int64_t length) {
  _start = start;
  _duration = _input.effectiveDuration();
  _length = length;
  _delivered = 0;
  _ended = _used = false;
}

int SegmentStream::_position(int64_t consumed) {
  if (*_lastReader == this) return OV_OK;
  // Cleared before the seek, so that after a failed one no stream believes the decoder to be in
  // place.
  forgetPosition();
  OvDecodePipe& decoder = *_input.decoder;
  int status;
  if (consumed == 0) {
    status = decoder.seek(_start, _input.type, _input.number);
  } else if (_input.type == OV_STREAM_VIDEO) {
    // Counted in the input's own frames: a start at 10 s with 50 frames consumed at 25 per second
    // leads to frame 300.
    status = decoder.seekToFrame(_start.position(_input.framerate()) + consumed, _input.number);
  } else {
    status = decoder.seekToSample(_start.position(_input.samplerate()) + consumed, _input.number);
  }
  // A seek past the end is no failure. It marks the stream as ended, which the reading methods
  // check after this call.
  if (status == OV_ERR_END_OF_STREAM) _ended = true;
  status = withoutEndOfStream(withoutWarnings(status));
  if (status == OV_OK) *_lastReader = this;
  return status;
}

int64_t SegmentVideo::length(const VideoJobDescription& output) const {
  // Counted in output frames: 10 s for an output of 25 per second are 250, whatever the input's
  // rate.
  return std::max(_input.effectiveDuration().position(output.outFramerate), 0LL);
}

const char* SegmentVideo::prepare(const VideoJobDescription& output) {
  VideoJobDescription job = output;
  job.inFourCC = _input.getParam("FOURCC").asInt32();
  job.inWidth = _input.getParam("width").asInt32();
  job.inHeight = _input.getParam("height").asInt32();
  job.inFramerate = _input.getParam("framerate").asFramerate();
  job.inFrameAspect = _input.getParam("frameAspect").asDouble();
  // Settings of the segment replace those of the output only when there are some.
  if (const FiltersState* filters = _input.params.filters(); filters && !filters->empty()) job.filters = *filters;

  // Until the pipe stands, the stream gives nothing rather than frames of the wrong format.
  _used = _ended = true;
  _pipe.reset();
  CodecPtr<OvVProcessPipe> pipe(OvProcessUtil::createVideoPipeAux(job, nullptr, true));
  if (pipe && pipe->open() != OV_OK) return "Failed to open video process pipe";
  // No pipe at all is no failure either: `read` then lends the decoder's own frames.
  _pipe = std::move(pipe);
  _consumed = 0;
  _lendsPipeFrame = false;
  _outFourCC = output.outFourCC;
  _outWidth = output.outWidth;
  _outHeight = output.outHeight;
  // Comes last, as it clears the flags that kept the stream shut.
  _reset(_input.inPoint(), length(output));
  return nullptr;
}

int SegmentVideo::position() { return _ended || _delivered >= _length ? OV_OK : _position(_consumed); }

int SegmentVideo::read(OvFrame*& frame) {
  if (_ended || _delivered >= _length) return OV_ERR_END_OF_STREAM;
  _used = true;
  _filterFailed = false;
  const int status = _pipe ? _readThroughPipe(frame) : _readInput(frame);
  if (status == OV_OK) ++_delivered;
  if (status == OV_ERR_END_OF_STREAM) _ended = true;
  return status;
}

int SegmentVideo::_readInput(OvFrame*& frame) {
  if (const int status = _position(_consumed)) return status;
  if (_ended) return OV_ERR_END_OF_STREAM;
  if (const int status = withoutWarnings(_input.decoder->readFrame(_input.number))) return status;
  // Only a frame that was really read counts, so that a later seek leads to the right one.
  ++_consumed;
  frame = _input.decoder->getFramePtr(_input.number);
  return frame && frame->inited() ? OV_OK : OV_ERR_STATE;
}

int SegmentVideo::_readThroughPipe(OvFrame*& frame) {
  // The frame lent by the last call is given back only now, since the caller could use it until
  // this call. The flag is cleared with it, so it is popped once.
  int status = std::exchange(_lendsPipeFrame, false) ? withoutWarnings(_pipe->pop()) : OV_OK;
  while (status == OV_OK && _pipe->framesReady() == 0) {
    // The pipe is asked first and fed one input frame whenever it wants more, so a pipe that drops
    // every second frame takes two rounds of input for one result.
    status = withoutWarnings(_pipe->process(nullptr, 0));
    if (status != OV_ERR_NEED_INPUT) continue;
    status = _readInput(frame);
    if (status == OV_OK) status = withoutWarnings(_pipe->writeFrame(frame));
  }
  if (status != OV_OK) return status;
  frame = _pipe->getFramePtr();
  _lendsPipeFrame = true;
  // A FourCC of 0 leaves the format open, hence the empty list of accepted formats.
  const PipeFrameShape shape{{&_outFourCC, _outFourCC != 0 ? 1u : 0u}, _outFourCC, _outWidth, _outHeight};
  const int breach = checkPipeFrame(*_pipe, frame, shape);
  // Set only for a bad result of the pipe; failures that return above leave it false, as `read`
  // reset it.
  _filterFailed = breach != OV_OK;
  return breach;
}

int SegmentVideo::finish() {
  // Further reads report the end until `prepare` runs again.
  _used = _ended = true;
  return _pipe ? withoutWarnings(_pipe->close()) : OV_OK;
}

int64_t SegmentAudio::length(const AudioJobDescription& output) const {
  // At 32 and 96 kHz a sample is no whole number of ticks, so a time may lie just short of the sample that it means.
  const MediaTime duration = _input.effectiveDuration() + MediaTime(1, OV_TIMESCALE);
  return std::max(duration.position(output.outSamplerate), 0LL);
}

const char* SegmentAudio::prepare(const AudioJobDescription& output) {
  AudioJobDescription job = output;
  job.inBitsPerSample = _input.getParam("bitsPerSample").asInt32(kDefaultBitsPerSample);
  job.inSamplerate = _input.getParam("samplerate").asInt32();
  job.inChannels = _input.getParam("channels").asInt32();
  if (const FiltersState* filters = _input.params.filters(); filters && filters->contains("customFilters")) {
    job.customFilters = filters->getVector("customFilters");
  }
  if (const AnyVector* matrix = _input.params.audioChannelMap()) job.connMatrix = *matrix;
  // A matrix needs one entry per output channel; one with 2 entries is dropped for 6 channels. If
  // the channel numbers differ, the check below then refuses the stream.
  if (job.connMatrix.size() != job.outChannels) job.connMatrix.clear();

  // From here until the reset, the stream counts as ended and reads give silence, also after a
  // failure.
  _used = _ended = true;
  _pipe.reset();
  if (job.inChannels != job.outChannels && job.connMatrix.empty()) {
    ov_dbg()->logs(OV_LOG_DEBUG, kMatrixRequired);
    return kMatrixRequired;
  }
  MediaTime startCut;
  CodecPtr<OvAProcessPipe> pipe(OvProcessUtil::createAudioPipe(job, startCut));
  // The cut moves the start and the reported out-point alike, so the range keeps its length.
  const MediaTime start = _input.inPoint() + startCut;
  OvProcessUtil::applyStreamReport(pipe.get(), _input.decoder, _input.number, start.position(job.inSamplerate),
                                   (_input.outPoint() + startCut).position(job.inSamplerate));
  if (pipe && pipe->open() != OV_OK) return "Failed to open audio process pipe";
  _pipe = std::move(pipe);
  _reset(start, length(output));
  // With nothing left to read after the start, the first read gives silence without a seek.
  _ended = start >= _input.duration();
  return nullptr;
}

// The pipe counts its own input, which differs from the output when the rate changes: 48000
// samples given at 48 kHz need about 44100 at 44.1 kHz.
int SegmentAudio::position() { return _ended ? OV_OK : _position(_pipe ? _pipe->totalIn() : _delivered); }

int SegmentAudio::read(int count, bool stopsAtOutPoint, OvPcm& out) {
  _used = true;
  // With 1024 samples asked for and 300 left, 300 are wanted and 724 become silence. The lower
  // bound matters because silence counts as delivered, so the rest can be negative.
  const int wanted = stopsAtOutPoint ? static_cast<int>(std::clamp<int64_t>(remaining(), 0, count)) : count;
  if (const int status = wanted > 0 ? position() : OV_OK) return status;
  int audible = 0;
  if (wanted > 0 && !_ended) audible = _pipe ? _readThroughPipe(wanted, out) : _readInput(wanted, out);
  if (audible < 0) return audible;

  if (audible < count) {
    // A short read ends the stream for good; later reads touch neither decoder nor pipe.
    _ended = true;
    out.addSilence(count - audible);
  }
  _delivered += count;
  return count - audible;
}

int SegmentAudio::_readInput(int count, OvPcm& out) {
  const int result = _input.decoder->readSamples(count, _input.number);
  if (result == OV_ERR_END_OF_STREAM) {
    // A decoder may keep the samples of its last read when it finds the end; they are not new.
    _ended = true;
    return 0;
  }
  if (result <= 0) return result;
  return append(out, _input.decoder->getAudioPtr(_input.number), std::min(result, count));
}

// The end of the input does not end the stream: the pipe goes on with silence, which pushes out what its filters hold.
int SegmentAudio::_readThroughPipe(int count, OvPcm& out) {
  // Starts as a warning so that the loop runs at least once; a pass that yields only warnings is
  // repeated.
  int status = OV_WARNINGS;
  while (status == OV_WARNINGS) status = _pipe->process(_input.decoder, _input.number, count);
  if (withoutEndOfStream(status) != OV_OK) return status;
  const int appended = append(out, _pipe->getPcmPtr(), count);
  // Takes out just what was copied, so that surplus samples stay for the next read.
  if (appended > 0) _pipe->consume(appended);
  return appended;
}
