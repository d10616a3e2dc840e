/*
 * Plays matching streams of several reels as one continuous track, for pictures and for sound. The
 * constructor turns each reel's start and duration into counts at the first reel's rate, and
 * locate() maps a position in the track to a reel, a place in its file and the amount left of it.
 * Both kinds of track remember the next position and the reel whose decoder stands there, so
 * reading on needs a seek only when the reel changes or a failure has lost the place. allocate()
 * has to come before reading, as it gives the buffers their format. The decoders are borrowed and
 * must outlive the tracks.
 */
#include "builtin/input/dci_tracks.h"

#include <algorithm>
#include <cinttypes>
#include <utility>

#include "builtin/input/inner_decoders.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/detail/outcome.h"
#include "core/base/log_buffer.h"
#include "core/transcode/input_stream.h"
#include "core/value/geometry.h"

OvFramerate ReelStream::framerate() const {
  // A stereoscopic file stores the views of a picture one after another, so with two views 48
  // frames per second are 24 pictures.
  const OvFramerate own = decoder->getVideoParam(0, "framerate").asFramerate();
  return stereoscopic ? OvFramerate(own.rate().ratio() / views()) : own;
}

OvRatio ReelStream::rate() const {
  return type == OV_STREAM_VIDEO ? framerate().rate() : OvRatio(decoder->getAudioParam(0, "samplerate").asInt32());
}

MediaTime ReelStream::fileDuration() const {
  // Counts whole pictures: with two views, 101 frames are 50 pictures, and the odd frame is left
  // out.
  const int64_t length = type == OV_STREAM_VIDEO ? decoder->nrFrames(0) / views() : decoder->nrSamples(0);
  return MediaTime(length, rate(), OV_TIMESCALE);
}

DciTrack::DciTrack(std::vector<ReelStream> reels) : _reels(std::move(reels)) {
  const ReelStream& first = _reels.front();
  const OvRatio rate = first.rate();
  MediaTime total;
  for (const ReelStream& reel : _reels) {
    _spans.push_back({reel.start.position(rate), reel.duration.position(rate)});
    total = total + reel.duration;
  }
  // The sum is converted once, but the spans one by one, so the length can exceed their sum. Two
  // reels of 100.5 samples make spans of 100 and 100 but a length of 201.
  _length = total.position(rate);
  _params = firstStreamParams(*first.decoder, first.type);
  _params.set("duration", total.seconds());
  _params.set(first.type == OV_STREAM_VIDEO ? "vDuration" : "aDuration", total.seconds());
}

std::optional<DciTrack::Place> DciTrack::locate(int64_t position) const {
  for (int reel = 0; reel < std::ssize(_spans); ++reel) {
    const Span& span = _spans[reel];
    // With spans of 100 and 50 that start at 10 and 5, position 120 is 20 into reel 1: place 25 in
    // its file, with 30 left. Spans of zero are passed over.
    if (position < span.count) return Place{reel, span.first + position, span.count - position};
    position -= span.count;
  }
  return std::nullopt;
}

DciVideoTrack::DciVideoTrack(std::vector<ReelStream> reels)
    : DciTrack(std::move(reels)), _views(_reels.front().views()), _framerate(_reels.front().framerate()) {
  _params.set("frames", saturateTo<int>(length()));
  _params.set("framerate", _framerate);
  if (_reels.front().stereoscopic) _params.set("nrViews", _reels.front().views());
}

int DciVideoTrack::allocate() {
  TPtrList<OvFrame> views;
  for (OvFrame& view : _views) {
    if (const int status = initFrameFor(view, _params)) return status;
    views.append(&view);
  }
  OvFrame_linkViews(views);
  return OV_OK;
}

// Decodes the picture right away, so that frame() shows it, and marks it as prefetched. After
// seek(50) the next read() delivers picture 50 from the buffer, with _next already at 51. If
// decoding fails, _next stays at the picture, so read() tries it again.
int DciVideoTrack::seek(int64_t frame) {
  const std::optional<Place> place = locate(frame);
  if (!place) return OV_ERR_FAILED;
  _next = frame;
  // Cleared before read(), which would otherwise return at once and decode nothing.
  _prefetched = false;
  for (OvFrame& view : _views) view.frameNumber = OvFrame::OV_NO_FRAME_NUMBER;
  int status = _seekReel(*place);
  if (status == OV_OK) status = read();
  _prefetched = status == OV_OK;
  return status;
}

int DciVideoTrack::_seekReel(const Place& place) {
  const ReelStream& reel = _reels[place.reel];
  // Places count pictures and the decoder counts frames, so with two views picture 25 is frame 50.
  const int status = reel.decoder->seekToFrame(place.inFile * reel.views(), 0);
  _readyReel = status == OV_OK ? place.reel : kNoReel;
  return _failure(status, place);
}

// A file that ends early must not pass for the end of the composition while later reels wait.
int DciVideoTrack::_failure(int status, const Place& place) const {
  return status == OV_ERR_END_OF_STREAM && place.reel + 1 < std::ssize(_reels) ? OV_ERR_FAILED : status;
}

int DciVideoTrack::read() {
  if (std::exchange(_prefetched, false)) return OV_OK;
  const std::optional<Place> place = _next < length() ? locate(_next) : std::nullopt;
  if (!place) return OV_ERR_END_OF_STREAM;
  if (const int status = place->reel == _readyReel ? OV_OK : _seekReel(*place)) {
    ov_log()->error("Failed to switch video to reel %d", place->reel);
    return status;
  }
  if (const int status = _readViews(*place)) {
    _readyReel = kNoReel;  // It may stand between two views.
    return status;
  }
  for (OvFrame& view : _views) view.frameNumber = saturateTo<int>(_next);
  ++_next;
  return OV_OK;
}

