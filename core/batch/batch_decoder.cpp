// Setting the batch decoder up; batch_decoder_reading.cpp plays the segments, batch_decoder_params.cpp describes them.

#include "core/batch/batch_decoder.h"

#include <algorithm>
#include <string>

#include "core/base/dbg_log.h"
#include "core/base/detail/outcome.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/log_buffer.h"
#include "core/batch/detail/batch_decoder_private.h"
#include "core/codec/detail/guarded_call.h"
#include "core/transcode/detail/link_support.h"

namespace {

// Gives the segment's points to a stream without its own, shortening them first if they do not fit it.
void lendPoints(InOutPoints& points, OvIStream& stream) {
  const InOutPoints* own = stream.params.inOutPoints();
  if (points.count() == 0 || (own && own->count() > 0)) return;
  OV_ASSERT(points.duration().ticks() != 0, "insertSegment: invalid segment.inOutPoints, duration = 0");
  if (points.duration() > stream.duration()) {
    ov_log()->warning(
        "insertSegment: invalid segment.inOutPoints, specified duration of %f s exceeds stream duration of %f s, "
        "reducing.",
        points.duration().seconds(), stream.duration().seconds());
    // `points` is shared by the whole insertSegment call, so the cut also holds for later streams:
    // with 10 s of points, streams of 12, 8 and 12 s get 10, 8 and 8 s.
    points.setDuration(stream.duration());
  }
  stream.params.setInOutPoints(points);
}

}  // namespace

OvBatchDecoder::OvBatchDecoder() : _p(std::make_unique<Private>()) {}

OvBatchDecoder::~OvBatchDecoder() {
  // Named with its class, since a call from a destructor cannot reach an override in a derived
  // class.
  guardedCall(kBatchDecoderName, [&] { OvBatchDecoder::close(); });
}

int OvBatchDecoder::init() {
  if (getState() == State::Constructed) setState(State::Initialized);
  return OV_OK;
}

const char* OvBatchDecoder::name() const { return kBatchDecoderName; }

int OvBatchDecoder::selected(AnyDict&) const { OV_FAIL(); }

// Guards the lists of outputs and segments: open builds pipes and buffers from them, which a
// change while open would no longer match.
void OvBatchDecoder::_assertClosed() const { OV_ASSERT(getState() != State::Open, "[BatchDecoder] Already opened"); }

int OvBatchDecoder::addOutputVideoStream(const VideoJobDescription& job) {
  _assertClosed();
  ov_dbg()->info("[OvBatchDecoder] adding output video stream, FCC=%d, dim=%dx%d, framerate=%s\n",
                 static_cast<int>(job.outFourCC), job.outWidth, job.outHeight,
                 job.outFramerate.desc(true, true).utf8().c_str());
  // Order counts: the n-th video output takes the n-th video stream of each segment.
  _p->video.emplace_back().job = job;
  return OV_OK;
}

int OvBatchDecoder::addOutputAudioStream(const AudioJobDescription& job) {
  _assertClosed();
  ov_dbg()->info("[OvBatchDecoder] adding output audio stream, Fs=%d, channels=%d, bits/sample=%d\n", job.outSamplerate,
                 job.outChannels, job.outBitsPerSample);
  _p->audio.emplace_back().job = job;
  return OV_OK;
}

void OvBatchDecoder::clearOutputStreams(int typeMask) {
  _assertClosed();
  if (typeMask & OV_STREAM_VIDEO) _p->video.clear();
  if (typeMask & OV_STREAM_AUDIO) _p->audio.clear();
}

// The outputs must be added first, since the segment's streams are counted against them. -1
// appends, as does nrSegments(); a smaller position goes before the segment now there.
int OvBatchDecoder::insertSegment(const InputSegment& segment, int pos) {
  _assertClosed();
  OV_ASSERT(pos >= -1 && pos <= nrSegments(), "insertSegment: invalid position");
  ov_dbg()->info("[BatchDecoder] Inserting segment %d", nrSegments());
  // A copy, because lendPoints may shorten it and the caller's segment is const.
  InOutPoints points = segment;
  if (points.count() > 0) {
    ov_dbg()->info("[BatchDecoder] Segment in point=%f, out point =%f", points.inPoint().seconds(),
                   points.outPoint().seconds());
  }

  auto added = std::make_unique<Private::Segment>();
  for (int i = 0; i < segment.streams.size(); ++i) {
    OvIStream stream = *segment.streams[i];
    const bool isVideo = stream.type == OV_STREAM_VIDEO;
    ov_dbg()->info("[BatchDecoder] Segment %d stream %d: %s", nrSegments(), i, isVideo ? "video" : "audio");
    lendPoints(points, stream);
    if (isVideo) {
      added->video.emplace_back(stream);
    } else {
      added->audio.emplace_back(stream);
    }
  }
  // `added` is still local here, so a mismatch leaves the segment list as it was.
  if (const int status = _checkStreamCounts(added->video.size(), added->audio.size())) return status;
  _p->segments.insert(pos == -1 ? _p->segments.end() : _p->segments.begin() + pos, std::move(added));
  return OV_OK;
}

