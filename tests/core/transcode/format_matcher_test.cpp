/*
 * Checks which values a matcher sets on encoders and muxers when the source's format meets the
 * ranges that they allow. matchVideo and matchAudio build an encoder with the ranges and a decoder
 * with the source's format, run one match and return what the test control recorded. The result
 * holds nothing but values that were set, so comparing it whole also shows what was left alone.
 * The last test matches a whole pipe.
 */
#include "core/transcode/format_matcher.h"

#include "core/base/exception.h"
#include "core/codec/decode_pipe.h"
#include "tests/support/pipes.h"
#include "tests/support/presets.h"
#include "tests/support/values.h"

namespace {

const OvFramerate k25Top(25.0, OV_TOP_FIELD_FIRST);
const OvFramerate k25Bottom(25.0, OV_BOTTOM_FIELD_FIRST);

AnyDict size(int width, int height) { return AnyDict("w", width, "h", height); }
AnyDict rates(int type, const Any& range) { return AnyDict("type", type, "range", range); }
AnyVector only(const Any& element) { return AnyVector(element); }

class FormatMatcher : public PresetTest {
 protected:
  FormatMatcher() { addStandIns({OV_PLUGIN_MPEG2_ENCODER, OV_PLUGIN_MPEG_AUDIO_ENCODER, OV_PLUGIN_PS_MUXER}); }

  /// What a matcher sets on a video encoder that has the parameters `has`.
  AnyDict matchVideo(int flags, const AnyDict& source, const AnyDict& has, const OvPreset* preset = nullptr,
                     const char* module = OV_PLUGIN_MPEG2_ENCODER) {
    const auto encoder = createCodec<OvVideoEncoder>(module);
    encoder->setParamDict(has);
    const auto decoder = testDecoder(source);
    // Building the encoder and the decoder sets parameters too. The records are emptied here, so
    // that only the matcher's own calls are reported.
    control().clearRecords();
    EXPECT_EQ(OvFormatMatcher(flags, 0, preset).matchVideo(decoder.get(), 0, encoder.get()), OV_OK);
    return valuesSet(module, {"pal", "framerate", "width", "height", "frameAspect", "bitrate", "N", "M"});
  }

  AnyDict matchAudio(int flags, const AnyDict& source, const AnyDict& has) {
    const auto encoder = createCodec<OvAudioEncoder>("testaenc");
    encoder->setParamDict(has);
    const auto decoder = testDecoder({}, source);
    control().clearRecords();
    EXPECT_EQ(OvFormatMatcher(flags).matchAudio(decoder.get(), 0, encoder.get()), OV_OK);
    return valuesSet("testaenc", {"channels", "samplerate", "bitrate", "bitsPerSample"});
  }

