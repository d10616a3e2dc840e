/*
 * Passes frames and samples from pushing threads to a reading thread through one queue per stream.
 * A reader that finds too little notes how much it wants and sleeps; that note is what makes a
 * stream starved, and so what the needs queries and waitUntilNeeded answer by. One mutex guards
 * the queues, flags and totals, and one condition variable serves both directions, so changes are
 * announced with notify_all. Adding streams takes no lock and must be finished before any thread
 * uses the feed.
 */
#include "core/transcode/detail/push_feed.h"

#include <algorithm>
#include <cinttypes>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/status.h"

namespace {

bool holds(const auto& streams, int number) { return number >= 0 && number < std::ssize(streams); }

// The caller must hold the mutex, since starved() reads the queue and the reader's wish.
bool anyStarved(const auto& streams) {
  return std::ranges::any_of(streams, [](const auto& stream) { return stream.starved(); });
}

// What comes after the end would never be read, and a host must not take it for encoded.
int refuseAfterEnd(const char* operation, int stream) {
  ov_dbg()->error("[PushEncoder] %s() - stream #%d has ended", operation, stream);
  return OV_ERR_STATE;
}

}  // namespace

int PushFeed::addVideoStream(int poolSize, uint32_t fourcc, int width, int height) {
  _video.emplace_back(poolSize, fourcc, width, height);
  return static_cast<int>(_video.size()) - 1;
}

int PushFeed::addAudioStream(int capacity, int channels, int bytesPerSample) {
  _audio.emplace_back(capacity, channels, bytesPerSample);
  return static_cast<int>(_audio.size()) - 1;
}

void PushFeed::limitVideo(int64_t frames) {
  const std::scoped_lock lock(_mutex);
  _video.front().limit = frames;
}

void PushFeed::limitAudio(int64_t samples) {
  const std::scoped_lock lock(_mutex);
  _audio.front().limit = samples;
}

// A null frame ends the stream and is answered with OV_ERR_END_OF_STREAM, where writeSamples
// answers OV_OK. Ending a stream twice does no harm, as only real frames are refused after the
// end.
int PushFeed::writeFrame(const OvFrame* frame, int stream) {
  if (!holds(_video, stream)) {
    ov_dbg()->error("[PushEncoder] writeFrame() - invalid stream #%d, not initialized", stream);
    OV_FAIL();
  }
  const std::scoped_lock lock(_mutex);
  if (frame && _video[stream].closed()) return refuseAfterEnd("writeFrame", stream);
  if (frame) {
    // A frame that the queue rejects is not counted, so it uses up nothing of the declared limit.
    if (const int status = _video[stream].buffer.put(*frame)) return status;
    ++_video[stream].accepted;
    ++_framesIn;
  } else {
    ov_dbg()->debug("[PushEncoder] EOF on video stream #%d", stream);
    _video[stream].ended = true;
  }
  _changed.notify_all();
  return frame ? OV_OK : OV_ERR_END_OF_STREAM;
}

int PushFeed::writeSamples(const OvPcm* samples, int stream) {
  OV_ASSERT(holds(_audio, stream));
  const std::scoped_lock lock(_mutex);
  auto& audio = _audio[stream];
  // An empty block still passes when the declared end has been reached, but not once the host has
  // ended the stream.
  if (samples && (audio.ended || (samples->count > 0 && audio.room() == 0))) {
    return refuseAfterEnd("writeSamples", stream);
  }
  if (samples) {
    // Of samples that reach past the end, those before it are kept.
    const int kept = static_cast<int>(std::min<int64_t>(samples->count, audio.room()));
    // With a limit of 1000 and 900 accepted, a block of 150 has 100 kept and the call still
    // returns OV_ERR_STATE.
    if (const int status = audio.buffer.put(*samples, kept)) return status;
    audio.accepted += kept;
    _samplesIn += kept;
    if (kept < samples->count) {
      // The kept samples have just closed the stream, so a waiting reader must be woken before
      // this early return too.
      _changed.notify_all();
      return refuseAfterEnd("writeSamples", stream);
    }
  } else {
    ov_dbg()->debug("[PushEncoder] EOF on audio stream #%d", stream);
    _audio[stream].ended = true;
  }
  _changed.notify_all();
  return OV_OK;
}

