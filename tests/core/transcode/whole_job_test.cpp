// Files in, files out, with the built-in modules alone.

#include <filesystem>

#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "tests/plugin/signal.h"
#include "tests/support/frames.h"
#include "tests/support/job.h"
#include "tests/support/pipes.h"
#include "tests/support/riff.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Runs complete jobs and compares the files or recorded encoder input with the source data. The
// shared clip is ten frames at 25 per second and the sound 19200 samples of two 16-bit channels at
// 48 kHz. Both therefore last 0.4 s, with 1920 samples or 7680 bytes of sound to a frame, and
// neither stream has to be cut or filled unless a test asks for it.
class WholeJob : public JobTest {
 protected:
  // A failed ASSERT leaves only this method, so the calling test still goes on to its own checks.
  // The records are cleared at the end because the event list must hold exactly these two entries
  // at the next call.
  void run() {
    ASSERT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();
    EXPECT_THAT(transcoder.events(), ElementsAre("muxClose", "done 0"));
    transcoder.clearRecords();
  }

  const std::vector<OvFrame> clip = noiseClip(10, OV_FCC_I420, 64, 48, OvFramerate::f25p());
  const OvPcm sound = noisePcm(19200);
};

TEST_F(WholeJob, RawFilesComeOutAsTheyWentInAndAgainOnASecondRun) {
  useOutput(OV_PROFILE_RAW, "out.x", {formatOf(clip[0])}, {formatOf(sound)});
  linkStreams(rawInput(clip));
  linkStreams(wavInput(sound));
  // The second round links nothing anew: the same pipes must start again from their beginning and
  // the outputs must replace those of the first round.
  for (int round = 0; round < 2; ++round) {
    run();
    EXPECT_TRUE(readFile(dir / "out.raw") == clipBytes(clip));
    EXPECT_TRUE(readWav(dir / "out.wav").samples == pcmBytes(sound));
    // The full listing also proves that no temporary or log file stays behind. The name out.x
    // serves only as a stem here, as each raw stream gets an extension of its own.
    EXPECT_THAT(dir.names(), ElementsAre("in.wav", "in.yuv", "out.raw", "out.wav"));
  }
}

TEST_F(WholeJob, InAndOutPointsCutBothStreamsOfAnAvi) {
  useOutput(OV_PROFILE_AVI_RAW, "out.avi", {formatOf(clip[0])}, {formatOf(sound)});
  // At 25 frames per second 0.08 s is the start of frame 2 and 0.28 s that of frame 7. The
  // out-point is exclusive, so frames 2 to 6 remain, five in all.
  linkStreams(rawInput(clip), between(0.08, 0.28));
  linkStreams(wavInput(sound), between(0.08, 0.28));
  run();
  const AviFile avi = readAvi(dir / "out.avi");
  EXPECT_EQ(avi.video->chunks.size(), 5u);
  EXPECT_TRUE(avi.video->joined() == clipBytes({clip.begin() + 2, clip.begin() + 7}));
  // Two frames of sound are skipped, 2 * 1920 * 4 = 15360 bytes, and five are kept, 38400 bytes.
  EXPECT_TRUE(avi.audio->joined() == pcmBytes(sound).substr(2 * 1920 * 4, 5 * 1920 * 4));
}

