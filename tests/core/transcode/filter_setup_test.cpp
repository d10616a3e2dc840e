/*
 * Exercises the video and audio filter setups, from their lists up to whole jobs. A setup is
 * turned into ProcessParams by paramsOf, or a single filter's state by withFilter, and linkStreams
 * hands these to the job that transcoder runs. Expected pictures and samples are worked out from
 * the source, so the outputs must match byte for byte. Tests of refused jobs look at the status,
 * the user's error messages and the names left in dir.
 */
#include "core/transcode/filter_setup.h"

#include <algorithm>
#include <filesystem>

#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "core/base/log_level.h"
#include "core/media/image.h"
#include "core/preset/profile.h"
#include "tests/support/frames.h"
#include "tests/support/job.h"
#include "tests/support/pcm.h"
#include "tests/support/pipes.h"
#include "tests/support/riff.h"
#include "tests/support/values.h"

namespace {

ProcessParams paramsOf(const OvFilterSetup& setup) {
  FiltersState filters;
  setup.store(filters);
  ProcessParams params;
  params.setFilters(filters);
  return params;
}

class FilterSetup : public JobTest {
 protected:
  // The logo is white so that a drawn pixel is 255 in each channel, whatever the channel order.
  // The member png already has its value here, since members are initialised before the
  // constructor's body runs.
  FilterSetup() { OvImage::saveFrame(flatFrame(OV_FCC_BGR3, 44, 44, {255, 255, 255}), png); }

