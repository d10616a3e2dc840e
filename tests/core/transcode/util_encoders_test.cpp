/*
 * Checks how settings for an encode pipe are worked out: copied from a decoder, split from a total
 * bitrate, or read back from the codecs. The fixture builds a DVD pipe whose codecs give the
 * answers a test prescribes, so a test sets ranges and rates first and then calls OvUtil on the
 * pipe. Results come back in the fixture's video and audio lists, one entry per stream, or show in
 * the recorded set calls. The lists live through a whole test, so what one call leaves in them is
 * still there at the next.
 */
#include "core/base/util.h"
#include "core/codec/decode_pipe.h"
#include "tests/support/log_capture.h"
#include "tests/support/pipes.h"
#include "tests/support/presets.h"
#include "tests/support/values.h"

namespace {

// Makes a list with a single entry. The range is either a Pair of lowest and highest rate or a
// list of the steps that can be chosen.
AnyVector ranges(int type, const Any& range) { return AnyVector(Any(AnyDict("type", type, "range", range))); }

// OvBitrate's own comparison leaves members out.
auto members(const OvBitrate& rate) { return std::tuple(rate.type, rate.target, rate.min, rate.max, rate.mode); }

class EncoderSetup : public PresetTest {
 protected:
  EncoderSetup() {
    addStandIns({OV_PLUGIN_MPEG2_ENCODER, OV_PLUGIN_MPEG_AUDIO_ENCODER, OV_PLUGIN_PS_MUXER});
    // Room for two video streams lets a test add a second one to the pipe.
    control().answer("psmux", "maxStreams", AnyDict("vids", 2, "auds", 2, "subs", 0, "total", 4));
    pipe = newPipe(OV_PROFILE_DVD);
  }

