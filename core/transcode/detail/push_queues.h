#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/media/frame_queue.h"
#include "core/media/pcm.h"

// The queues between a host that pushes media and the thread that encodes it. They grow rather than make the host wait,
// and take no lock.

/// Frames of one format, in a pool that doubles when it runs out.
class FrameBuffer {
 public:
  FrameBuffer(int poolSize, uint32_t fourcc, int width, int height);

  int64_t available() const { return _frames.nrFull(); }
  /// Queues a copy; OV_ERR_INVALID_ARG for a frame of another format or size.
  int put(const OvFrame& frame);
  /// Copies the oldest frame out and frees its place. There must be one.
  int take(OvFrame& frame);

 private:
  OvFrameQue _frames;
  uint32_t _fourcc;
  int _width;
  int _height;
};

/// Interleaved samples of one format.
class SampleBuffer {
 public:
  SampleBuffer(int capacity, int channels, int bytesPerSample);

  int64_t available() const { return static_cast<int64_t>((_bytes.size() - _taken) / _sampleBytes()); }
  /// Queues the first `count` samples of `pcm`; OV_ERR_INVALID_ARG for samples of another format.
  int put(const OvPcm& pcm, int count);
  /// Moves the oldest samples out, `count` at most, and returns how many.
  int take(unsigned char* buffer, int count);

 private:
  size_t _sampleBytes() const { return static_cast<size_t>(_channels) * _bytesPerSample; }
  void _makeRoom(int count);

  std::vector<unsigned char> _bytes;
  size_t _taken = 0;  ///< The bytes at the front that are no longer queued.
  int64_t _capacity;
  int _channels;
  int _bytesPerSample;
};