// No decoder can seek there, and one would assert or give an empty stream that no reader takes.
TEST_F(WholeJob, AnInPointOutsideTheInputFailsTheJobBeforeAnyFileIsWritten) {
  const AnyDict threeSeconds{{"framerate", 25.0}, {"width", 64}, {"height", 48}, {"duration", 3.0}};
  // This input declares 3 seconds for both streams and the WAV below holds 96000 / 48000 = 2
  // seconds, so the two lengths in the messages tell which input was checked. Both pipes serve
  // several cases, so a refused job must leave them fit for the next link.
  OvDecodePipe* signal = keepInput(opened<OvDecodePipe>(
      "testgen",
      {{"streams", AnyDict("vids", AnyVector(Any(threeSeconds)), "auds", AnyVector(Any(AnyDict("duration", 3.0))))}}));
  const OvPcm twoSeconds = noisePcm(96000);
  OvDecodePipe* wav = wavInput(twoSeconds);
  // An in-point is valid from 0 up to, but not including, the length: 2 of 2.000000 seconds is
  // refused just as 5 is, since no sample starts there.
  const struct {
    bool video;
    double in, out;
    const char* message;
  } cases[] = {
      {true, 5, 6,
       "The in-point 5.000000 of input video #0 lies past the end of the input, which lasts 3.000000 seconds"},
      {true, -1, 1, "The in-point -1.000000 of input video #0 lies before the start of the input"},
      {false, 5, 6,
       "The in-point 5.000000 of input audio #0 lies past the end of the input, which lasts 2.000000 seconds"},
      {false, 2, 3,
       "The in-point 2.000000 of input audio #0 lies past the end of the input, which lasts 2.000000 seconds"},
      {false, -0.5, 1, "The in-point -0.500000 of input audio #0 lies before the start of the input"},
  };
  for (const auto& [video, in, out, message] : cases) {
    SCOPED_TRACE(message);
    if (video) {
      useOutput(OV_PROFILE_AVI_RAW, "out.avi", {{{"width", 64}, {"height", 48}}}, {AnyDict()});
      linkStreams(signal, between(in, out));
    } else {
      useOutput(OV_PROFILE_RAW, "out.x", {}, {formatOf(twoSeconds)});
      linkStreams(wav, between(in, out));
    }
    EXPECT_EQ(transcoder.transcode(true), OV_ERR_INVALID_VALUE);
    EXPECT_STREQ(transcoder.errorDesc(), message);
    // Only the input is in the directory, so the points were checked before an output was created.
    EXPECT_THAT(dir.names(), ElementsAre("in.wav"));
  }
  useOutput(OV_PROFILE_RAW, "out.x", {}, {formatOf(twoSeconds)});
  // An out-point past the end is no error, unlike such an in-point. 1.99 s is sample 95520, so the
  // last 480 samples come out.
  linkStreams(wav, between(1.99, 3));
  run();
  EXPECT_TRUE(readWav(dir / "out.wav").samples == pcmBytes(twoSeconds).substr(95520 * 4));
}

TEST_F(WholeJob, InAndOutPointsThatNameNoOnePartFailTheJobBeforeAnyFileIsWritten) {
  OvDecodePipe* wav = wavInput(noisePcm(96000));
  // The helper gives one part, at index 0. The points are edited in a copy, which has to be set
  // back into the parameters before the second part, at index 1, counts.
  ProcessParams twoParts = between(0.5, 0.7);
  InOutPoints points = *twoParts.inOutPoints();
  points.setInPoint(1, MediaTime(1.25, OV_TIMESCALE));
  points.setOutPoint(1, MediaTime(1.5, OV_TIMESCALE));
  twoParts.setInOutPoints(points);
  // Every time here lies within the 2 seconds of input, so that the range check cannot be what
  // refuses the job: the first case fails for its number of parts, the second for the order of its
  // points.
  const struct {
    ProcessParams params;
    const char* message;
  } cases[] = {
      {twoParts,
       "The in- and out-points of input audio #0 name 2 parts (0.500000 to 0.700000, 1.250000 to 1.500000); a job "
       "takes one part of an input, and a batch list joins parts"},
      {between(1.5, 0.5), "The out-point 0.500000 of input audio #0 lies before its in-point 1.500000"},
  };
  for (const auto& [params, message] : cases) {
    SCOPED_TRACE(message);
    useOutput(OV_PROFILE_RAW, "out.x", {}, {AnyDict()});
    linkStreams(wav, params);
    EXPECT_EQ(transcoder.transcode(true), OV_ERR_INVALID_VALUE);
    EXPECT_STREQ(transcoder.errorDesc(), message);
    EXPECT_THAT(dir.names(), ElementsAre("in.wav"));
  }
}

