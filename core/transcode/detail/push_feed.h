#pragma once

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "core/transcode/detail/memory_input.h"
#include "core/transcode/detail/push_queues.h"

/// The hand-over between the threads that push media and the one that reads it. Streams are added before either starts.
class PushFeed final : public IAVFeed {
 public:
  // Both return the number of the new stream.
  int addVideoStream(int poolSize, uint32_t fourcc, int width, int height);
  int addAudioStream(int capacity, int channels, int bytesPerSample);
  /// The frames or samples that the first stream of that type takes; what comes after them is refused.
  void limitVideo(int64_t frames);
  void limitAudio(int64_t samples);

  // The host's side; see OvPushEncoder.

  int writeFrame(const OvFrame* frame, int stream);
  int writeSamples(const OvPcm* samples, int stream);
  bool needsVideo(int stream) const;
  bool needsAudio(int stream) const;
  /// Waits until the reader lacks input, or there is no reader.
  void waitUntilNeeded() const;
  /// Ends every stream; with `abort` the reader gets no further frame.
  void endAll(bool abort);
  void logTotals() const;

  // The reader's side.

  /// Whether a reader is at work. Its starter sets it, so that nobody can miss a short run.
  void setReading(bool reading);
  bool reading() const;
  bool aborted() const;
  int readSamples(unsigned char* buffer, int count, int stream) override;
  int readFrame(OvFrame& frame, int stream) override;

 private:
  template <class Buffer>
  struct Stream {
    template <class... Format>
    explicit Stream(Format... format) : buffer(format...) {}

    bool starved() const { return !closed() && buffer.available() < wanted; }

    /// How many more the stream takes, when it has a declared end.
    int64_t room() const { return limit ? std::max<int64_t>(*limit - accepted, 0) : INT64_MAX; }
    /// Whether nothing more will come: the host has ended the stream, or it has given all that was declared.
    bool closed() const { return ended || room() == 0; }

    Buffer buffer;
    int wanted = 0;  ///< What the reader is waiting for.
    bool ended = false;
    int64_t accepted = 0;
    std::optional<int64_t> limit;
  };

  template <class Buffer>
  void _waitFor(std::unique_lock<std::mutex>& lock, Stream<Buffer>& stream, int count);

  mutable std::mutex _mutex;
  mutable std::condition_variable _changed;
  std::deque<Stream<FrameBuffer>> _video;
  std::deque<Stream<SampleBuffer>> _audio;
  bool _reading = false;
  bool _aborted = false;
  int _framesIn = 0;
  int _framesOut = 0;
  int64_t _samplesIn = 0;
  int64_t _samplesOut = 0;
};