  CodecPtr<OvEncodePipe> pipe;
  AnyVector video;
  AnyVector audio;
};

TEST_F(EncoderSetup, CopiesTheNamedParametersAndDropsRefusedOnes) {
  const auto decoder = opened<OvDecodePipe>(
      "testdec",
      AnyDict("videoStreams", AnyVector(Any(AnyDict("width", 720, "height", 576))), "audioStreams", AnyVector()));
  // The refused width comes first in the list, so the height at its end proves that neither a
  // refusal nor an unknown name stops the copying.
  control().fail("mpeg2venc.set.width", OV_ERR_INVALID_PARAM);
  LogCapture log;
  OvUtil::matchParams(decoder.get(), OV_STREAM_VIDEO, pipe.get(), AnyVector("width", "unknown", "height"));
  EXPECT_EQ(pipe->getParam("video0/height"), 576);
  OvUtil::matchParams(decoder.get(), OV_STREAM_AUDIO, pipe.get(), {});
  // Without streams the pipe has no encoder to copy to, which must be logged and not crash.
  pipe->clearStreams();
  OvUtil::matchParams(decoder.get(), OV_STREAM_VIDEO, pipe.get(), {});
  for (const char* line : {"Can not match param:unknown", "OvUtil::matchParams Invalid audio stream nr",
                           "OvUtil::matchParams - No encoder"}) {
    EXPECT_TRUE(log.contains(line)) << line;
  }
}

TEST_F(EncoderSetup, TriesVariantsOfARefusedFramerate) {
  const OvFramerate source(29.97, OV_PROGRESSIVE, false, OV_PULLDOWN_DOUBLE);
  const AnyVector attempts(source, OvFramerate::f29p(), OvFramerate(29.97, OV_PROGRESSIVE, true, OV_PULLDOWN_DOUBLE),
                           OvFramerate(29.97, OV_TOP_FIELD_FIRST, false, OV_PULLDOWN_DOUBLE));
  const auto decoder = testDecoder(AnyDict("framerate", source));
  AnyVector expected;
  // Each round accepts the next variant and refuses those before it. The expected list grows by
  // one per round: if the third is accepted, exactly the first three must have been tried, in this
  // order.
  for (const Any& accepted : attempts) {
    control().on("mpeg2venc.set.framerate",
                 [&](const OvCodec&, const Any& rate) { return rate == accepted ? OV_OK : OV_ERR_INVALID_PARAM; });
    control().clearRecords();
    OvUtil::matchParams(decoder.get(), OV_STREAM_VIDEO, pipe.get(), AnyVector(Any("framerate")));
    EXPECT_EQ(control().arguments("mpeg2venc.set.framerate"), expected << accepted);
  }
}

TEST_F(EncoderSetup, AudioTakesItsStepAndVideoSharesTheRest) {
  pipe->addVideoStream();
  control().answer("mpeg2venc", "bitrateRange", ranges(OV_BITRATE_CBR, Pair(0, 100'000'000)));
  control().answer("mpegaenc", "bitrateRange",
                   ranges(OV_BITRATE_CBR, AnyVector(32000, 64000, 128000, 192000, 256000, 384000)));
  const int cases[][2] = {
      {499'999, 32000}, {500'000, 64000}, {700'000, 128000}, {1'000'000, 192000}, {10'000'000, 384000}};
  // The total selects the audio step, and the two video streams halve what is left. For 700,000
  // audio takes 128,000 and each video stream (700,000 - 128,000) / 2 = 286,000. Above the last
  // threshold audio stays at the highest step.
  for (auto [total, audioRate] : cases) {
    EXPECT_TRUE(OvUtil::targetBitrate(pipe.get(), total, video, audio));
    const OvBitrate share(OV_BITRATE_CBR, (total - audioRate) / 2);
    EXPECT_EQ(audio, AnyVector(Any(OvBitrate(OV_BITRATE_CBR, audioRate))));
    EXPECT_EQ(video, AnyVector(share, share));
  }

  // Without a range the audio keeps its current rate: 5,536,000 - 1,536,000 leaves 4,000,000, or
  // 2,000,000 for each video stream.
  control().answer("mpegaenc", "bitrateRange", Any());
  control().answer("mpegaenc", "bitrate", OvBitrate(OV_BITRATE_CBR, 1'536'000));
  OvUtil::targetBitrate(pipe.get(), 5'536'000, video, audio);
  EXPECT_EQ(audio[0].asBitrate().target, 1'536'000);
  EXPECT_EQ(video[0].asBitrate().target, 2'000'000);
}

TEST_F(EncoderSetup, VideoRatesStayWithinTheEncodersRange) {
  // With no audio the whole total goes to the video stream, so the expected rates follow from the
  // total directly.
  pipe->removeStreams(OV_STREAM_AUDIO);
  const AnyVector cbr = ranges(OV_BITRATE_CBR, Pair(1'000'000, 8'000'000));
  const AnyVector vbr = ranges(OV_BITRATE_VBR, Pair(1'000'000, 20'000'000));
  const OvBitrate variable(OV_BITRATE_VBR, 4'000'000, 500'000, 6'000'000);
  const OvBitrate quality(OV_BITRATE_CQT, 0, 0, 0, 4);
  // Targets are held within the range, so 10 becomes 1,000,000. Constant quality changes to CBR if
  // that is offered, else to VBR. A VBR maximum keeps its ratio to the target, here 6 to 4, so
  // 10,000,000 gets 15,000,000 and 18,000,000 is capped at 20,000,000; without an earlier maximum
  // it is 1.3 times the target. A VBR rate facing a CBR range stays unchanged, as does a rate
  // without a range.
  const struct {
    OvBitrate current;
    AnyVector range;
    int total;
    OvBitrate expected;
  } cases[] = {
      {{}, cbr, 10, {OV_BITRATE_CBR, 1'000'000}},
      {quality, {vbr[0], cbr[0]}, 10'000'000, {OV_BITRATE_CBR, 8'000'000}},
      {quality, vbr, 10'000'000, {OV_BITRATE_VBR, 10'000'000, 0, 13'000'000}},
      {{OV_BITRATE_VBR, 0}, vbr, 10'000'000, {OV_BITRATE_VBR, 10'000'000, 0, 13'000'000}},
      {variable, vbr, 10'000'000, {OV_BITRATE_VBR, 10'000'000, 500'000, 15'000'000}},
      {variable, vbr, 18'000'000, {OV_BITRATE_VBR, 18'000'000, 500'000, 20'000'000}},
      {variable, cbr, 10'000'000, variable},
      {quality, {}, 10'000'000, quality},
  };
  for (const auto& [current, range, total, expected] : cases) {
    control().answer("mpeg2venc", "bitrate", current);
    control().answer("mpeg2venc", "bitrateRange", range);
    OvUtil::targetBitrate(pipe.get(), total, video, audio);
    EXPECT_EQ(members(video[0].asBitrate()), members(expected));
  }
}

TEST_F(EncoderSetup, ReadsTheTargetsAndSubtractsThemFromTheEstimate) {
  control().answer("mpeg2venc", "bitrate", OvBitrate(OV_BITRATE_CBR, 8'000'000));
  control().answer("mpegaenc", "bitrate", OvBitrate(OV_BITRATE_CBR, 192'000));
  control().answer("psmux", "correctEstimate", 8500 * 1024);
  int rest = 0;
  OvUtil::getRates(pipe.get(), video, audio, &rest);
  // The estimate of 8500 * 1024 counts as 8,500,000, and taking off 8,000,000 and 192,000 leaves
  // 308,000.
  EXPECT_EQ(rest, 308'000);
  OvUtil::getRates(pipe.get(), video, audio, nullptr);
  // The pipe has one stream of each kind, but getRates() appends to the lists without clearing
  // them, so two calls leave two entries.
  EXPECT_EQ(video, AnyVector(8'000'000, 8'000'000));
  EXPECT_EQ(audio, AnyVector(192'000, 192'000));
}

TEST(EncoderParams, StructParametersLoseTheirPrefix) {
  EXPECT_EQ(OvUtil::codecStructParam("enc.x"), "x");
  // Nothing after the dot, or no dot at all, gives an invalid value rather than an empty name.
  for (const char* name : {"enc.", "width"}) EXPECT_FALSE(OvUtil::codecStructParam(name).isValid());
}

}  // namespace