int OvBatchDecoder::_checkStreamCounts(size_t video, size_t audio) const {
  if (video != _p->video.size()) return setError(OV_ERR_FAILED, "Invalid number of video streams in segment.");
  if (audio != _p->audio.size()) return setError(OV_ERR_FAILED, "Invalid number of audio streams in segment.");
  return OV_OK;
}

void OvBatchDecoder::clearSegments() {
  _assertClosed();
  _p->segments.clear();
}

int OvBatchDecoder::nrSegments() const { return _p->nrSegments(); }

int OvBatchDecoder::open() {
  if (getState() == State::Open) return OV_OK;
  setError(OV_OK);
  // Runs on every early return or exception from here on, until dismissed, so that a failed open
  // gives back its pipes and buffers.
  ScopeExit undo([&] { guardedCall(name(), [&] { _release(); }); });
  if (const int status = _buildPipes()) return status;

  std::vector<const SegmentStream*> distinct;
  _p->forEachStream([&](SegmentStream& stream) {
    // The first stream on an input enters `distinct`, and later ones with an equal input share its
    // position: for inputs A, B, A the third joins the first.
    const auto twin = std::ranges::find(distinct, stream.input(), &SegmentStream::input);
    twin == distinct.end() ? distinct.push_back(&stream) : stream.sharePositionWith(**twin);
  });
  for (auto& [job, buffer, segment] : _p->audio) {
    const int status = buffer.init(job.outSamplerate, job.outChannels, Private::bytesPerSample(job), job.outSamplerate);
    if (status != OV_OK) return setError(status);
  }
  if (const int status = _rewind()) return status;
  undo.dismiss();
  return OvDecodePipe::open();
}

int OvBatchDecoder::_buildPipes() {
  for (int index = 0; const auto& segment : _p->segments) {
    const int number = index++;
    ov_dbg()->info("[BatchDecoder] Opening segment %d", number);
    // The outputs may have changed since the segment was inserted.
    if (const int status = _checkStreamCounts(segment->video.size(), segment->audio.size())) return status;
    // Generic, as the video and audio lists differ in type. The count check above makes outputs[n]
    // valid for each stream.
    const auto prepareAll = [&](auto& streams, const auto& outputs, const char* typeName) {
      for (int n = 0; n < std::ssize(streams); ++n) {
        ov_dbg()->info("[BatchDecoder] Opening segment %s stream %d", typeName, n);
        const OvIStream& input = streams[n].input();
        // An empty text means that the in point is accepted. Asked before prepare, so no pipe is
        // set up for a stream that is refused.
        const std::string refusal = inPointRefusal(*input.decoder, input.type, input.number, input.inPoint());
        if (!refusal.empty()) return setError(OV_ERR_INVALID_VALUE, "Segment %d: %s", number, refusal.c_str());
        // prepare returns null on success, otherwise the reason, passed through "%s" so that a
        // percent sign in it is not read as a format.
        if (const char* reason = streams[n].prepare(outputs[n].job)) return setError(OV_ERR_FAILED, "%s", reason);
      }
      return OV_OK;
    };
    if (const int status = prepareAll(segment->video, _p->video, "video")) return status;
    if (const int status = prepareAll(segment->audio, _p->audio, "audio")) return status;
  }
  return OV_OK;
}

int OvBatchDecoder::close() {
  // Covers a decoder that was never opened or whose open failed, where nothing is left to release.
  if (getState() != State::Open) return OV_OK;
  OvDecodePipe::close();
  // With no segments the index would be -1.
  if (nrSegments() > 0) _p->logCounts(nrSegments() - 1);
  return _release();
}

// Serves both close and a failed open, so it can meet streams that were never prepared.
int OvBatchDecoder::_release() {
  for (Private::VideoOutput& output : _p->video) output.frame.destroy();
  for (Private::AudioOutput& output : _p->audio) output.buffer.destroy();
  _p->smartRendered.clear();
  // Declared before the loop but run on leaving, so each pipe outlives the finish calls, even if
  // one throws.
  const ScopeExit dropPipes([&] { _p->forEachStream([](auto& stream) { stream.dropPipe(); }); });
  int status = OV_OK;
  for (const auto& segment : _p->segments) {
    // A failing status does not stop the loop: the remaining video streams are still finished, and
    // the first failure is returned.
    for (SegmentVideo& stream : segment->video) status = firstFailure(status, stream.finish());
  }
  return status;
}