TEST_F(WholeJob, SoundCutWithinAFrameStaysWithItsPicture) {
  // At 25 frames per second 0.11 s lies within frame 2 and 0.33 s within frame 8: the video gives frames 2 to 7, and
  // their sound is that of 0.08 s to 0.32 s.
  std::vector<OvFrame> marked;
  // Frame 5 alone is bright, with a luma of 235 against 16, so that its place in the output shows
  // how many frames were cut before it.
  for (int i = 0; i < 10; ++i) {
    marked.push_back(flatFrame(OV_FCC_I420, 64, 48, {i == 5 ? 235 : 16, 128, 128}));
    marked.back().framerate = OvFramerate::f25p();
  }
  std::vector<int32_t> clicks(2 * 19200);
  // The click sits in both channels of sample 5 * 1920 = 9600, the first one that belongs to frame
  // 5. The values are interleaved, hence the factor 2.
  clicks[2 * 5 * 1920] = clicks[2 * 5 * 1920 + 1] = 30000;
  const OvPcm sound = pcmOf(clicks);
  // One input can seek both of its streams together, while two inputs are cut separately. Sound
  // and picture must agree in either case.
  const struct {
    const char* inputs;
    bool shared;
  } cases[] = {{"one input", true}, {"two inputs", false}};
  for (const auto& [inputs, shared] : cases) {
    SCOPED_TRACE(inputs);
    useTestOutput();
    // The recorded frames and samples would otherwise include those of the previous case.
    control().clearRecords();
    if (shared) {
      linkStreams(testInput(), between(0.11, 0.33));
    } else {
      linkStreams(rawInput(marked), between(0.11, 0.33));
      linkStreams(wavInput(sound), between(0.11, 0.33));
    }
    run();

    const std::vector<OvFrame> frames = control().frames(kVideoEncoder);
    const std::string bytes = control().samples(kAudioEncoder);
    // Frames 2 to 7 make six. The sound has the length of six whole frames too, although 0.33 -
    // 0.11 s alone would be only 5.5 of them.
    ASSERT_EQ(frames.size(), 6u);
    ASSERT_EQ(bytes.size(), 6u * 1920 * 4);
    // A sample takes 4 bytes, the left channel first. The cast to int16_t restores the sign of the
    // two bytes read.
    const auto left = [&](int sample) { return int16_t(numberAt(bytes, 4 * sample, 2)); };
    // Luma less 16 is the frame's number in the input and the left value is the sample's. The
    // first frame out is number 2, with luma 18, and its sound has to begin at sample 2 * 1920 =
    // 3840.
    if (shared) {
      // Each frame and each sample of the test input tell their position.
      for (int i = 0; i < 6; ++i) EXPECT_EQ((left(i * 1920) - (frames[i].plane()[0] - 16) * 1920), 0) << i;
    } else {
      // -1 stands for not found. The bright frame 5 comes out at index 5 - 2 = 3, and the click
      // must be at the first sample of that frame, 3 * 1920 = 5760.
      int marker = -1, click = -1;
      for (int i = 0; i < 6; ++i) marker = frames[i].plane()[0] == 235 ? i : marker;
      for (int i = 0; i < 6 * 1920; ++i) click = left(i) == 30000 ? i : click;
      ASSERT_EQ(marker, 3);
      EXPECT_EQ(click - marker * 1920, 0);
    }
  }
}

TEST_F(WholeJob, AudioFollowsNtscVideoToTheSample) {
  const std::vector<OvFrame> ntsc = noiseClip(31, OV_FCC_YV12, 32, 32, OvFramerate::f29p());
  // More sound than the 31 frames need, about 49650 samples, so that the video decides where the
  // audio ends.
  const OvPcm longer = noisePcm(60000);
  useOutput(OV_PROFILE_AVI_RAW, "out.avi", {formatOf(ntsc[0])}, {formatOf(longer)});
  linkStreams(rawInput(ntsc));
  linkStreams(wavInput(longer));
  std::vector<int64_t> samples;
  // The hook sees every event, but the position is read only after a processing round, which gives
  // one entry for each video frame.
  transcoder.hook = [&](const std::string& event) {
    if (event == "process") samples.push_back(transcoder.getLink(OV_STREAM_AUDIO, 0)->outProcessed());
    return 0;
  };
  run();

  // A frame lasts 1601.6 samples.
  ASSERT_EQ(samples.size(), 31u);
  // The position is rounded down from the total and not added up from rounded frames: 1601 after
  // one frame, 3203 after two and exactly 8008 after five, where five times 1601 would give 8005.
  for (int i = 0; i < 31; ++i) EXPECT_EQ(samples[i], (i + 1) * 8008 / 5) << i;
  const AviFile avi = readAvi(dir / "out.avi");
  EXPECT_TRUE(avi.video->joined() == clipBytes(ntsc));
  // 31 * 8008 / 5 rounds down to 49649 samples. What the input holds beyond them is left out.
  EXPECT_TRUE(avi.audio->joined() == pcmBytes(longer).substr(0, 49649 * 4));
}

