// How the batch decoder plays its segments.

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "core/base/dbg_log.h"
#include "core/base/detail/outcome.h"
#include "core/batch/detail/batch_decoder_private.h"

namespace {

constexpr int64_t kBeforeFirstSample = -1;

// Makes `view` show the pixels of `source` where they are.
int wrap(OvFrame& view, const OvFrame& source) {
  const frame_tt& pixels = *source.getFrame_tt();
  if (!view.inited() || std::memcmp(view.getFrame_tt(), &pixels, sizeof pixels) != 0) {
    const AnyVector strides(pixels.stride[0], pixels.stride[1], pixels.stride[2]);
    if (const int status = view.init(pixels.fourcc, source.width(), source.height(), pixels.plane[0], &strides)) {
      return status;
    }
    // A decoder may keep its planes apart.
    *view.getFrame_tt() = pixels;
  }
  view.copyMeta(source);
  return OV_OK;
}

// Gives the reason for a failure. A pipe that is closed and opened again would forget a pulldown.
template <class Streams, class Outputs>
const char* prepareUsed(Streams& streams, const Outputs& outputs) {
  for (size_t n = 0; n < streams.size(); ++n) {
    if (const char* reason = streams[n].isUsed() ? streams[n].prepare(outputs[n].job) : nullptr) return reason;
  }
  return nullptr;
}

}  // namespace

int OvBatchDecoder::Private::leadingVideo() const {
  for (int stream = 0; stream < std::ssize(video); ++stream) {
    if (isActive(stream)) return stream;
  }
  return -1;
}

int OvBatchDecoder::Private::currentSegment() const {
  if (const int leader = leadingVideo(); leader >= 0) return video[leader].segment;
  return audio.empty() ? 0 : audio.front().segment;
}

void OvBatchDecoder::Private::logCounts(int segment) const {
  for (int n = 0; n < std::ssize(video); ++n) {
    if (!isActive(n)) continue;
    ov_dbg()->info("[BatchDecoder] Segment %d, stream %d, frames read=%" PRId64, segment, n,
                   segments[segment]->video[n].delivered());
  }
  for (int n = 0; n < std::ssize(audio); ++n) {
    ov_dbg()->info("[BatchDecoder] Segment %d, stream %d, samples read=%" PRId64, segment, n,
                   segments[segment]->audio[n].delivered());
  }
}

void OvBatchDecoder::Private::logSwitch(int from) const {
  logCounts(from);
  if (from + 1 == nrSegments()) return ov_dbg()->debug("[BatchDecoder] Last segment EOS");
  ov_dbg()->debug("[BatchDecoder] Starting new segment %d", from + 1);
}

int OvBatchDecoder::Private::readFrame(int stream) {
  VideoOutput& output = video[stream];
  while (output.segment < nrSegments()) {
    SegmentVideo& input = segments[output.segment]->video[stream];
    OvFrame* frame = nullptr;
    int status = input.read(frame);
    if (status == OV_OK) status = wrap(output.frame, *frame);
    if (status == OV_OK) output.frame.frameNumber = output.nextNumber++;
    if (status != OV_ERR_END_OF_STREAM) return status;

    if (stream == leadingVideo()) logSwitch(output.segment);
    ++output.segment;
    // A long batch could not keep the frames of every pipe.
    output.frame.destroy();
    if (const int failure = input.finish()) return failure;
  }
  return OV_ERR_END_OF_STREAM;
}

int OvBatchDecoder::Private::readAudio(int segment, int stream, int count, bool stopsAtOutPoint) {
  const int silent = segments[segment]->audio[stream].read(count, stopsAtOutPoint, audio[stream].buffer);
  if (silent > 0) ov_dbg()->debug("Inserting silence at the end of %d segment, %d samples", segment, silent);
  return std::min(silent, OV_OK);
}

