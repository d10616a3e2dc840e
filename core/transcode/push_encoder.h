#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/transcode/process_params.h"
#include "core/value/any_dict.h"

class OvEncodePipe;
class OvFrame;
class OvPcm;
class PushEncoder_p;

/// Encodes frames and samples that the host makes itself, converted and filtered as in a transcode.
///
/// Call `setEncoder`, add the streams, `open`, `start`, write, and `close`; then close the encode pipe. An object
/// serves one run. Only the first video and the first audio stream are encoded, and with video the audio ends where
/// the video does.
///
/// The writes, `process`, `needsVideo` and `needsAudio` may come from any thread, and a write never waits for the
/// encoder: the queues grow instead. A call in the wrong order or with a wrong stream number is a broken precondition.
class OV_API OvPushEncoder {
 public:
  OvPushEncoder();
  OvPushEncoder(const OvPushEncoder&) = delete;
  OvPushEncoder& operator=(const OvPushEncoder&) = delete;
  /// Aborts a run that is still going.
  virtual ~OvPushEncoder();

  /// The pipe stays the host's, and must outlive the run.
  int setEncoder(OvEncodePipe* pipe);
  OvEncodePipe* encodePipe() const;

  /// `params`: "FOURCC", "width", "height", "framerate" and, optionally, "frameAspect", "frames" (how many there will
  /// be) and "bufferLength" (how many to queue before growing). Of `process` the filters count. A negative "frames"
  /// gives OV_ERR_INVALID_VALUE, and the stream is not added.
  int addVideoStream(const AnyDict& params, const ProcessParams* process = nullptr);
  /// `params`: "samplerate", "channels", "bitsPerSample" or "bytesPerSample" and, optionally, "bufferLength" in
  /// samples; OV_ERR_FAILED when they are unusable. Of `process` the filters and the channel map count.
  int addAudioStream(const AnyDict& params, const ProcessParams* process = nullptr);

  /// Opens the encode pipe too. OV_ERR_STATE without one, OV_ERR_INVALID_ARG when it lacks a stream to feed.
  int open();
  /// Starts the thread that encodes.
  int start();

  /// Queues a copy of the frame, which carries the stream's frame rate. Null ends the stream and gives
  /// OV_ERR_END_OF_STREAM; a frame of another format or size gives OV_ERR_INVALID_ARG, and one after the stream's end,
  /// after the "frames" that it declared or after `close` OV_ERR_STATE.
  int writeFrame(const OvFrame* frame, int stream = 0);
  /// Queues a copy of the samples. Null ends the stream; other channels or another width give OV_ERR_INVALID_ARG, and
  /// samples after the stream's end or after `close` OV_ERR_STATE. With declared "frames" of video the sound ends with
  /// them: of samples that reach past that end, those before it are queued, and OV_ERR_STATE is returned.
  int writeSamples(const OvPcm* samples, int stream = 0);

  /// Waits until the encoder needs more input or has ended.
  int process();
  /// Whether the encoder is waiting for that stream.
  bool needsVideo(int stream = 0) const;
  bool needsAudio(int stream = 0) const;
  /// Always false: the end of a run is that of `close`.
  bool finished() const { return false; }

  /// Ends all streams and waits until what is queued has been encoded or, with `abort`, dropped. Returns the first
  /// failure of the run. The encode pipe stays open.
  int close(bool abort = false);

 private:
  const std::unique_ptr<PushEncoder_p> _p;
};