TEST_F(WholeJob, ConvertsSizeFormatRateChannelsAndWidth) {
  std::vector<OvFrame> flat;
  for (int i = 0; i < 10; ++i) {
    // Flat frames keep their values through scaling and a change of chroma layout, which allows an
    // exact comparison below. The luma rises by 10 from frame to frame and so identifies each one.
    flat.emplace_back(flatFrame(OV_FCC_I420, 64, 48, {40 + 10 * i, 100, 150})).framerate = OvFramerate::f50p();
  }
  // 9600 samples at 48 kHz last 0.2 s, as do ten frames at 50 per second.
  const OvPcm mono = noisePcm(9600, {.channels = 1});
  useOutput(OV_PROFILE_AVI_RAW, "out.avi",
            {{{"type", OV_FCC_UYVY}, {"width", 32}, {"height", 32}, {"framerate", OvFramerate::f25p()}}},
            {{{"samplerate", 48000}, {"channels", 2}, {"bitsPerSample", 24}}});
  linkStreams(rawInput(flat));
  linkStreams(wavInput(mono));
  run();

  const AviFile avi = readAvi(dir / "out.avi");
  ASSERT_EQ(avi.video->chunks.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    // Half the frame rate keeps every second frame: output frame i is input frame 2 * i, whose
    // luma is 40 + 20 * i.
    EXPECT_TRUE(avi.video->chunks[i] == frameBytes(flatFrame(OV_FCC_UYVY, 32, 32, {40 + 20 * i, 100, 150}))) << i;
  }
  std::vector<int32_t> stereo;
  // Each mono value goes to both channels. The step from 16 to 24 bits multiplies by 256, which
  // leaves the low byte zero.
  for (const int32_t value : samplesOf(mono)) stereo.insert(stereo.end(), 2, value * 256);
  EXPECT_TRUE(avi.audio->joined() == pcmBytes(pcmOf(stereo, {.bytesPerSample = 3})));
}

TEST_F(WholeJob, ResampledAudioKeepsItsPitchAndItsLastSamples) {
  // 4005 samples at 48 kHz: the third round has only five to move, all of which the resampler still holds.
  useOutput(OV_PROFILE_RAW, "out.x", {}, {{{"samplerate", 48000}}});
  // 3680 * 48000 / 44100 is 4005.4, so 4005 whole samples are due at the output rate.
  linkStreams(wavInput(tonePcm(3680, 1000, 0.5, {.sampleRate = 44100})));
  run();

  const WavFile wav = readWav(dir / "out.wav");
  EXPECT_EQ(wav.format.sampleRate, 48000);
  ASSERT_EQ(wav.samples.size(), 4005u * 4);
  const std::vector<int32_t> expected = channelOf(tonePcm(4005, 1000), 0);
  // About 200 samples at either end are left out, as a resampling filter has no full set of
  // neighbours there. ASSERT stops at the first miss, where EXPECT could report thousands.
  for (int i = 200; i < 3800; ++i) ASSERT_NEAR(int16_t(numberAt(wav.samples, 4 * i, 2)), expected[i], 100) << i;
}

TEST_F(WholeJob, AudioAloneKeepsEverySample) {
  // With no video to set the length, nothing may be rounded to a frame: 9601 samples at 96 kHz are
  // one more than 0.1 s. An input without samples still has to give a readable file with none.
  const struct { int samples, rate; } cases[] = {{9601, 96000}, {100, 48000}, {0, 48000}};
  for (const auto [samples, rate] : cases) {
    SCOPED_TRACE(samples);
    const OvPcm pcm = noisePcm(samples, {.sampleRate = rate});
    useOutput(OV_PROFILE_RAW, "out.x", {}, {formatOf(pcm)});
    linkStreams(wavInput(pcm, ovFormat("in%d.wav", samples)));
    run();
    EXPECT_TRUE(readWav(dir / "out.wav").samples == pcmBytes(pcm));
  }
}

TEST_F(WholeJob, ShortAudioIsFilledWithSilence) {
  const OvPcm brief = noisePcm(1000);
  useOutput(OV_PROFILE_RAW, "out.x", {formatOf(clip[0])}, {formatOf(brief)});
  linkStreams(rawInput(clip));
  linkStreams(wavInput(brief));
  run();
  // The clip needs 19200 samples and 1000 exist, so 18200 samples of zeros follow, at 4 bytes
  // each.
  EXPECT_TRUE(readWav(dir / "out.wav").samples == pcmBytes(brief) + std::string(18200 * 4, '\0'));
  EXPECT_THAT(userMessages(OV_LOG_INFO),
              ElementsAre("Audio stream shorter than the video stream, inserting silence at the end."));
}

