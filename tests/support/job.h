#pragma once

// For tests of whole jobs. Every run begins with a pause of a quarter of a second, so give a long table of runs a
// process each with TEST_P.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/log_level.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/plugin_names.h"
#include "core/preset/profile.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/transcoder.h"
#include "tests/support/engine.h"
#include "tests/support/pcm.h"

/// Records its callbacks, and lets a test act inside them.
class RecordingTranscoder : public OvTranscoder {
 public:
  using OvTranscoder::OvTranscoder;
  ~RecordingTranscoder() override { stop(); }

  /// "muxClose", "postprocess", "paused", "resumed" and "done <code>", in order.
  std::vector<std::string> events() const;
  std::vector<double> progress() const;
  /// Waits for a run's callback to record the event.
  void waitFor(const std::string& event) const;
  void clearRecords();

  /// Runs in every callback, after it is recorded, with its event or with "progress" or "process". The result is the
  /// callback's. Set it while no run is going.
  std::function<int(const std::string& event)> hook;

  int cbDone(int code) override { return _record("done " + std::to_string(code)); }
  int cbProgress(double progress) override;
  int cbPaused(bool paused) override { return _record(paused ? "paused" : "resumed"); }
  int cbProcess() override { return hook ? hook("process") : 0; }
  int cbPostprocess(const Any&) override { return _record("postprocess"); }
  int cbMuxClose(OvMuxer*) override { return _record("muxClose"); }

 private:
  int _record(const std::string& event);

  mutable std::mutex _mutex;
  mutable std::condition_variable _recorded;
  std::vector<std::string> _events;
  std::vector<double> _progress;
};

/// Inputs, one encode pipe and a transcoder, destroyed in the right order. The helpers throw when they fail.
///
///     useOutput(OV_PROFILE_AVI_RAW, "out.avi", {formatOf(frames[0])}, {formatOf(pcm)});
///     linkStreams(rawInput(frames));
///     linkStreams(wavInput(pcm));
///     EXPECT_EQ(transcoder.transcode(true), OV_OK);
class JobTest : public EngineTest {
 protected:
  // The presets know codecs by name, so those of the test plug-in take part under these, which their events carry.
  static inline const std::string kVideoEncoder = OV_PLUGIN_H264_ENCODER;
  static inline const std::string kAudioEncoder = OV_PLUGIN_MPEG_AUDIO_ENCODER;
  static inline const std::string kMuxer = OV_PLUGIN_TS_MUXER;

  explicit JobTest(const AnyDict& config = AnyDict());

  // Inputs: open, and kept until the end of the test.

  OvDecodePipe* keepInput(CodecPtr<OvDecodePipe> decoder);
  /// "testdec" with one video and one audio stream, whose defaults (ten frames of 64x48 at 25 a second, and as much
  /// stereo at 48 kHz) these entries replace.
  OvDecodePipe* testInput(const AnyDict& video = AnyDict(), const AnyDict& audio = AnyDict());
  /// Writes the frames into `dir`, and opens them with "rawdec" at the first one's rate.
  OvDecodePipe* rawInput(const std::vector<OvFrame>& frames, const std::string& name = "in.yuv");
  /// Writes the samples into `dir`, and opens them through the decoder factory.
  OvDecodePipe* wavInput(const OvPcm& pcm, const std::string& name = "in.wav");

  // Outputs. Each replaces `pipe` and gives it to the transcoder; each dictionary makes a stream with those parameters.

  /// A built-in preset, writing into `dir`.
  void useOutput(int profile, const std::string& name, const std::vector<AnyDict>& video,
                 const std::vector<AnyDict>& audio);
  /// The test plug-in's encoders and muxer, writing "out.tst". Their defaults fit those of `testInput`.
  void useTestOutput(const std::vector<AnyDict>& video = {AnyDict()}, const std::vector<AnyDict>& audio = {AnyDict()});

  /// Links each video and audio stream of the decoder to the next free stream of its type, as far as there are any.
  void linkStreams(OvDecodePipe* decoder, const ProcessParams& params = ProcessParams());

  std::vector<CodecPtr<OvDecodePipe>> inputs;
  CodecPtr<OvEncodePipe> pipe;
  RecordingTranscoder transcoder;

 private:
  void _addStreams(int type, const Any& codec, const std::vector<AnyDict>& streams);
};

/// The parameters with which the raw encoders take such media unchanged.
AnyDict formatOf(const OvFrame& frame);
AnyDict formatOf(const OvPcm& pcm);

/// Frames of noise, each different.
std::vector<OvFrame> noiseClip(int count, uint32_t fourcc, int width, int height, const OvFramerate& rate);
/// The frames as a raw file holds them.
std::string clipBytes(const std::vector<OvFrame>& frames);

/// Settings with just these in- and out-points, in seconds.
ProcessParams between(double in, double out);
/// Settings with just this custom filter, switched on.
ProcessParams withFilter(const char* name, const AnyDict& state = AnyDict());

/// The texts in the message buffer that have that level.
std::vector<std::string> userMessages(int level);
