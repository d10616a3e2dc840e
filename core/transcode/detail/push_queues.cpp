/*
 * Copies pushed media into queues and out again, so that the host may reuse its own memory at
 * once. Frames circulate between the empty and the full side of a pool, while samples lie in one
 * byte vector whose used front is cut off later. PushFeed calls both under its mutex.
 */
#include "core/transcode/detail/push_queues.h"

#include <algorithm>
#include <cinttypes>

#include "core/base/dbg_log.h"
#include "core/base/status.h"

FrameBuffer::FrameBuffer(int poolSize, uint32_t fourcc, int width, int height)
    : _fourcc(fourcc), _width(width), _height(height) {
  _frames.init(poolSize);
}

int FrameBuffer::put(const OvFrame& frame) {
  if (!frame.hasShape(_fourcc, _width, _height)) return OV_ERR_INVALID_ARG;
  if (_frames.nrEmpty() == 0) {
    ov_dbg()->warning("[FrameBuffer] *** Growing buffer to %d frames", 2 * _frames.nrFull());
    // No empty frame is left, so adding as many as are full doubles the pool: 8 become 16.
    _frames.init(_frames.nrFull());
  }
  if (const int status = _frames.emptyBuffer()->copy(frame)) return status;
  // Only a complete copy is queued; after a failed one the frame stays on the empty side.
  _frames.moveToFull();
  return OV_OK;
}

int FrameBuffer::take(OvFrame& frame) {
  const int status = frame.copy(*_frames.fullBuffer());
  _frames.moveToEmpty();
  return status;
}

SampleBuffer::SampleBuffer(int capacity, int channels, int bytesPerSample)
    : _capacity(capacity), _channels(channels), _bytesPerSample(bytesPerSample) {}

int SampleBuffer::put(const OvPcm& pcm, int count) {
  count = std::min(count, pcm.count);
  if (count <= 0) return OV_OK;
  if (pcm.channels != _channels || pcm.bytesPerSample != _bytesPerSample) return OV_ERR_INVALID_ARG;
  _makeRoom(count);
  _bytes.insert(_bytes.end(), pcm.buffer, pcm.buffer + count * _sampleBytes());
  return OV_OK;
}

int SampleBuffer::take(unsigned char* buffer, int count) {
  count = static_cast<int>(std::min<int64_t>(count, available()));
  std::copy_n(_bytes.data() + _taken, count * _sampleBytes(), buffer);
  // Only the offset moves; the bytes are removed by _makeRoom at a later put.
  _taken += count * _sampleBytes();
  return count;
}

void SampleBuffer::_makeRoom(int count) {
  while (available() + count > _capacity) {
    // From 1000, a block of 5000 multiplies by 5000 / 1000 + 1 = 6, while one of 400 on top of 800
    // queued just doubles.
    _capacity *= count > 2 * _capacity ? count / _capacity + 1 : 2;
    ov_dbg()->warning("[SampleBuffer] *** Growing to %" PRId64 " samples", _capacity);
  }
  // Never moving more than has been taken keeps the cost of a sample constant, however long the queue.
  if (_taken < _bytes.size() - _taken) return;
  _bytes.erase(_bytes.begin(), _bytes.begin() + static_cast<ptrdiff_t>(_taken));
  _taken = 0;
}