// Of two channels to two, the default map takes each channel to its own place.
TEST_F(WholeJob, AChannelMapThatDoesNotFitGivesWayToTheDefaultWithAWarning) {
  // The position in the list is the output channel and the value is the input channel it takes, so
  // {1, 0} swaps left and right.
  const auto map = [](std::initializer_list<int> channels) {
    AnyVector matrix;
    for (const int channel : channels) matrix.append(AnyDict("channel", channel));
    ProcessParams params;
    params.setAudioChannelMap(matrix);
    return params;
  };
  // The channels are those expected in the output, in order. A null warning marks the map that
  // fits and is used; the others fall back to {0, 1}.
  const struct {
    ProcessParams params;
    std::vector<int> channels;
    const char* warning;
  } cases[] = {
      {map({1, 0}), {1, 0}, nullptr},
      {map({7, 0}),
       {0, 1},
       "[0 <- 7, 1 <- 0] for output stream 0 is not used, as output channel 0 takes input channel 7, and the input has "
       "2"},
      {map({1, -1}),
       {0, 1},
       "[0 <- 1, 1 <- -1] for output stream 0 is not used, as output channel 1 takes input channel -1, and the input "
       "has 2"},
      {map({1, 0, 0}),
       {0, 1},
       "[0 <- 1, 1 <- 0, 2 <- 0] for output stream 0 is not used, as it has 3 output channels and the encoder 2"},
  };
  const OvPcm stereo = rampPcm(4800);
  // The log file lets the test look for the warning there as well. Two passes are switched on, yet
  // the user must get the message once only, which ElementsAre checks below.
  transcoder.setParam("writeLogfile", 1);
  transcoder.setParam("twoPass", 1);
  for (const auto& [params, channels, warning] : cases) {
    SCOPED_TRACE(testing::PrintToString(channels));
    useOutput(OV_PROFILE_RAW, "out.x", {}, {formatOf(stereo)});
    linkStreams(wavInput(stereo), params);
    run();
    std::vector<int32_t> values;
    for (int n = 0; n < 4800; ++n) {
      for (const int channel : channels) values.push_back(rampValue(n, channel, 2));
    }
    EXPECT_TRUE(readWav(dir / "out.wav").samples == pcmBytes(pcmOf(values)));
    if (warning) {
      const std::string text = std::string("The audio channel map ") + warning + "; the default map is used instead.";
      EXPECT_THAT(userMessages(OV_LOG_WARNING), ElementsAre(text));
      EXPECT_THAT(readFile(dir / "out.x.log"), HasSubstr(text));
    } else {
      EXPECT_THAT(userMessages(OV_LOG_WARNING), ElementsAre());
    }
    // The log outlives the job, so a warning left in it would be counted in the next case.
    ov_log()->clear();
  }
}

TEST_F(WholeJob, AudioThatHoldsLessThanItDeclaresEndsWithTheVideoAllTheSame) {
  // Ten frames and 19200 samples declared; the last frame has 17280 to 19200.
  for (const int64_t available : {18500LL, 10000LL}) {
    SCOPED_TRACE(available);
    useTestOutput();
    // 18500 samples end within the last frame, 10000 already within frame 5, which spans 9600 to
    // 11520. The input declares 19200 either way and so finds out only while reading.
    linkStreams(testInput({}, {{"available", available}}));
    control().clearRecords();
    run();
    std::string expected;
    for (int i = 0; i < available; ++i) expected += le16(testSample(i, 0)) + le16(testSample(i, 1));
    // The string grows with zero bytes, which are the silence expected after the last real sample.
    expected.resize(19200 * 4);
    EXPECT_TRUE(control().samples(kAudioEncoder) == expected);
  }
}

TEST_F(WholeJob, SoundThatEndsEarlyKeepsWhatADelayStillHolds) {
  // 10 ms are 480 samples: the 10000 samples that the input holds come out after them, with and without video.
  std::string expected(480 * 4, '\0');
  for (int i = 0; i < 10000; ++i) expected += le16(testSample(i, 0)) + le16(testSample(i, 1));
  for (const bool video : {false, true}) {
    SCOPED_TRACE(video);
    useTestOutput(video ? std::vector{AnyDict()} : std::vector<AnyDict>{}, {AnyDict()});
    if (video) linkStreams(rawInput(clip));
    // The filter still holds 480 samples when the input runs dry. They are lost if the link stops
    // at the end of the input without draining its filters.
    linkStreams(testInput({}, {{"available", 10000LL}}), withFilter("adelay", {{"delay", 10}}));
    control().clearRecords();
    run();
    std::string written = control().samples(kAudioEncoder);
    // Beside video the sound is filled up to 19200 samples, so 8720 of silence follow the 10480
    // expected. They are checked here and cut off, so that the comparison below serves both cases.
    if (video) {
      EXPECT_TRUE(written.substr(expected.size()) == std::string(19200 * 4 - expected.size(), '\0'));
      // The minimum keeps resize from lengthening an output that is too short, which would hide
      // the lack behind zeros.
      written.resize(std::min(written.size(), expected.size()));
    }
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
  }
}