// True only while the reader sleeps for want of this stream's input; between reads nothing is
// wanted, so even an empty queue does not count.
bool PushFeed::needsVideo(int stream) const {
  OV_ASSERT(holds(_video, stream));
  const std::scoped_lock lock(_mutex);
  return _video[stream].starved();
}

bool PushFeed::needsAudio(int stream) const {
  OV_ASSERT(holds(_audio, stream));
  const std::scoped_lock lock(_mutex);
  return _audio[stream].starved();
}

void PushFeed::waitUntilNeeded() const {
  std::unique_lock lock(_mutex);
  _changed.wait(lock, [&] { return !_reading || anyStarved(_video) || anyStarved(_audio); });
}

// Ending the streams releases a sleeping reader. After an abort readFrame drops the frames still
// queued, while readSamples hands out what is left before it reports the end.
void PushFeed::endAll(bool abort) {
  const std::scoped_lock lock(_mutex);
  _aborted = abort;
  for (auto& stream : _video) stream.ended = true;
  for (auto& stream : _audio) stream.ended = true;
  _changed.notify_all();
}

void PushFeed::logTotals() const {
  const std::scoped_lock lock(_mutex);
  ov_dbg()->debug("[pushencoder] total in frames %d", _framesIn);
  ov_dbg()->debug("[pushencoder] total out frames %d", _framesOut);
  ov_dbg()->debug("[pushencoder] total in samples %" PRId64, _samplesIn);
  ov_dbg()->debug("[pushencoder] total out samples %" PRId64, _samplesOut);
}

void PushFeed::setReading(bool reading) {
  const std::scoped_lock lock(_mutex);
  _reading = reading;
  _changed.notify_all();
}

bool PushFeed::reading() const {
  const std::scoped_lock lock(_mutex);
  return _reading;
}

bool PushFeed::aborted() const {
  const std::scoped_lock lock(_mutex);
  return _aborted;
}

// Gives fewer than `count` samples only when the stream has closed: with 300 left of 1024 wanted
// it returns 300, and the next call reports the end.
int PushFeed::readSamples(unsigned char* buffer, int count, int stream) {
  OV_ASSERT(holds(_audio, stream), "[PushEncoder] Invalid audio stream nr.");
  std::unique_lock lock(_mutex);
  auto& audio = _audio[stream];
  _waitFor(lock, audio, count);
  if (audio.closed() && audio.buffer.available() == 0) {
    ov_dbg()->debug("[PushEncoder] readSamples, got EOF");
    return OV_ERR_END_OF_STREAM;
  }
  const int taken = audio.buffer.take(buffer, count);
  _samplesOut += taken;
  return taken;
}

int PushFeed::readFrame(OvFrame& frame, int stream) {
  if (!holds(_video, stream)) {
    ov_dbg()->error("[PushEncoder] readFrame() - invalid stream #%d", stream);
    OV_FAIL();
  }
  std::unique_lock lock(_mutex);
  auto& video = _video[stream];
  _waitFor(lock, video, 1);
  // The wait ends with a frame or with a closed stream, so an empty queue here can only mean the
  // end.
  if (_aborted || video.buffer.available() == 0) {
    ov_dbg()->debug("[PushEncoder] readFrame, got EOF");
    return OV_ERR_END_OF_STREAM;
  }
  ++_framesOut;
  return video.buffer.take(frame);
}

// Entered and left with the lock held; the wait releases it in between, which lets the host write.
template <class Buffer>
void PushFeed::_waitFor(std::unique_lock<std::mutex>& lock, Stream<Buffer>& stream, int count) {
  stream.wanted = count;
  // Wakes a host in waitUntilNeeded, whose condition has just become true through `wanted`.
  if (stream.starved()) _changed.notify_all();
  _changed.wait(lock, [&] { return !stream.starved(); });
  // Left set, this would show the stream as starved while the reader is busy with what it got.
  stream.wanted = 0;
}