  const std::string png = dir / "logo.png";
};

TEST_F(FilterSetup, KeepsItsListsInOrderAndOneOfEachStandardFilter) {
  OvVFilterSetup setup;
  OvCodec* first = setup.addLogo(png, 1, 2, true);
  // Brightness goes in with false, the logo and the timecode with true, which is why it comes last
  // in the names below although it is added second.
  setup.addBrightness(0.1, 0.2, 0.3, false);
  OvCodec* second = setup.addTimecode(OV_TIMECODE_MODE_FRAME_NUMBER, Any(), true);
  EXPECT_EQ(setup.addFilter("missing", true), nullptr);
  EXPECT_THAT(userMessages(OV_LOG_ERROR),
              testing::ElementsAre("[OvFilterSetup::addFilter] Failed to add filter missing."));
  setup.setFlip(true, true);
  setup.setRotate(90);
  setup.setRotate(45);
  EXPECT_EQ(setup.rotateFilter(), nullptr);
  EXPECT_EQ(setup.nrFilters(true, true), 3);
  EXPECT_EQ(setup.filter("logo"), first);
  EXPECT_EQ(setup.filter(1, true), second);

  // Taking the first logo out and adding another puts the logo behind the timecode. The flipper
  // stands ahead of both, although it was set after them.
  setup.removeFilter(first);
  EXPECT_EQ(setup.addLogo(png, 3, 4, true)->getParam("_position"), 3);
  const ProcessParams params = paramsOf(setup);
  EXPECT_EQ(params.filters()->names(), AnyVector("flipper", "timecode", "logo", "brightness"));
  EXPECT_FALSE(params.filters()->findFilter("brightness")->contains("xpos"));
}

// A transcode builds its filters anew from their states.
TEST_F(FilterSetup, EveryFilterWorksTheSameAfterStoreAndRestore) {
  const AnyVector ramp(Any(AnyDict("time", 0.001, "volume", 20, "out_ch", 1)));
  // The values must change what the filter puts out, because the loop also compares with an
  // instance that has none of them. A new entry needs values that show on the short input of
  // outputOf.
  const AnyDict filters{
      {"deinterlace", AnyDict("deinterlace", "bottom")},
      {"bobber", AnyDict("alpha", 0.25)},
      {"flipper", AnyDict("horizontal", 1)},
      {"rotate", AnyDict("angle", 270)},
      {"cropper", AnyDict("cropAspect", 1.25, "moveCropBox", OvPoint(0, 20), "padRight", 4)},
      {"brightness", AnyDict("brightness", 0.1, "contrast", -0.2, "gamma", 0.3)},
      {"logo", AnyDict("filename", png, "bottom", 1, "xpos", 30)},
      {"animatedlogo", AnyDict("filename", dir / "movie.tst", "alpha", 0.5, "scale", 80, "ypos", -6)},
      {"videofade", AnyDict("fade_in", 0, "fade_out", 4, "frames_count", 3)},
      {"avol", AnyDict("volume", -2.0, "channel2_volume", -7.0)},
      {"adelay", AnyDict("delay", 2)},
      {"normalizer", AnyDict("peakAfter", 40)},
      {"dynamics", AnyDict("compressorActive", 1, "compressorRatio", 8, "compressorAttack", 500.0)},
      {"audiolevel", AnyDict("volume_list_1", ramp)},
      {"panning", AnyDict("panning_list_0", ramp)},
  };
  // Runs one filter over input that is the same on each call, so that the outputs of different
  // instances can be compared. A failed cast to a video filter leads to the audio branch.
  const auto outputOf = [](OvCodec& filter) {
    if (auto* video = codecCast<OvVideoFilter>(&filter)) {
      OvFrame frame = noiseFrame(OV_FCC_I420, 100, 100);
      // Fixes the place in time for filters that depend on it. For videofade, a fade_out of 4 in a
      // clip of 3 frames means that frame 0 is already being faded.
      frame.frameNumber = 0;
      video->open();
      return clipBytes(filterFrame(*video, frame));
    }
    // Such a filter works from a report on the stream, which it gets here before open(), with the
    // same peak for each instance.
    if (filter.getParam("_needsReport")) filter.setParam("_streamReport", AnyDict("peakLeveldB", -1.0));
    filter.open();
    return pcmBytes(pcmOf(filterPcm(*codecCast<OvAudioFilter>(&filter), noisePcm(200, {.bytesPerSample = 4})), {2, 4}));
  };
  for (const auto& [name, params] : filters) {
    SCOPED_TRACE(name);
    // The first instance is given the parameters, the second only the state of the first, and the
    // third keeps its defaults.
    const CodecPtr<> original(ov_registry()->newCodec(name.c_str())), restored(ov_registry()->newCodec(name.c_str())),
        untouched(ov_registry()->newCodec(name.c_str()));
    ASSERT_EQ(original->setParamDict(params.asDict()), OV_OK);
    AnyDict state, again;
    original->store(state);
    ASSERT_EQ(restored->restore(state), OV_OK);
    restored->store(again);
    EXPECT_EQ(again, state);
    const std::string output = outputOf(*original);
    EXPECT_TRUE(outputOf(*restored) == output);
    // The bobber is exempt, as its alpha need not show in the single frame that outputOf passes.
    EXPECT_TRUE(name == "bobber" || outputOf(*untouched) != output) << "the parameters have no effect";
  }
}

TEST_F(FilterSetup, AJobIsTurnedCroppedDeinterlacedMarkedAndFaded) {
  const std::vector<OvFrame> clip = noiseClip(4, OV_FCC_BGR3, 96, 128, OvFramerate::f25p());
  OvVFilterSetup setup;
  setup.setRotate(90);
  // The crop applies to the turned picture, which is 128 x 96. The rectangle's edges leave 84 - 20
  // = 64 columns and 92 - 4 = 88 lines.
  setup.setCrop(OV_CROP_FREE, 128, 96, OvRect(20, 4, 84, 92));
  setup.setDeinterlace(OV_DEINTERLACE_BOTTOM);
  setup.addLogo(png, 40, 20, false);
  setup.addFilter("videofade", false)->setParam("fade_in", 3);
  // Only one field of the 88 cropped lines is kept, hence a height of 44.
  OvFrame expected = blankFrame(OV_FCC_BGR3, 64, 44);
  useOutput(OV_PROFILE_RAW, "out.rgb", {formatOf(expected)}, {});
  linkStreams(rawInput(clip), paramsOf(setup));
  ASSERT_EQ(transcoder.transcode(true), OV_OK);

  std::string frames;
  for (int n = 0; n < 4; ++n) {
    forEachSample(expected, [&](int k, int x, int y) {
      const int value = x >= 40 && y >= 20 ? 255 : sampleAt(clip[n], k, 4 + 2 * y + 1, 127 - (20 + x));
      // Over 3 frames the fade goes through 0, 85, 170 and 255 parts of 255, logo included. A
      // sample of 200 in frame 1 becomes 200 * 85 / 255 = 66, with the fraction dropped.
      setSampleAt(expected, k, x, y, value * (85 * n) / 255);
    });
    frames += frameBytes(expected);
  }
  EXPECT_TRUE(readFile(pipe->getParam("muxer/filenames").asVector()[0].utf8()) == frames);
}

// The scaler cannot convert a picture under 4 pixels: a job that cannot draw its logo fails, rather than draw black.
TEST_F(FilterSetup, ALogoTooSmallToBeConvertedFailsTheJob) {
  const std::string tiny = dir / "tiny.png";
  OvImage::saveFrame(flatFrame(OV_FCC_BGR3, 2, 2, {255, 255, 255}), tiny);
  const std::vector<OvFrame> clip = noiseClip(4, OV_FCC_I420, 64, 48, OvFramerate::f25p());
  OvVFilterSetup setup;
  setup.addLogo(tiny, 8, 8, false);
  useOutput(OV_PROFILE_AVI_RAW, "out.avi", {formatOf(clip[0])}, {});
  linkStreams(rawInput(clip), paramsOf(setup));
  const int status = transcoder.transcode(true);
  EXPECT_EQ(status, OV_ERR_FAILED);
  // The muxer is closed before the job reports that it is done, even when the job fails.
  EXPECT_THAT(transcoder.events(), testing::ElementsAre("muxClose", "done " + std::to_string(status)));
  EXPECT_THAT(userMessages(OV_LOG_ERROR), testing::Contains("Scaler does not support size smaller that 4 pixels"));
  // The file that the job had begun holds no frame, and its headers say so.
  const AviFile avi = readAvi(dir / "out.avi");
  EXPECT_TRUE(avi.video->chunks.empty());
  EXPECT_EQ(avi.header.substr(16, 4), le32(0));
}

TEST_F(FilterSetup, AJobIsNormalisedTurnedDownDelayedAndPanned) {
  // The peak is half of full scale, so that normalising to 100 % doubles what -6 dB then halves.
  std::vector<int32_t> values = samplesOf(tonePcm(4800, 440, 0.25));
  values[100] = 16384;
  // The second channel gets the opposite sign and half the level, so that swapped channels cannot
  // pass for unswapped ones.
  for (size_t i = 1; i < values.size(); i += 2) values[i] = -values[i] / 2;
  const OvPcm sound = pcmOf(values);

  OvAFilterSetup setup;
  setup.addFilter("normalizer", true)->setParam("peakAfter", 100);
  setup.addVolume(-6.0, false, true);
  setup.addFilter("adelay", false)->setParam("delay", 10);
  const auto into = [](int output) { return AnyVector(Any(AnyDict("time", 0.0, "volume", 100, "out_ch", output))); };
  setup.addFilter("panning", false)->setParamDict({{"panning_list_0", into(1)}, {"panning_list_1", into(0)}});
  useOutput(OV_PROFILE_AVI_RAW, "out.avi", {}, {formatOf(sound)});
  linkStreams(wavInput(sound), paramsOf(setup));
  ASSERT_EQ(transcoder.transcode(true), OV_OK);

  // A delay of 10 ms at 48000 Hz is 480 samples of silence in each of the two channels. The output
  // is as long as the input, so the last 480 drop out.
  std::vector<int32_t> expected(2 * 480, 0);
  // i ^ 1 pairs 0 with 1 and 2 with 3, which is the swap that the two panning lists ask for.
  for (size_t i = 0; expected.size() < values.size(); ++i) expected.push_back(values[i ^ 1]);
  EXPECT_TRUE(readAvi(dir / "out.avi").audio->joined() == pcmBytes(pcmOf(expected)));
}

// Channels that the stream does not declare would be taken for more samples, and stretch the sound.
TEST_F(FilterSetup, APanningToAChannelThatTheStreamLacksFailsTheJobBeforeAnyFileIsWritten) {
  const OvPcm stereo = noisePcm(4800);
  // A stereo stream has channels 0 and 1, so 2 is the first number past the end and -1 the first
  // below the start.
  for (const int output : {7, 2, 9, -1}) {
    SCOPED_TRACE(output);
    const AnyVector route(Any(AnyDict("time", 0.0, "volume", 100, "out_ch", output)));
    useOutput(OV_PROFILE_RAW, "out.x", {}, {formatOf(stereo)});
    linkStreams(wavInput(stereo), withFilter("panning", {{"panning_list_0", route}}));
    EXPECT_EQ(transcoder.transcode(true), OV_ERR_FAILED);
    EXPECT_STREQ(transcoder.errorDesc(), "Can not open transcode link");
    EXPECT_THAT(userMessages(OV_LOG_ERROR),
                testing::ElementsAre(ovFormat(
                    "Filter panning can not use panning_list_0 with out_ch %d, the stream has 2 channels", output)));
    EXPECT_THAT(dir.names(), testing::ElementsAre("in.wav", "logo.png"));
    // ElementsAre allows one message only, so the next output must start with an empty log.
    ov_log()->clear();
  }
}

TEST_F(FilterSetup, AFilterThatCannotUseItsValueFailsTheJobBeforeAnyFileIsWritten) {
  const OvPcm sound = noisePcm(4800);
  const std::vector<OvFrame> clip = noiseClip(2, OV_FCC_I420, 64, 48, OvFramerate::f25p());
  // The start of a picture, and a state that names a picture which has moved since.
  const std::string moved = dir / "moved.png";
  ASSERT_EQ(OvImage::saveFrame(noiseFrame(OV_FCC_BGR3, 44, 44), moved), OV_OK);
  const std::string cut = dir.write("cut.png", readFile(moved).substr(0, 200));
  AnyDict movedState;
  // The state is stored while the picture still exists and used after its removal, so the failure
  // comes from the job and not from setting up the filter.
  configured<OvVideoFilter>("logo", {{"filename", moved}})->store(movedState);
  std::filesystem::remove(moved);
  const struct {
    bool video;
    const char* filter;
    AnyDict state;
    std::string message;
  } cases[] = {
      {false, "normalizer", {{"peakAfter", 0}}, "Filter normalizer can not use peakAfter 0"},
      // Its line would need more than 2 GiB.
      {false,
       "adelay",
       {{"delay", 10000000}},
       "Filter adelay can not use delay 10000000, the stream has 2 channels at 48000 Hz"},
      {true,
       "deinterlace",
       {{"state", AnyDict("deinterlace", "Top")}},
       "Filter deinterlace can not use deinterlace \"Top\""},
      {true, "logo", {{"filename", dir / "none.png"}}, "Filter logo can not use filename \"" + dir / "none.png\""},
      {true, "logo", {{"filename", cut}}, "Filter logo can not use filename \"" + cut + "\""},
      {true, "logo", movedState, "Filter logo can not use filename \"" + moved + "\""},
  };
  for (const auto& [video, filter, state, message] : cases) {
    SCOPED_TRACE(filter);
    useOutput(OV_PROFILE_RAW, "out.x", {formatOf(clip[0])}, {formatOf(sound)});
    // Both streams are linked in every case, and the filter goes to the one it is made for. The
    // other stream has nothing wrong with it, yet the whole job has to fail.
    linkStreams(rawInput(clip), video ? withFilter(filter, state) : ProcessParams());
    linkStreams(wavInput(sound), video ? ProcessParams() : withFilter(filter, state));
    EXPECT_EQ(transcoder.transcode(true), OV_ERR_FAILED);
    EXPECT_STREQ(transcoder.errorDesc(), "Can not open transcode link");
    // A picture's loader may say first what it could not read.
    EXPECT_EQ(userMessages(OV_LOG_ERROR).back(), message);
    EXPECT_THAT(dir.names(), testing::ElementsAre("cut.png", "in.wav", "in.yuv", "logo.png"));
    ov_log()->clear();
  }
}

}  // namespace