int DciVideoTrack::_readViews(const Place& place) {
  const ReelStream& reel = _reels[place.reel];
  for (OvFrame& view : _views) {
    if (const int status = reel.decoder->readFrame(0)) {
      ov_log()->error("Failed to read frame %" PRId64 " in reel %d", place.inFile, place.reel);
      return _failure(status, place);
    }
    const OvFrame* decoded = reel.decoder->getFramePtr(0);
    if (!decoded) {
      ov_log()->error("Failed to get %sframe %" PRId64 " in reel %d", &view == frame() ? "" : "stereoscopic ",
                      place.inFile, place.reel);
      return OV_ERR_FAILED;
    }
    if (const int status = view.copy(*decoded)) return status;
    if (reel.stereoscopic) view.framerate = _framerate;
  }
  return OV_OK;
}

AnyVector DciVideoTrack::smartRenderSegments() const {
  AnyVector segments;
  for (const ReelStream& reel : _reels) {
    Any answer = Pair(OV_STREAM_VIDEO, 0);
    reel.decoder->getParam("srParams", answer);
    // Each reel gets a segment, even where its decoder gives no answer, so that the indexes still
    // match the reels.
    AnyDict& segment = segments.append(answer.isDict() ? answer.asDict() : AnyDict("decoder_name", "n/a"));
    if (!answer.isDict()) continue;
    segment.set("frame0", saturateTo<int>(reel.start.position(_framerate)));
    segment.set("nrFrames", saturateTo<int>(reel.duration.position(_framerate)));
  }
  return segments;
}

DciAudioTrack::DciAudioTrack(std::vector<ReelStream> reels) : DciTrack(std::move(reels)) {
  _params.set("samples", length());
}

int DciAudioTrack::allocate() {
  const OvIStream first(_reels.front().decoder, OV_STREAM_AUDIO, 0);
  return _pcm.init(first.samplerate(), first.channels(), first.bytesPerSample(), first.samplerate());
}

int DciAudioTrack::seek(int64_t sample) {
  if (sample >= length()) return OV_ERR_FAILED;
  _pcm.count = 0;
  _pcm.meta = _next = sample;
  _readyReel = kNoReel;
  const std::optional<Place> place = locate(sample);
  return place ? _seekReel(*place) : OV_OK;
}

// A place beyond the end of its file is no failure: it is silent, and no reel is ready.
int DciAudioTrack::_seekReel(const Place& place) {
  OvDecodePipe& decoder = *_reels[place.reel].decoder;
  // The returned status does not tell whether there is sound: past the end of the file it is OV_OK
  // too, and only _readyReel shows the difference.
  const int status = place.inFile < decoder.nrSamples(0) ? decoder.seekToSample(place.inFile, 0) : OV_ERR_END_OF_STREAM;
  _readyReel = status == OV_OK ? place.reel : kNoReel;
  return withoutEndOfStream(status);
}

int DciAudioTrack::read(int count) {
  _pcm.count = 0;
  if (_next >= length()) return OV_ERR_END_OF_STREAM;
  const int wanted = static_cast<int>(std::min<int64_t>(count, length() - _next));
  if (wanted > _pcm.capacity) _pcm.grow(wanted - _pcm.capacity);

  // A request can cross reels: with 100 samples left in one, 480 are made of these and 380 from
  // the next, if it has as many. Each round adds at least one sample or fails.
  while (_pcm.count < wanted) {
    // The reels' lengths are truncated one by one, so the last few samples may lie in none.
    const std::optional<Place> place = locate(_next + _pcm.count);
    const int missing = wanted - _pcm.count;
    const int status = place ? _appendFromReel(*place, static_cast<int>(std::min<int64_t>(missing, place->leftInReel)))
                             : _pcm.addSilence(missing);
    // Drops what this call has gathered so far. As _next has not moved, the next read starts at
    // the same sample, after a new seek.
    if (status != OV_OK) {
      _pcm.count = 0;
      _readyReel = kNoReel;
      return status;
    }
  }
  _pcm.meta = _next += _pcm.count;
  return _pcm.count;
}

int DciAudioTrack::_appendFromReel(const Place& place, int count) {
  if (const int status = place.reel == _readyReel ? OV_OK : _seekReel(place)) {
    ov_log()->error("Failed to switch audio to reel %d", place.reel);
    return status;
  }
  OvDecodePipe& decoder = *_reels[place.reel].decoder;
  const int64_t total = decoder.nrSamples(0);
  // Of 480 samples from place 900 in a file of 1000, 100 are read and 380 become silence, so that
  // later reels keep their place.
  const int inFile = _readyReel == kNoReel ? 0 : static_cast<int>(std::clamp<int64_t>(total - place.inFile, 0, count));

  int done = 0;
  while (done < inFile && decoder.readSamples(inFile - done, 0) > 0) {
    const int appended = appendSamples(_pcm, decoder.getAudioPtr(0), inFile - done);
    if (appended < 0) return appended;
    if (appended == 0) break;
    done += appended;
  }
  if (done < inFile) {
    ov_dbg()->error("Failed to read %d samples from sample %" PRId64 " in %s, which has %" PRId64 " samples", inFile,
                    place.inFile, decoder.getParam("filename").utf8().c_str(), total);
    _readyReel = kNoReel;  // The decoder has fallen behind.
  }
  return _pcm.addSilence(count - done);
}