TEST_F(WholeJob, AnOutPointPastTheEndOfTheSoundWritesWhatTheWholeInputWrites) {
  // The sound lasts 1.2 s of the video's 1.6 s; resampled, it ends with the filter's response to its last samples.
  std::string written[2];
  for (const bool cut : {false, true}) {
    useTestOutput({AnyDict()}, {AnyDict("samplerate", 44100)});
    // 40 frames last 1.6 s and the sound has 57617 samples, 17 more than 30 frames' worth. An
    // out-point at 1.6 s thus cuts nothing from the video and lies well past the end of the sound.
    linkStreams(testInput({{"frames", 40}}, {{"samples", 30 * 1920LL + 17}}), cut ? between(0, 1.6) : ProcessParams());
    control().clearRecords();
    run();
    // The flag serves as index: 0 holds the uncut run and 1 the one with an out-point.
    written[cut] = control().samples(kAudioEncoder);
  }
  // 1.6 s at 44100 Hz are 70560 samples, silence included. The equality below extends this to the
  // uncut run.
  EXPECT_EQ(written[1].size(), 70560u * 4);
  EXPECT_TRUE(written[1] == written[0]);
}

TEST_F(WholeJob, AFullDiskFailsTheJobAndTheNextRunSucceeds) {
  for (const int profile : {OV_PROFILE_RAW, OV_PROFILE_AVI_RAW}) {
    useOutput(profile, "out.avi", {formatOf(clip[0])}, {formatOf(sound)});
    linkStreams(rawInput(clip));
    linkStreams(wavInput(sound));
    {
      // The clip takes 46080 bytes and the sound 76800. With raw files only the sound passes
      // 75000, while in the AVI the two together do, so each profile fails in the middle of
      // writing. The limit ends with this block, before the next run.
      const FileSizeLimit limit(75000);
      const int status = transcoder.transcode(true);
      EXPECT_LT(status, 0);
      EXPECT_THAT(transcoder.events(), ElementsAre("muxClose", "done " + std::to_string(status)));
    }
    // The events of the failed job must go before run() compares its own. Nothing is linked again,
    // so the same links have to recover.
    transcoder.clearRecords();
    run();
  }
  EXPECT_TRUE(readFile(dir / "out.raw") == clipBytes(clip));
  EXPECT_TRUE(readAvi(dir / "out.avi").video->joined() == clipBytes(clip));
}

TEST_F(WholeJob, ChannelsThatTheConverterCannotMakeFailTheJobBeforeAnyFileIsWritten) {
  // The converter makes at most 16 channels; a source of as many channels as the output needs none.
  const OvPcm stereo = noisePcm(4800);
  for (const int channels : {17, 65}) {
    SCOPED_TRACE(channels);
    useOutput(OV_PROFILE_RAW, "out.x", {}, {{{"channels", channels}}});
    linkStreams(wavInput(stereo));
    EXPECT_EQ(transcoder.transcode(true), OV_ERR_FAILED);
    EXPECT_STREQ(transcoder.errorDesc(), "Can not open transcode link");
    EXPECT_THAT(userMessages(OV_LOG_ERROR),
                ElementsAre(ovFormat("Can not make %d channels, the channel converter makes 1 to 16", channels)));
    // The link fails to open before the outputs are created.
    EXPECT_THAT(dir.names(), ElementsAre("in.wav"));
    ov_log()->clear();
  }
  // Neither failed job got as far as closing a muxer or reporting that it was done.
  EXPECT_THAT(transcoder.events(), ElementsAre());

  useOutput(OV_PROFILE_RAW, "out.x", {}, {{{"channels", 100}, {"samplerate", 48000}}});
  transcoder.link(testInput({}, {{"channels", 100}, {"samples", 480LL}}), OV_STREAM_AUDIO, 0, 0);
  run();
  std::string ramp;
  // The samples are interleaved: all 100 channels of one sample come before the next sample.
  for (int i = 0; i < 480; ++i) {
    for (int channel = 0; channel < 100; ++channel) ramp += le16(testSample(i, channel));
  }
  const WavFile wav = readWav(dir / "out.wav");
  EXPECT_EQ(wav.format.channels, 100);
  EXPECT_TRUE(wav.samples == ramp);
}