  static AnyDict valuesSet(const char* module, std::initializer_list<const char*> names) {
    AnyDict values;
    for (const char* name : names) {
      if (const Any value = control().lastSet(module, name); value.isValid()) values.set(name, value);
    }
    return values;
  }
};

TEST_F(FormatMatcher, ChoosesAnAllowedSize) {
  // Width counts before height: 704 x 576 goes to 704 x 480 and not to 720 x 576. From 712 both
  // widths are 8 away, so the height decides, and at 528, which is 48 from either, the first entry
  // wins. Plain limits clamp each side on its own, so 3840 x 100 becomes 1920 x 240.
  const struct {
    Pair source;
    Any range;
    Pair expected;
  } cases[] = {
      {{720, 576}, AnyVector(size(720, 480), size(720, 576)), {720, 576}},
      {{704, 576}, AnyVector(size(720, 480), size(720, 576), size(704, 480)), {704, 480}},
      {{712, 576}, AnyVector(size(704, 480), size(720, 576)), {720, 576}},
      {{712, 528}, AnyVector(size(704, 480), size(720, 576)), {704, 480}},
      {{3840, 100}, AnyDict("wmin", 320, "wmax", 1920, "hmin", 240, "hmax", 1080), {1920, 240}},
  };
  for (const auto& [source, range, expected] : cases) {
    EXPECT_EQ(matchVideo(OV_MATCH_SIZE, AnyDict("width", source.first, "height", source.second), {"sizeRange", range}),
              AnyDict("width", expected.first, "height", expected.second));
  }
}

TEST_F(FormatMatcher, ChoosesAnAllowedFramerate) {
  const OvFramerate ntscDrop(29.97, OV_TOP_FIELD_FIRST, true);
  // An exact match wins wherever it stands. Otherwise 24 goes to 25 and not to 30, even if only 25
  // is interlaced, and 8 goes to 16, its double, though 7.6 is nearer. Among equal rates an
  // interlaced source prefers an interlaced entry, even with the other field order. With
  // canChangeDominance the source's own field order is set, although the range has only the
  // opposite one.
  const struct {
    OvFramerate source;
    AnyVector range;
    OvFramerate expected;
    bool canChangeDominance = false;
  } cases[] = {
      {k25Top, {OvFramerate::f25p(), k25Bottom, k25Top, ntscDrop}, k25Top},
      {ntscDrop, {OvFramerate::f59i(), ntscDrop}, ntscDrop},
      {k25Top, {OvFramerate::f25p(), k25Bottom}, k25Bottom},
      {k25Top, {OvFramerate::f25p(), k25Bottom}, k25Top, true},
      {OvFramerate(8.0), {OvFramerate(7.6), OvFramerate(16.0)}, OvFramerate(16.0)},
      {OvFramerate::f24p(), {OvFramerate::f30p(), k25Top, OvFramerate::f25p()}, OvFramerate::f25p()},
      {OvFramerate::f24p(), {OvFramerate::f30p(), k25Top}, k25Top, true},
  };
  for (const auto& [source, range, expected, canChangeDominance] : cases) {
    const AnyDict has("framerateRange", range, "canChangeDominance", canChangeDominance);
    EXPECT_EQ(matchVideo(OV_MATCH_FRAMERATE, {"framerate", source}, has), AnyDict("framerate", expected));
  }
}

TEST_F(FormatMatcher, MatchesTheRateAgainAfterTheSize) {
  // Setting the width makes the encoder announce another list of rates. The first choice of 25 is
  // then outdated, so the rate must be set once more, to 50.
  control().on("mpeg2venc.set.width", [](const OvCodec&, const Any&) {
    control().answer("mpeg2venc", "framerateRange", only(OvFramerate::f50p()));
    return OV_OK;
  });
  matchVideo(OV_MATCH_ALL, {}, AnyDict("framerateRange", only(k25Top), "sizeRange", only(size(1280, 720))));
  EXPECT_EQ(control().arguments("mpeg2venc.set.framerate"), AnyVector(k25Top, OvFramerate::f50p()));
}

TEST_F(FormatMatcher, ChoosesAnAllowedVideoBitrate) {
  const AnyDict cbr = rates(OV_BITRATE_CBR, Pair(1'000'000, 15'000'000));
  const AnyDict vbr = rates(OV_BITRATE_VBR, Pair(1'000'000, 9'800'000));
  // The source's type is preferred over the order of the list, and the rate is cut to the range,
  // as 4e9 to 15000000. For a variable source the expected target lies 1.4 times lower: 7e6 gives
  // 5e6, and 2e7 is held to a maximum of 9.8e6, which gives 7e6.
  const struct {
    double source;
    bool variable;
    AnyVector range;
    int type, target, max;
  } cases[] = {
      {4e9, false, {vbr, cbr}, OV_BITRATE_CBR, 15'000'000, 0},
      {8e6, false, only(vbr), OV_BITRATE_VBR, 8'000'000, 9'800'000},
      {7e6, true, only(cbr), OV_BITRATE_CBR, 5'000'000, 0},
      {2e7, true, {cbr, vbr}, OV_BITRATE_VBR, 7'000'000, 9'800'000},
  };
  for (const auto& [source, variable, range, type, target, max] : cases) {
    const AnyDict set =
        matchVideo(OV_MATCH_VIDEO_BITRATE, {"vBitrate", source, "vbr", variable}, {"bitrateRange", range});
    const OvBitrate& rate = set["bitrate"].asBitrate();
    EXPECT_EQ(std::tuple(rate.type, rate.target, rate.max), std::tuple(type, target, max));
  }
}

TEST_F(FormatMatcher, ChoosesAnAllowedAspect) {
  // The decoder's and the encoder's frames are 64 x 48.
  const AnyDict limits("min", 1.0, "max", 2.0);
  // An aspect of 0 stands for the shape of the frame itself, 64 / 48 = 1.33. So 1.3 takes 0.0,
  // only 0.03 off, rather than 1.2. From 1.5 both entries are 0.25 away and the larger is taken.
  const struct {
    double source;
    Any range;
    double expected;
  } cases[] = {
      {1.5, AnyVector(1.25, 1.75), 1.75}, {1.3, AnyVector(0.0, 1.2), 0.0}, {2.35, limits, 2.0}, {4.0 / 3, limits, 0.0}};
  for (const auto& [source, range, expected] : cases) {
    EXPECT_EQ(matchVideo(OV_MATCH_ASPECT, {"frameAspect", source}, {"aspectRange", range}),
              AnyDict("frameAspect", expected));
  }
}

TEST_F(FormatMatcher, CopiesTheGopOfMpegVideoOnly) {
  const auto gop = [](int n, int m, const char* codec = "MPEG-2") { return AnyDict("N", n, "M", m, "codec", codec); };
  const auto byP = [](int maxM, int maxP) { return AnyDict("minM", 0, "maxM", maxM, "minP", 1, "maxP", maxP); };
  const struct {
    AnyDict source, range, expected;
  } cases[] = {
      {gop(15, 3), byP(3, 4), {"N", 15, "M", 3}},
      {gop(15, 3), byP(3, 2), {"N", 9, "M", 3}},
      {gop(24, 3), {"minM", 1, "maxM", 2, "minN", 2, "maxN", 13}, {"N", 12, "M", 2}},
      {gop(15, 3, "H.264"), byP(3, 4), {}},
      {gop(15, 0), byP(3, 4), {}},
      {gop(15, 3), {"minM", 0, "maxM", 0, "minN", 2, "maxN", 13}, {}},
  };
  for (const auto& [source, range, expected] : cases) {
    EXPECT_EQ(matchVideo(OV_MATCH_GOP, source, {"gopRange", range}), expected);
  }
  EXPECT_EQ(matchVideo(OV_MATCH_GOP, gop(15, 3), {"gopRange", byP(3, 4)}, nullptr, "testvenc"), AnyDict());
}

TEST_F(FormatMatcher, ThePresetsRangesWinAndMissingOnesChangeNothing) {
  const AnyDict has("sizeRange", only(size(720, 576)), "framerateRange", only(k25Top));
  // The preset's size list replaces the encoder's, while its empty list of rates counts as none,
  // so the encoder's own 25 stays in force.
  const OvPreset preset(
      AnyDict("PresetMeta", AnyDict("sizeRange", only(size(352, 288)), "framerateRange", AnyVector())));
  EXPECT_EQ(matchVideo(OV_MATCH_ALL, {"pal", 1}, has, &preset),
            AnyDict("pal", 1, "width", 352, "height", 288, "framerate", k25Top));
  EXPECT_EQ(matchVideo(0, {"pal", 1}, has), AnyDict());
  EXPECT_EQ(matchVideo(OV_MATCH_ALL, {"vBitrate", 5e6}, {"sizeRange", AnyVector()}), AnyDict());
  EXPECT_EQ(matchVideo(OV_MATCH_ALL, {"width", Any(), "framerate", Any()}, has), AnyDict());
}

TEST_F(FormatMatcher, ChoosesAllowedAudioValues) {
  const AnyDict source("channels", 4, "samplerate", 44100, "bitsPerSample", 24, "aBitrate", 200);
  const AnyDict has("channelsRange", AnyVector(6, 2), "samplerateRange", AnyVector(32000, 48000), "bitrateRange",
                    AnyVector(rates(OV_BITRATE_VBR, only(200000)), rates(OV_BITRATE_CBR, AnyVector(128000, 192000))));
  // Channels 6 and 2 are equally far from 4, and the first is taken. The source's bitrate of 200
  // counts thousands, and the constant type with 192000 beats a variable one with exactly 200000.
  // Without a range for them, 24 bits become 16.
  EXPECT_EQ(matchAudio(OV_MATCH_ALL, source, has),
            AnyDict("channels", 6, "samplerate", 48000, "bitsPerSample", 16, "bitrate", OvBitrate(0, 192000)));
  EXPECT_EQ(matchAudio(OV_MATCH_SAMPLERATE, source, has), AnyDict("samplerate", 48000));
  EXPECT_EQ(matchAudio(OV_MATCH_ALL, source, {"bitsPerSampleRange", AnyVector(16, 20)}), AnyDict("bitsPerSample", 20));

  // A refused sample size is put up with, but a refused number of channels must reach the caller
  // as an exception.
  control().fail("testaenc.set.bitsPerSample", OV_ERR_INVALID_PARAM);
  EXPECT_NO_THROW(matchAudio(OV_MATCH_ALL, source, has));
  control().fail("testaenc.set.channels", OV_ERR_INVALID_PARAM);
  EXPECT_THROW(matchAudio(OV_MATCH_ALL, source, has), OvParamException);
}

TEST_F(FormatMatcher, SurplusStreamsOfAPipeFollowTheFirstOfTheFile) {
  control().answer("psmux", "maxStreams", AnyDict("vids", 2, "auds", 3, "subs", 0, "total", 5));
  control().answer("mpegaenc", "channelsRange", AnyVector(1, 2, 6));
  control().answer("mpeg2venc", "sizeRange", only(size(720, 576)));
  const auto pipe = newPipe(OV_PROFILE_DVD);
  for (int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO, OV_STREAM_AUDIO}) pipe->addStream(type);
  const auto decoder =
      opened<OvDecodePipe>("testdec", AnyDict("videoStreams", only(AnyDict("pal", 1)), "audioStreams",
                                              AnyVector(AnyDict("channels", 6), AnyDict("channels", 1))));
  control().clearRecords();
  EXPECT_EQ(OvFormatMatcher().matchFile(decoder.get(), pipe.get()), OV_OK);
  // The file has two audio streams, of 6 and 1 channels, so the third encoder falls back on the
  // first stream and gets 6. The single video stream serves both video encoders.
  EXPECT_EQ(control().arguments("mpegaenc.set.channels"), AnyVector(6, 1, 6));
  EXPECT_EQ(control().arguments("mpeg2venc.set.width"), AnyVector(720, 720));
  EXPECT_EQ(control().lastSet("psmux", "pal"), 1);
}

}  // namespace
