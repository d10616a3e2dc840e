/*
 * Drives a push encoder: callers write frames and samples, and a thread of its own passes them to
 * an encode pipe. The pipe and the streams have to be set before open, and start launches the
 * thread; data written between the two is queued. The pusher is closed before the pipe, which then
 * completes the output. Results are read from files, from the memory muxer's queue or from what
 * the test encoders recorded. The tests also cover where streams end, declared frame counts,
 * aborts, failures and refused input.
 */
#include "core/transcode/push_encoder.h"

#include <thread>

#include "core/base/fourcc.h"
#include "core/base/log_level.h"
#include "core/preset/profile.h"
#include "core/stream/auxinfo.h"
#include "core/stream/auxinfo_queue.h"
#include "tests/support/assertions.h"
#include "tests/support/frames.h"
#include "tests/support/job.h"
#include "tests/support/log_capture.h"
#include "tests/support/no_new_threads.h"
#include "tests/support/pcm.h"
#include "tests/support/riff.h"

namespace {

// One frame at 25 per second lasts 48000 / 25 = 1920 samples.
constexpr int kSamplesPerFrame = 1920;

class PushEncoder : public JobTest {
 protected:
  // The format alone does not name the pixel layout, so the FOURCC is added. Pushed frames are
  // checked against it.
  static AnyDict describe(const OvFrame& frame) {
    AnyDict params = formatOf(frame);
    params.set("FOURCC", frame.four_cc());
    return params;
  }

  /// Opens with a stream for each of `clip` and `sound` that the pipe has room for.
  int open(const AnyDict& audio = AnyDict()) {
    AnyDict audioParams = formatOf(sound);
    audioParams.update(audio);
    pusher.setEncoder(pipe.get());
    // Asking the pipe first lets the same helper serve jobs with only video or only sound.
    if (pipe->nrVideoStreams() > 0) pusher.addVideoStream(describe(clip[0]));
    if (pipe->nrAudioStreams() > 0) pusher.addAudioStream(audioParams);
    return pusher.open();
  }

  /// Opens another push encoder with a stream for each of `clip` and `sound`.
  int openBoth(OvPushEncoder& other) {
    other.setEncoder(pipe.get());
    other.addVideoStream(describe(clip[0]));
    other.addAudioStream(formatOf(sound));
    return other.open();
  }

  /// Opens with a video stream like `frame` that declares `frames`, without its rate when `rated` is false, and an
  /// audio stream of that format.
  int openDeclaring(int frames, const OvFrame& frame, const AnyDict& audio, bool rated = true) {
    AnyDict video = describe(frame);
    video.set("frames", frames);
    if (!rated) video.remove("framerate");
    pusher.setEncoder(pipe.get());
    // OV_OK is zero, so only a refusal returns here, and the caller sees the first one.
    if (const int status = pusher.addVideoStream(video)) return status;
    if (const int status = pusher.addAudioStream(audio)) return status;
    return pusher.open();
  }

  void pushClip() {
    for (const OvFrame& frame : clip) ASSERT_EQ(pusher.writeFrame(&frame), OV_OK);
  }

  void pushSound(int piece) {
    for (int first = 0; first < sound.count; first += piece) {
      // Each piece continues the ramp where the last one ended, so the pieces joined together
      // equal sound. With pieces of 777 the last has 552 samples.
      const OvPcm part = rampPcm(std::min(piece, sound.count - first), {}, first);
      ASSERT_EQ(pusher.writeSamples(&part), OV_OK);
    }
  }

  void finish() {
    // The pusher goes first because it still has queued data to hand to the pipe. Only after the
    // pipe is closed do the tests read the output.
    ASSERT_EQ(pusher.close(), OV_OK);
    ASSERT_EQ(pipe->close(), OV_OK);
  }