TEST_F(WholeJob, NoOutputOverwritesAnInput) {
  // The input names are chosen to meet names that a job derives: the log of b.avi is b.avi.log,
  // and the raw sound of a.x goes to a.wav.
  OvDecodePipe* video = rawInput(clip, "b.avi.log");
  OvDecodePipe* audio = wavInput(sound, "a.wav");
  // A hard link is the same file under an unrelated name, so comparing paths as text would not
  // find this clash.
  std::filesystem::create_hard_link(dir / "a.wav", dir / "linked.avi");
  OvEncodingQualityStatsSetup report;
  report.addQcLog(dir / "./a.wav", OV_PSNR_LOG_TEXT, OV_PSNR_THRESHOLD_NONE, 0, 1);
  // Each case reaches an input by another way: a raw stream's file, a hard link, the log file, a
  // quality report spelled with "./", and a file that a filter writes.
  const struct {
    int profile;
    const char *output, *refused;
    ProcessParams params;
  } cases[] = {{OV_PROFILE_RAW, "a.x", "a.wav", {}},
               {OV_PROFILE_AVI_RAW, "linked.avi", "linked.avi", {}},
               {OV_PROFILE_AVI_RAW, "b.avi", "b.avi.log", {}},
               {OV_PROFILE_AVI_RAW, "c.avi", "./a.wav", ProcessParams(AnyDict("qualityStats", report))},
               {OV_PROFILE_AVI_RAW, "d.avi", "a.wav", withFilter("rawdump", {{"filename", dir / "a.wav"}})}};
  // Without this setting b.avi would have no log, and its case would have nothing to refuse.
  transcoder.setParam("writeLogfile", 1);
  for (const auto& [profile, output, refused, params] : cases) {
    SCOPED_TRACE(output);
    useOutput(profile, output, {formatOf(clip[0])}, {formatOf(sound)});
    linkStreams(video, params);
    linkStreams(audio);
    EXPECT_EQ(transcoder.transcode(true), OV_ERR_FILE_WRITE);
    EXPECT_THAT(transcoder.errorDesc(), HasSubstr(dir / refused));
    // Comparing the contents shows that the input was not even opened for writing, which would
    // have emptied it.
    EXPECT_TRUE(readFile(dir / "a.wav") == wavOf(sound));
    EXPECT_TRUE(readFile(dir / "b.avi.log") == clipBytes(clip));
  }
  EXPECT_THAT(transcoder.events(), ElementsAre());
}

// One way for the test filter to break its promise: the setting that makes it do so and the error
// the user must then see.
struct Breach {
  const char* name;
  Any gives;
  const char* error;
};

// GoogleTest finds this function through the argument's namespace and prints the name instead of
// the bytes of the struct.
void PrintTo(const Breach& breach, std::ostream* out) { *out << breach.name; }

class FilterBreakingItsWord : public WholeJob, public testing::WithParamInterface<Breach> {};

TEST_P(FilterBreakingItsWord, FailsTheJobAndNamesTheFilter) {
  const auto& [name, gives, error] = GetParam();
  for (const int profile : {OV_PROFILE_RAW, OV_PROFILE_AVI_RAW}) {
    SCOPED_TRACE(profile);
    useOutput(profile, "out.avi", {formatOf(clip[0])}, {});
    linkStreams(rawInput(clip), withFilter("testvfilter", {{"settings", AnyDict("gives", gives)}}));
    ov_log()->clear();
    EXPECT_EQ(transcoder.transcode(true), OV_ERR_STATE);
    // Unlike a job refused at the start, this one fails while running, so the muxer is closed and
    // the status, -18 for OV_ERR_STATE, is reported.
    EXPECT_THAT(transcoder.events(), ElementsAre("muxClose", "done -18"));
    EXPECT_THAT(userMessages(OV_LOG_ERROR), testing::Contains(std::string(error)));
    transcoder.clearRecords();
  }
}

// Describes the frame that the test filter hands out, whatever frame it was given.
const auto shape = [](uint32_t fourcc, int width, int height) {
  return Any(AnyDict("FOURCC", int(fourcc), "width", width, "height", height));
};

INSTANTIATE_TEST_SUITE_P(
    , FilterBreakingItsWord,
    testing::Values(Breach{"Smaller", shape(OV_FCC_I420, 32, 24),
                           "Video filter testvfilter gave a frame of I420 32x24, where the stream takes I420 64x48"},
                    Breach{"Larger", shape(OV_FCC_I420, 128, 96),
                           "Video filter testvfilter gave a frame of I420 128x96, where the stream takes I420 64x48"},
                    Breach{"OtherFormat", shape(OV_FCC_UYVY, 64, 48),
                           "Video filter testvfilter gave a frame of UYVY 64x48, where the stream takes I420 64x48"},
                    Breach{"None", "nothing", "Video filter testvfilter said that a frame was ready, but gave none"}),
    [](const auto& test) { return std::string(test.param.name); });