int OvBatchDecoder::Private::readWithVideo(int count, int stream) {
  const int segment = currentSegment();
  if (segment == nrSegments() || count <= 0) return OV_OK;
  // Sound that lasts as long as the picture goes on for the sample that the caller's rounding may add.
  const Segment& inputs = *segments[segment];
  return readAudio(segment, stream, count, inputs.audio[stream].duration() < inputs.video[leadingVideo()].duration());
}

int OvBatchDecoder::Private::readAlone(int count, int stream) {
  AudioOutput& output = audio[stream];
  while (output.segment < nrSegments() && output.buffer.count < count) {
    const int64_t available = segments[output.segment]->audio[stream].remaining();
    if (available > 0) {
      const int wanted = static_cast<int>(std::min<int64_t>(available, count - output.buffer.count));
      if (const int status = readAudio(output.segment, stream, wanted, true)) return status;
    } else {
      if (stream == 0) logSwitch(output.segment);
      ++output.segment;
    }
  }
  return OV_OK;
}

int OvBatchDecoder::readFrame(int stream) {
  OV_ASSERT(getFramePtr(stream), "[BatchDecoder] Invalid video stream");
  const int status = _p->readFrame(stream);
  // At the last frame a link would take the failure for the broken end of a file, and let the job pass.
  if (status == OV_OK || !_p->filterFailed(stream)) return status;
  return setError(status, "Failed to read video stream %d of segment %d", stream, _p->video[stream].segment);
}

int OvBatchDecoder::readSamples(int count, int stream) {
  OvPcm* buffer = getAudioPtr(stream);
  OV_ASSERT(buffer, "[BatchDecoder] Invalid audio stream");
  buffer->count = 0;
  const bool followsVideo = _p->leadingVideo() >= 0;
  const int status = followsVideo ? _p->readWithVideo(count, stream) : _p->readAlone(count, stream);
  const int segment = followsVideo ? _p->currentSegment() : _p->audio[stream].segment;
  if (status != OV_OK) {
    buffer->count = 0;
    return setError(status, "Failed to read audio stream %d of segment %d", stream, segment);
  }
  buffer->meta += buffer->count;
  return buffer->count == 0 && segment == nrSegments() ? OV_ERR_END_OF_STREAM : buffer->count;
}

OvFrame* OvBatchDecoder::getFramePtr(int stream) {
  return getState() == State::Open && stream >= 0 && stream < nrVideoStreams() ? &_p->video[stream].frame : nullptr;
}

OvPcm* OvBatchDecoder::getAudioPtr(int stream) {
  return getState() == State::Open && stream >= 0 && stream < nrAudioStreams() ? &_p->audio[stream].buffer : nullptr;
}

int OvBatchDecoder::seekToFrame(int64_t frame, int) {
  OV_ASSERT(frame == 0, "[BatchDecoder] Only a rewind is supported");
  assertOpen();
  return _rewind();
}

int OvBatchDecoder::seekToSample(int64_t sample, int stream) { return OvBatchDecoder::seekToFrame(sample, stream); }

int OvBatchDecoder::_rewind() {
  setError(OV_OK);
  for (Private::VideoOutput& output : _p->video) {
    output.frame.destroy();
    output.segment = output.nextNumber = 0;
  }
  for (Private::AudioOutput& output : _p->audio) {
    output.buffer.count = output.segment = 0;
    output.buffer.meta = kBeforeFirstSample;
  }
  _p->forEachStream([](SegmentStream& stream) { stream.forgetPosition(); });
  for (const auto& segment : _p->segments) {
    const char* reason = prepareUsed(segment->video, _p->video);
    if (!reason) reason = prepareUsed(segment->audio, _p->audio);
    if (reason) return setError(OV_ERR_FAILED, "%s", reason);
  }
  if (_p->segments.empty()) return OV_OK;

  // A later segment may use the same decoders, so it seeks only when its turn comes.
  int status = OV_OK;
  for (SegmentVideo& stream : _p->segments.front()->video) status = firstFailure(status, stream.position());
  for (SegmentAudio& stream : _p->segments.front()->audio) status = firstFailure(status, stream.position());
  return status == OV_OK ? OV_OK : setError(status, "Failed to seek to the start of segment 0");
}