  const std::vector<OvFrame> clip = noiseClip(10, OV_FCC_I420, 64, 48, OvFramerate::f25p());
  // Ten frames of sound, so that clip and sound end together and neither is cut or padded.
  const OvPcm sound = rampPcm(10 * kSamplesPerFrame);
  OvPushEncoder pusher;
};

TEST_F(PushEncoder, AllThatTwoThreadsPushReachesTheFile) {
  useOutput(OV_PROFILE_AVI_RAW, "out.avi", {formatOf(clip[0])}, {formatOf(sound)});
  ASSERT_EQ(open({{"bufferLength", 1024}}), OV_OK);
  ASSERT_EQ(pusher.start(), OV_OK);
  // Sound comes from a second thread in pieces that do not line up with the frames, while this
  // thread pushes the video.
  std::thread audio([&] { pushSound(777); });
  pushClip();
  // All samples must be in before the null write below ends the sound.
  audio.join();
  // A null pointer ends a stream. For video the answer to that is OV_ERR_END_OF_STREAM, for audio
  // it is OV_OK.
  EXPECT_EQ(pusher.writeFrame(nullptr), OV_ERR_END_OF_STREAM);
  EXPECT_EQ(pusher.writeSamples(nullptr), OV_OK);
  finish();

  const AviFile avi = readAvi(dir / "out.avi");
  EXPECT_TRUE(avi.video->joined() == clipBytes(clip));
  EXPECT_TRUE(avi.audio->joined() == pcmBytes(sound));
}

TEST_F(PushEncoder, WhatIsQueuedBeforeTheStartIsConvertedIntoMemory) {
  // Two frames a second become 24, so each frame is encoded 12 times and ten frames give 120
  // units.
  const std::vector<OvFrame> slow = noiseClip(10, OV_FCC_I420, 64, 48, OvFramerate(2.0));
  AnyDict format = formatOf(slow[0]);
  format.set("framerate", OvFramerate::f24p());
  useOutput(OV_PROFILE_RAW, "unused.yuv", {format}, {});
  // The memory muxer keeps the units in the pipe's output queue, where they are read below.
  ASSERT_EQ(pipe->setMuxer("memmux"), OV_OK);
  pusher.setEncoder(pipe.get());
  pusher.addVideoStream(describe(slow[0]));
  // The pipe has a single video stream. A second description does not keep the pusher from
  // opening, and the units below all come from the first.
  pusher.addVideoStream(describe(blankFrame(OV_FCC_BGR4, 16, 16)));
  ASSERT_EQ(pusher.open(), OV_OK);

  const LogCapture log;
  // Nothing drains the queue before the start, so it has to grow twice to hold ten frames.
  for (const OvFrame& frame : slow) pusher.writeFrame(&frame);
  pusher.writeFrame(nullptr);
  EXPECT_THAT(log.lines(OV_LOG_WARNING), testing::ElementsAre("[FrameBuffer] *** Growing buffer to 8 frames",
                                                              "[FrameBuffer] *** Growing buffer to 16 frames"));
  ASSERT_EQ(pusher.start(), OV_OK);
  finish();

  size_t count = 0;
  for (OvAuQueuePoll* queue = pipe->outputQueue(); queue->hasData();) {
    const OvAuxinfoData unit = queue->popData();
    if (unit.infoId() != VIDEO_AU_CODE) continue;
    // Units 0 to 11 show frame 0, units 12 to 23 frame 1, and so on. A unit too many would make
    // at() throw.
    EXPECT_TRUE(std::string(unit.payload(), unit.payload() + unit.payloadSize()) == frameBytes(slow.at(count / 12)));
    ++count;
  }
  EXPECT_EQ(count, 120u);
}

TEST_F(PushEncoder, AudioAloneIsEncodedToItsLastSample) {
  AnyDict wider = formatOf(sound);
  wider.set("bitsPerSample", 24);
  useOutput(OV_PROFILE_AVI_RAW, "out.avi", {}, {wider});
  ASSERT_EQ(open(), OV_OK);
  pushSound(5000);
  ASSERT_EQ(pusher.start(), OV_OK);
  // No null write ended the sound, so close has to end it and encode what is still queued.
  finish();

  std::vector<int32_t> expected = samplesOf(sound);
  // Widening from 16 to 24 bits shifts a sample up by 8 bits, so 3 becomes 768.
  for (int32_t& value : expected) value *= 256;
  EXPECT_TRUE(readAvi(dir / "out.avi").audio->joined() == pcmBytes(pcmOf(expected, {.bytesPerSample = 3})));
}

TEST_F(PushEncoder, WithVideoTheSoundEndsWhereTheVideoEnds) {
  // Ten frames at 30000/1001 last 10 * 48000 * 1001 / 30000 = 16016 samples.
  const std::vector<OvFrame> ntsc = noiseClip(10, OV_FCC_I420, 16, 16, OvFramerate::f29p());
  const OvPcm more = rampPcm(20000);
  // The first length runs past the video and is cut to 16016 samples. The second is 4800 short and
  // is filled up with silence.
  for (const int pushed : {20000, 16016 - 4800}) {
    SCOPED_TRACE(pushed);
    OvPushEncoder other;
    useOutput(OV_PROFILE_RAW, "out.x", {formatOf(ntsc[0])}, {formatOf(more)});
    other.setEncoder(pipe.get());
    other.addVideoStream(describe(ntsc[0]));
    other.addAudioStream(formatOf(more));
    ASSERT_EQ(other.open(), OV_OK);
    ASSERT_EQ(other.start(), OV_OK);
    for (const OvFrame& frame : ntsc) ASSERT_EQ(other.writeFrame(&frame), OV_OK);
    const OvPcm part = rampPcm(pushed);
    ASSERT_EQ(other.writeSamples(&part), OV_OK);
    other.writeFrame(nullptr);
    other.writeSamples(nullptr);
    ASSERT_EQ(other.close(), OV_OK);
    ASSERT_EQ(pipe->close(), OV_OK);

    std::string expected = pcmBytes(more).substr(0, std::min(pushed, 16016) * 4);
    // A sample of two 16-bit channels takes 4 bytes. resize appends zero bytes, which are silence,
    // so 11216 samples grow to 16016.
    expected.resize(16016 * 4);
    // This profile writes a file for each stream, here out.raw and out.wav beside the name out.x.
    EXPECT_TRUE(readFile(dir / "out.raw") == clipBytes(ntsc));
    const std::string written = readWav(dir / "out.wav").samples;
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
  }
}

TEST_F(PushEncoder, TakesNoMoreThanTheFramesItWasToldOf) {
  AnyDict negative = describe(clip[0]);
  negative.set("frames", -3);
  const LogCapture log;
  // The refused stream is not kept, so the same pusher can be given valid ones below.
  EXPECT_EQ(pusher.addVideoStream(negative), OV_ERR_INVALID_VALUE);
  EXPECT_TRUE(log.contains("[PushEncoder] addVideoStream - invalid # of frames (-3)", OV_LOG_ERROR));

  // Five frames at 25 per second take 9600 samples; the write of 777 that reaches past them keeps 276.
  useOutput(OV_PROFILE_AVI_RAW, "out.avi", {formatOf(clip[0])}, {formatOf(sound)});
  ASSERT_EQ(openDeclaring(5, clip[0], formatOf(sound)), OV_OK);
  ASSERT_EQ(pusher.start(), OV_OK);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(pusher.writeFrame(&clip[i]), i < 5 ? OV_OK : OV_ERR_STATE) << i;
  for (int first = 0; first < sound.count; first += 777) {
    const OvPcm part = rampPcm(std::min(777, sound.count - first), {}, first);
    // Twelve writes reach 9324 samples. The thirteenth returns OV_ERR_STATE although its first 276
    // samples are kept, so this status does not mean that nothing was taken.
    EXPECT_EQ(pusher.writeSamples(&part), first + 777 <= 9600 ? OV_OK : OV_ERR_STATE) << first;
  }
  finish();

  const AviFile avi = readAvi(dir / "out.avi");
  EXPECT_TRUE(avi.video->joined() == clipBytes({clip.begin(), clip.begin() + 5}));
  EXPECT_TRUE(avi.audio->joined() == pcmBytes(sound).substr(0, 9600 * 4));
}

TEST_F(PushEncoder, DeclaredFramesWithoutARateTakeTheSoundOfTheDefaultRate) {
  // Five frames at the default of 24 a second take 10000 samples.
  const std::vector<OvFrame> film = noiseClip(5, OV_FCC_I420, 64, 48, OvFramerate(24.0));
  useOutput(OV_PROFILE_AVI_RAW, "out.avi", {formatOf(film[0])}, {formatOf(sound)});
  ASSERT_EQ(openDeclaring(5, film[0], formatOf(sound), false), OV_OK);
  ASSERT_EQ(pusher.start(), OV_OK);
  for (const OvFrame& frame : film) ASSERT_EQ(pusher.writeFrame(&frame), OV_OK);
  const OvPcm part = rampPcm(10001);
  // One sample more than fits: the write reports OV_ERR_STATE, yet 10000 samples reach the file.
  EXPECT_EQ(pusher.writeSamples(&part), OV_ERR_STATE);
  finish();
  EXPECT_TRUE(readAvi(dir / "out.avi").audio->joined() == pcmBytes(part).substr(0, 10000 * 4));
}

TEST_F(PushEncoder, EndsByItselfWithTheDeclaredFramesAndTheirSound) {
  // Resampled, the sound asks for more than five frames of its input before it has all of theirs.
  const OvPcm slower = rampPcm(10000, {.sampleRate = 44100});
  useOutput(OV_PROFILE_AVI_RAW, "out.avi", {formatOf(clip[0])}, {formatOf(sound)});
  ASSERT_EQ(openDeclaring(5, clip[0], formatOf(slower)), OV_OK);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(pusher.writeFrame(&clip[i]), OV_OK);
  // Five frames last 0.2 seconds, or 8820 samples at 44100, so 10000 are too many.
  EXPECT_EQ(pusher.writeSamples(&slower), OV_ERR_STATE);
  ASSERT_EQ(pusher.start(), OV_OK);

  // Nothing more is taken, so nothing more is asked for.
  pusher.process();
  EXPECT_FALSE(pusher.needsAudio(0));
  EXPECT_FALSE(pusher.needsVideo(0));
  finish();
  // After resampling to 48000 the same 0.2 seconds are 9600 samples. No null write was needed,
  // because the declared count ends both streams.
  EXPECT_EQ(readAvi(dir / "out.avi").audio->joined().size(), 9600u * 4);
}

TEST_F(PushEncoder, SaysWhichStreamItIsWaitingFor) {
  useTestOutput();
  ASSERT_EQ(open(), OV_OK);
  pusher.start();
  EXPECT_ASSERTION(pusher.start(), "Thread already running!");
  const auto needs = [&] {
    pusher.process();
    // Had both streams been wanted, the text would be "videoaudio", so each check below also shows
    // that the other stream is not waited for.
    return std::string(pusher.needsVideo() ? "video" : "") + (pusher.needsAudio() ? "audio" : "");
  };
  EXPECT_EQ(needs(), "video");
  pusher.writeFrame(&clip[0]);
  EXPECT_EQ(needs(), "audio");
  const OvPcm half = rampPcm(kSamplesPerFrame / 2);
  pusher.writeSamples(&half);
  // Half a frame's worth of samples is not enough. The next video frame is asked for only once all
  // 1920 are there.
  EXPECT_EQ(needs(), "audio");
  pusher.writeSamples(&half);
  EXPECT_EQ(needs(), "video");
}

TEST_F(PushEncoder, AnAbortDropsWhatIsQueuedAndIsNoFailure) {
  useTestOutput();
  ASSERT_EQ(open(), OV_OK);
  pushClip();
  pusher.start();
  // With no sound pushed, the thread encodes one frame and then waits for audio, which leaves nine
  // frames in the queue for the abort to drop.
  pusher.process();
  EXPECT_EQ(pusher.close(true), OV_OK);
  EXPECT_EQ(control().frames(kVideoEncoder).size(), 1u);
}

TEST_F(PushEncoder, CanBeAbortedOrDestroyedAtAnyMoment) {
  // Twenty rounds push from 0 to 9 frames, and every third round goes without sound, so the thread
  // is stopped in many different states.
  for (size_t round = 0; round < 2 * clip.size(); ++round) {
    useTestOutput();
    OvPushEncoder brief;
    ASSERT_EQ(openBoth(brief), OV_OK);
    ASSERT_EQ(brief.start(), OV_OK);
    for (size_t i = 0; i < round / 2; ++i) brief.writeFrame(&clip[i]);
    if (round % 3 != 0) brief.writeSamples(&sound);
    // In odd rounds the pusher is destroyed while its thread may still be running. Even rounds
    // abort it first, after which process must return and not wait.
    if (round % 2 != 0) continue;
    EXPECT_EQ(brief.close(true), OV_OK) << round;
    EXPECT_EQ(brief.process(), OV_OK);
  }
}

TEST_F(PushEncoder, AFailureOnTheThreadIsTheResultOfClose) {
  const struct {
    std::function<void()> provoke;
    int result;
  } cases[] = {
      {[] { control().fail(kAudioEncoder + ".writePcm", OV_ERR_FILE_WRITE, 3); }, OV_ERR_FILE_WRITE},
      {[] { control().raise(kVideoEncoder + ".writeFrame", 2); }, OV_ERR_FAILED},
  };
  // The first failure has a status, which close returns unchanged. The raised one comes back as
  // OV_ERR_FAILED.
  for (const auto& [provoke, result] : cases) {
    useTestOutput();
    provoke();
    OvPushEncoder failing;
    ASSERT_EQ(openBoth(failing), OV_OK);
    for (const OvFrame& frame : clip) failing.writeFrame(&frame);
    // The results of these writes are not checked, since only close is expected to report the
    // failure.
    failing.writeSamples(&sound);
    failing.start();
    failing.process();
    EXPECT_EQ(failing.close(), result);
    // Left in place, this rule could fail the next case through the audio encoder before the video
    // encoder raises its own error.
    control().clearRule(kAudioEncoder + ".writePcm");
  }
}

TEST_F(PushEncoder, AFailedOpenOrStartCanBeTriedAgain) {
  // The stream is added once and survives every failed attempt below, so each retry needs only the
  // encoder put right.
  pusher.addVideoStream(describe(clip[0]));
  EXPECT_EQ(pusher.open(), OV_ERR_STATE);
  useTestOutput({}, {});
  pusher.setEncoder(pipe.get());
  EXPECT_EQ(pusher.open(), OV_ERR_INVALID_ARG);
  useTestOutput({AnyDict()}, {});
  pusher.setEncoder(pipe.get());
  control().fail(kVideoEncoder + ".open", OV_ERR_UNSUPPORTED);
  EXPECT_EQ(pusher.open(), OV_ERR_UNSUPPORTED);
  control().clearRule(kVideoEncoder + ".open");
  ASSERT_EQ(pusher.open(), OV_OK);
  {
    // While this object lives no thread can be created. The pusher must stay open after the failed
    // start, so that the next one works.
    const NoNewThreads noThreads;
    EXPECT_EQ(pusher.start(), OV_ERR_FAILED);
  }
  ASSERT_EQ(pusher.start(), OV_OK);
  pushClip();
  finish();
  // All ten frames arrive once, so the failed attempts left nothing behind in the queue.
  EXPECT_TRUE(clipBytes(control().frames(kVideoEncoder)) == clipBytes(clip));
}

TEST_F(PushEncoder, RefusesUnusableStreamsAndForeignData) {
  const struct {
    AnyDict change;
    const char* message;
  } cases[] = {
      {{{"channels", 0}}, "invalid # of channels (0)"},
      {{{"bitsPerSample", 12}, {"bytesPerSample", 2}}, "invalid bitsPerSample (12)"},
      {{{"bitsPerSample", 12}, {"bytesPerSample", 0}}, "invalid bitsPerSample (12)"},
      {{{"samplerate", 96001}}, "invalid samplerate (96001)"},
      {{{"samplerate", -1}}, "invalid samplerate (-1)"},
  };
  const LogCapture log;
  for (const auto& [change, message] : cases) {
    AnyDict params = formatOf(sound);
    // Each case changes an otherwise valid format, so the refusal can come only from the changed
    // values.
    params.update(change);
    EXPECT_EQ(pusher.addAudioStream(params), OV_ERR_FAILED);
    EXPECT_TRUE(log.contains(message, OV_LOG_ERROR)) << message;
  }
  // None of the refused descriptions added a stream, so there is nothing to write to, and that is
  // an assertion and not a status.
  EXPECT_ASSERTION(pusher.writeSamples(&sound));

  pusher.addAudioStream(formatOf(sound));
  pusher.addVideoStream(describe(clip[0]));
  const OvPcm mono = rampPcm(10, {.channels = 1});
  EXPECT_EQ(pusher.writeSamples(&mono), OV_ERR_INVALID_ARG);
  // The frames differ from the described stream in pixel format, in height, and by being empty.
  // The check needs neither an encoder nor an open pusher.
  for (const OvFrame& frame : {blankFrame(OV_FCC_YV12, 64, 48), blankFrame(OV_FCC_I420, 64, 32), OvFrame()}) {
    EXPECT_EQ(pusher.writeFrame(&frame), OV_ERR_INVALID_ARG);
  }
}

TEST_F(PushEncoder, RefusesWhatComesAfterTheEndOfAStreamOrAfterTheClose) {
  useTestOutput();
  ASSERT_EQ(open(), OV_OK);
  ASSERT_EQ(pusher.start(), OV_OK);
  ASSERT_EQ(pusher.writeFrame(&clip[0]), OV_OK);
  EXPECT_EQ(pusher.writeFrame(nullptr), OV_ERR_END_OF_STREAM);
  EXPECT_EQ(pusher.writeFrame(&clip[1]), OV_ERR_STATE);
  // Ending a stream twice gives the same answer as the first time, while a real frame after the
  // end is a state error.
  EXPECT_EQ(pusher.writeFrame(nullptr), OV_ERR_END_OF_STREAM);
  // The streams end separately, so sound is still taken after the video has ended.
  ASSERT_EQ(pusher.writeSamples(&sound), OV_OK);
  EXPECT_EQ(pusher.writeSamples(nullptr), OV_OK);
  EXPECT_EQ(pusher.writeSamples(&sound), OV_ERR_STATE);
  finish();
  EXPECT_EQ(control().frames(kVideoEncoder).size(), 1u);

  useTestOutput();
  OvPushEncoder closed;
  ASSERT_EQ(openBoth(closed), OV_OK);
  // Closing without a start succeeds, and from then on both kinds of write are refused.
  ASSERT_EQ(closed.close(), OV_OK);
  EXPECT_EQ(closed.writeFrame(&clip[0]), OV_ERR_STATE);
  EXPECT_EQ(closed.writeSamples(&sound), OV_ERR_STATE);
}

}  // namespace