// An encoder that has not selected a format reads it from each frame.
TEST_F(WholeJob, AnEncoderThatSelectedNoPixelFormatTakesAFiltersFramesOfAnyItAccepts) {
  // An empty list leaves the pixel format open, so that only the size is compared and the message
  // names no format. With a list, a format outside it is refused and the message names the
  // stream's I420.
  const struct {
    const char* name;
    AnyVector accepted;
    Any gives;
    const char* error;
  } cases[] = {
      {"any", AnyVector(), shape(OV_FCC_UYVY, 64, 48), nullptr},
      {"listed", AnyVector(OV_FCC_I420, OV_FCC_UYVY), shape(OV_FCC_UYVY, 64, 48), nullptr},
      {"unlisted", AnyVector(OV_FCC_I420, OV_FCC_YV12), shape(OV_FCC_UYVY, 64, 48),
       "Video filter testvfilter gave a frame of UYVY 64x48, where the stream takes I420 64x48"},
      {"smaller", AnyVector(), shape(OV_FCC_UYVY, 32, 24),
       "Video filter testvfilter gave a frame of UYVY 32x24, where the stream takes 64x48"},
  };
  for (const auto& [name, accepted, gives, error] : cases) {
    SCOPED_TRACE(name);
    // The answer has to be in place before the output is built, as the encoder is asked about its
    // formats from then on.
    control().answer(kVideoEncoder, "inFOURCC", accepted);
    control().clearRecords();
    useTestOutput({AnyDict()}, {});
    linkStreams(rawInput(clip), withFilter("testvfilter", {{"settings", AnyDict("gives", gives)}}));
    ov_log()->clear();
    if (!error) {
      run();
      const std::vector<OvFrame> frames = control().frames(kVideoEncoder);
      ASSERT_EQ(frames.size(), clip.size());
      // The clip is I420, so UYVY here means that the filter's frames reached the encoder
      // unconverted.
      for (const OvFrame& frame : frames) EXPECT_EQ(frame.four_cc(), OV_FCC_UYVY);
      continue;
    }
    EXPECT_EQ(transcoder.transcode(true), OV_ERR_STATE);
    EXPECT_THAT(userMessages(OV_LOG_ERROR), testing::Contains(std::string(error)));
    transcoder.clearRecords();
  }
}

// Each view of a multi-view picture goes through filters of its own.
TEST_F(WholeJob, AFilterThatBreaksItsWordInAnyViewFailsTheJob) {
  // Views count from 0. The first case sets neither a view nor a frame to give and shows that two
  // views pass when the filter behaves.
  const struct {
    Any view;
    Any gives;
    const char* error;
  } cases[] = {
      {Any(), Any(), nullptr},
      {0, shape(OV_FCC_I420, 32, 24),
       "Video filter testvfilter gave a frame of I420 32x24, where the stream takes I420 64x48"},
      {1, shape(OV_FCC_UYVY, 64, 48),
       "Video filter testvfilter gave a frame of UYVY 64x48, where the stream takes I420 64x48"},
      {1, "nothing", "Video filter testvfilter said that a frame was ready, but gave none"},
  };
  OvDecodePipe* input = testInput(AnyDict("nrViews", 2));
  for (const auto& [view, gives, error] : cases) {
    SCOPED_TRACE(view.asInt32(-1));
    control().clearRecords();
    useTestOutput({AnyDict("nrViews", 2)}, {});
    linkStreams(input, withFilter("testvfilter", {{"settings", AnyDict("inView", view, "gives", gives)}}));
    ov_log()->clear();
    if (!error) {
      run();
      // The encoder gets the frames of each view separately, ten for each of the two.
      EXPECT_EQ(control().frames(kVideoEncoder).size(), 2 * 10u);
      continue;
    }
    EXPECT_EQ(transcoder.transcode(true), OV_ERR_STATE);
    EXPECT_THAT(userMessages(OV_LOG_ERROR), testing::Contains(std::string(error)));
    transcoder.clearRecords();
  }
}

TEST_F(WholeJob, TheFilterNamedForABreachIsThePlugInsNotTheEnginesConverterAfterIt) {
  const std::vector<OvFrame> fast = noiseClip(10, OV_FCC_I420, 64, 48, OvFramerate::f50p());
  AnyDict format = formatOf(fast[0]);
  // The input runs at 50 frames per second and the output at 25, so the engine has to add a rate
  // converter of its own behind the plug-in. The wrong frame must be caught before it gets there,
  // or the wrong filter would be blamed.
  format.set("framerate", OvFramerate::f25p());
  useOutput(OV_PROFILE_RAW, "out.x", {format}, {});
  linkStreams(rawInput(fast),
              withFilter("testvfilter", {{"_front", 1}, {"settings", AnyDict("gives", shape(OV_FCC_I420, 32, 24))}}));
  ov_log()->clear();
  EXPECT_EQ(transcoder.transcode(true), OV_ERR_STATE);
  EXPECT_THAT(
      userMessages(OV_LOG_ERROR),
      testing::Contains("Video filter testvfilter gave a frame of I420 32x24, where the stream takes I420 64x48"));
}

}  // namespace
