/*
 * Checks the "testgen" decoder, which makes its own pictures and sound from a description instead
 * of reading them from a file. The helpers build a description, open a pipe over it and fetch the
 * next frame or samples; the tests then compare single pixels, rendered text, raw sample bytes and
 * published parameters. Expected values come from arithmetic on size, rate and duration, or from a
 * second pipe that reaches the same state another way. The position lives in the pipe, so the
 * order of seeks, reads and overrides matters.
 */
#include "core/codec/test_generator.h"

#include "core/codec/factory.h"
#include "core/media/image.h"
#include "core/media/sound_bytes.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/ink.h"
#include "tests/support/pcm.h"
#include "tests/support/pipes.h"
#include "tests/support/values.h"

namespace {

using TestGenerator = EngineTest;
using Generator = CodecPtr<OvDecodePipe>;

// Eleven even steps from 0 to 255, i * 25.5 with halves rounded up: 25.5 gives 26 and 76.5 gives
// 77.
constexpr int kGrays[] = {0, 26, 51, 77, 102, 128, 153, 179, 204, 230, 255};

/// Ten seconds of 640x480, whose units are 40 and 30 pixels.
AnyDict video(const AnyDict& changes = {}) {
  AnyDict description{{"framerate", 25.0}, {"width", 640}, {"height", 480}, {"frames", 250}};
  description.update(changes);
  return description;
}

Generator generator(const Any& video, const Any& audio = Any(), const Any& mode = Any()) {
  // An invalid description stands for no stream and becomes an empty list, so a pipe can have
  // sound alone.
  const auto listOf = [](const Any& stream) { return stream.isValid() ? AnyVector(stream) : AnyVector(); };
  return opened<OvDecodePipe>("testgen",
                              {{"streams", AnyDict("vids", listOf(video), "auds", listOf(audio))}, {"mode", mode}});
}

unsigned rgbAt(const OvFrame& frame, int x, int y) {
  const auto [b, g, r] = colourAt(frame, x, y);
  return r << 16 | g << 8 | b;
}

// The frame belongs to the pipe, so the reference must not be used after the pipe is gone.
const OvFrame& nextFrame(OvDecodePipe& pipe) {
  EXPECT_EQ(pipe.readFrame(0), OV_OK);
  return *pipe.getFramePtr(0);
}

std::string nextSamples(OvDecodePipe& pipe, int count) {
  const int read = pipe.readSamples(count, 0);
  EXPECT_EQ(read, pipe.getAudioPtr(0)->count);
  return pcmBytes(*pipe.getAudioPtr(0));
}

TEST_F(TestGenerator, OpensTheStreamsOfItsRecords) {
  GeneratorVParams v;
  v.duration = MediaTime(2.5, OV_TIMESCALE);
  v.framerate = OvFramerate(29.97, OV_TOP_FIELD_FIRST, true);
  v.width = 80;
  v.height = 64;
  v.FOURCC = OV_FCC_I420;
  // The generator keeps to its own formats: the I420 and 48000 asked for here come out as BGR4 and
  // 44100 below.
  const GeneratorAParams a{.duration = v.duration, .samplerate = 48000};
  const Generator pipe(OvTestGenerator::create(&v, &a));
  ASSERT_EQ(pipe->open(), OV_OK);

  // 2.5 s at 29.97 are 74.9 frames, of which the 74 whole ones count. The frame aspect is 80 / 64
  // = 1.25.
  const AnyDict expectedVideo{{"codec", "BGR4"},
                              {"videoCodec", "BGR4"},
                              {"FOURCC", OV_FCC_BGR4},
                              {"width", 80},
                              {"height", 64},
                              {"frameAspect", 1.25},
                              {"pixelAspect", 1.0},
                              {"pal", 0},
                              {"framerate", OvFramerate::f59i()},
                              {"frames", 74},
                              {"duration", 2.5},
                              {"vDuration", 2.5},
                              {"nrViews", 1}};
  const AnyDict expectedAudio{{"codec", "PCM"},      {"samplerate", 44100}, {"channels", 2},      {"bitsPerSample", 16},
                              {"bytesPerSample", 2}, {"duration", 2.5},     {"samples", 110250LL}};
  EXPECT_EQ(pipe->getParam("video0"), expectedVideo);
  EXPECT_EQ(pipe->getParam("audio0"), expectedAudio);
  EXPECT_EQ(pipe->select(OV_STREAM_AUDIO, 0), OV_OK);
  // Choosing the audio stream has dropped the video stream, and the failed choice of a second
  // video stream must not change that.
  EXPECT_EQ(pipe->select(OV_STREAM_VIDEO, 1), OV_ERR_FAILED);
  AnyDict selected;
  pipe->selected(selected);
  EXPECT_EQ(selected, AnyDict("video", AnyVector(), "audio", AnyVector(Any(0))));

  EXPECT_EQ(pipe->readFrame(-1), OV_ERR_FAILED);
  EXPECT_STREQ(pipe->errorDesc(), "testgen.readFrame: invalid video stream #");
  pipe->close();
  EXPECT_EQ(pipe->getAudioPtr(0), nullptr);
  EXPECT_STREQ(pipe->errorDesc(), "testgen.getAudioPtr: stream not opened");

  // 10 / 9.1 is about 1.0989 s; turning such a duration back into frames must not lose one to
  // rounding.
  EXPECT_EQ(generator(video({{"framerate", 9.1}, {"frames", 10}}))->nrFrames(0), 10);
}

TEST_F(TestGenerator, DrawsTheWholePattern) {
  const Generator pipe = generator(video({{"framerate", 29.97}, {"frameAspect", 2.0}}));
  // Frame 33 at 30 frames per timecode second is 00:00:01:03, the text looked for below.
  pipe->seekToFrame(33, 0);
  const OvFrame& frame = nextFrame(*pipe);
  const struct {
    const char* what;
    int x;
    int y;
    unsigned rgb;
  } cases[] = {
      {"ground", 330, 100, 0x808080},      {"edge", 639, 100, 0xFFFFFF},          {"middle", 330, 240, 0xFFFFFF},
      {"grid column", 350, 100, 0xAAAAAA}, {"grid row", 330, 240 - 45, 0xAAAAAA}, {"first field", 505, 15, 0xFFFF00},
      {"between", 505, 16, 0x808080},      {"second field", 624, 74, 0x00FFFF},   {"information", 15, 74, 0x800000},
      {"counter", 224, 445, 0x303030},     {"view", 490, 386, 0x303030},          {"circle side", 570, 241, 0xFFFFFF},
      {"circle top", 480, 105, 0xFFFFFF},  {"cell", 15, 448, 0x303030},           {"gap", 33, 460, 0x808080},
      {"lit cell", 76, 449, 0xFFFFFF},     {"its rim", 92, 460, 0x303030},        {"last cell", 611, 460, 0x303030},
      {"its cut end", 612, 460, 0x808080},
  };
  for (const auto& [what, x, y, rgb] : cases) EXPECT_EQ(rgbAt(frame, x, y), rgb) << what;
  const unsigned bars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(rgbAt(frame, 15 + 40 * i, 209), bars[i]);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(rgbAt(frame, 33 + 27 * i, 300), kGrays[i] * 0x010101u);

  // The frame aspect of 2 on 640x480, which is 4:3, makes pixels of 2 / (4 / 3) = 3:2. Ground
  // colours are in the order blue, green, red.
  const struct {
    const char* text;
    OvPoint box;
    int width;
    std::array<int, 3> ground;
  } lines[] = {{"640x480 29.97p", {15, 15}, 270, {0, 0, 0x80}},
               {"2:1 px.3:2", {15, 45}, 270, {0, 0, 0x80}},
               {"00:00:01:03", {15, 386}, 210, {0x30, 0x30, 0x30}},
               {"#        33", {15, 416}, 210, {0x30, 0x30, 0x30}},
               {"view #1", {490, 386}, 126, {0x30, 0x30, 0x30}}};
  OvTextRenderingOptions mono;
  mono.fontdir_regular = ov_registry()->defaultFontFile(1);
  mono.charSizePt = 26;
  for (const auto& [text, box, width, ground] : lines) {
    const OvFrame expected =
        withText(flatFrame(OV_FCC_BGR4, 640, 480, ground), subtitleOf(text, {box.x() + 4, box.y() - 3}), mono);
    // Compares just 20 rows and the width of the box, at 4 bytes a pixel, so the rest of the
    // pattern does not have to be on the expected frame.
    for (int y = box.y() + 4; y < box.y() + 24; ++y) {
      ASSERT_EQ(rowOf(frame, y).substr(box.x() * 4, width * 4), rowOf(expected, y).substr(box.x() * 4, width * 4))
          << text;
    }
  }
}

TEST_F(TestGenerator, SeekingDrawsTheFrameThatReadingWouldReach) {
  const Generator read = generator(video({{"frames", 2}, {"nrViews", 2}}));
  // The description says two frames, but four reads succeed: the count does not end the reading.
  for (int number = 0; number < 4; ++number) EXPECT_EQ(nextFrame(*read).frameNumber, number);
  const Generator sought = generator(video({{"nrViews", 11}}));
  sought->seekToFrame(3, 0);
  EXPECT_TRUE(samePixels(nextFrame(*sought), *read->getFramePtr(0)));
  EXPECT_EQ(nextFrame(*sought).frameNumber, 4);
  EXPECT_EQ(OvFrame_nrViews(sought->getFramePtr(0)), 1);

  const OvFrame& first = *read->getFramePtr(0);
  ASSERT_EQ(OvFrame_nrViews(&first), 2);
  EXPECT_EQ(first.nextView->frameNumber, 3);
  // The two views may differ only inside this part of the "view #" line, where the number stands;
  // value() needs at least one differing pixel.
  EXPECT_TRUE(OvRect(580, 386, 616, 416).contains(inkBox(*first.nextView, first).value()));
}

TEST_F(TestGenerator, ClipsThePatternToAnySizeAndAspect) {
  for (const auto& [width, height] : {std::pair{16, 64}, {64, 15}, {1, 32}, {32, 1}, {33, 31}, {90, 640}}) {
    // Extreme aspects and sizes down to one pixel push parts of the pattern off the frame; the
    // bottom left pixel still has to be the white edge.
    for (const double aspect : {0.0, 1e-9, 50.0, 1e300}) {
      const Generator pipe = generator(video({{"width", width}, {"height", height}, {"frameAspect", aspect}}));
      EXPECT_TRUE(nextFrame(*pipe).hasShape(OV_FCC_BGR4, width, height));
      EXPECT_EQ(rgbAt(*pipe->getFramePtr(0), 0, height - 1), 0xFFFFFFu);
    }
  }
}

TEST_F(TestGenerator, APictureGivesOnlyItsSizeAndFormat) {
  const OvFrame argb = noiseFrame(OV_FCC_ARGB, 640, 480);
  // The first entry of the picture list cannot be loaded, so the frame after it is used. It
  // replaces the width of 0 and passes on its ARGB format, but not its noise.
  const Generator fromFrame =
      generator(video({{"width", 0}, {"picture", AnyVector(dir / "none.png", Any::pointer(&argb))}}));
  EXPECT_EQ(fromFrame->getVideoParam(0, "codec"), "ARGB");
  EXPECT_TRUE(nearPixels(nextFrame(*fromFrame), nextFrame(*generator(video())), 0));

  ASSERT_EQ(OvImage::saveFrame(noiseFrame(OV_FCC_BGR3, 110, 20), dir / "a.png"), OV_OK);
  const Generator bars = generator(video({{"picture", dir / "a.png"}}), Any(), "graybar");
  const OvFrame& frame = nextFrame(*bars);
  ASSERT_TRUE(frame.hasShape(OV_FCC_BGR4, 110, 20));
  // The 110x20 of the picture wins over the described 640x480, so the eleven bars are 10 pixels
  // wide: x = 109 falls in bar 10, white.
  for (int x = 0; x < 110; ++x) {
    for (int y : {0, 15, 19}) EXPECT_EQ(rgbAt(frame, x, y), kGrays[x / 10] * 0x010101u);
  }
}

TEST_F(TestGenerator, RefusesIncompleteDescriptions) {
  const OvFrame yuv = blankFrame(OV_FCC_I420, 64, 64);
  // The changes are laid over the complete description of video(), so a case spoils one thing. An
  // integer 25 is no frame rate here, though 25.0 is.
  const std::pair<AnyDict, const char*> cases[] = {
      {{{"framerate", 25}}, "framerate not set"},
      {{{"width", 16}, {"height", 16}}, "invalid dimensions"},
      {{{"width", 0}}, "invalid dimensions"},
      {{{"frames", Any()}}, "duration not set"},
      {{{"picture", dir / "none.png"}}, "no pics loaded"},
      {{{"picture", Any(&yuv, 64)}}, "no pics loaded"},
      {{{"picture", Any::pointer(&yuv)}}, "only RGB supported"},
  };
  for (const auto& [changes, message] : cases) EXPECT_ASSERTION(generator(video(changes)), message);

  const auto pipe = configured<OvDecodePipe>("testgen");
  EXPECT_EQ(pipe->open(), OV_ERR_INVALID_ARG);
  pipe->setParam("streams", AnyDict("vids", AnyVector(Any(video())), "auds", AnyVector(Any(AnyDict()))));
  EXPECT_ASSERTION(pipe->open(), "duration not set");
  // The video description was complete, but the refused audio must not leave a half-opened pipe.
  EXPECT_EQ(pipe->nrStreams(OV_STREAM_ALL), 0);
}

TEST_F(TestGenerator, PlaysTheClipOnceASecond) {
  std::string second = pcmBytes(*std::unique_ptr<OvPcm>(OvSoundBytes::create(0)));
  // One second of 16-bit stereo at 44100: a longer clip is cut and a shorter one is followed by
  // silence.
  second.resize(44100 * 4);
  const std::string whole = second + second + second.substr(0, 22050 * 4);

  const Generator pipe = generator(Any(), AnyDict("duration", 2.5));
  std::string played;
  // Three reads ask for 144000 samples of 110250, so the last returns 14250.
  for (int i = 0; i < 3; ++i) played += nextSamples(*pipe, 48000);
  EXPECT_TRUE(played == whole);
  EXPECT_EQ(pipe->readSamples(1, 0), OV_ERR_END_OF_STREAM);
  EXPECT_EQ(std::pair(pipe->getAudioPtr(0)->count, pipe->getAudioPtr(0)->meta), std::pair(0, int64_t{110250}));

  // Sample 88007 lies 193 before the third second, so the read crosses the restart of the clip at
  // 88200.
  ASSERT_EQ(pipe->seekToSample(88007, 0), OV_OK);
  EXPECT_TRUE(nextSamples(*pipe, 500) == whole.substr(88007 * 4, 2000));
  EXPECT_EQ(pipe->seekToSample(-1, 0), OV_ERR_INVALID_ARG);
  EXPECT_ASSERTION(pipe->seekToSample(110250, 0), "testgen: seek over end");

  const Generator silent = generator(Any(), AnyDict("samples", 100, "mode", OV_GENERATOR_SILENCE));
  EXPECT_EQ(nextSamples(*silent, 500), std::string(400, '\0'));
}

TEST_F(TestGenerator, OverridesChangeTheStreamsAndSurviveARestore) {
  const Generator pipe = generator(video({{"frames", 0}}), AnyDict("samples", 0), "pattern");
  const auto override = [&](const char* name, const Any& value) {
    return pipe->setOverride(OV_STREAM_VIDEO, 0, name, value);
  };
  pipe->seekToFrame(7, 0);
  EXPECT_EQ(override("frameAspect", 2.0), OV_OK);
  EXPECT_EQ(pipe->getFramePtr(0)->frameNumber, 7);
  EXPECT_EQ(override("framerate", OvFramerate::f29p()), OV_OK);
  EXPECT_EQ(override("duration", 2.0), OV_OK);
  EXPECT_EQ(override("frameAspect", 0.0), OV_ERR_INVALID_ARG);
  EXPECT_EQ(override("framerate", "fast"), OV_ERR_INVALID_ARG);
  EXPECT_EQ(pipe->setOverride(OV_STREAM_AUDIO, 0, "duration", 1.0), OV_ERR_FAILED);

  AnyDict state;
  pipe->store(state);
  EXPECT_EQ(state["mode"], "pattern");
  const Generator restored(OvDecFactory::restoreDecoder(pipe->getParam("filename"), state));
  ASSERT_TRUE(restored);
  // The video duration also sets the length of the sound, which refuses an override of its own.
  const Generator expected =
      generator(video({{"frameAspect", 2.0}, {"framerate", 29.97}, {"duration", 2.0}}), AnyDict("duration", 2.0));
  for (OvDecodePipe* changed : {pipe.get(), restored.get()}) {
    for (const char* stream : {"video0", "audio0"}) EXPECT_EQ(changed->getParam(stream), expected->getParam(stream));
    // The pattern shows its frame number, so equal pixels also mean that the pipe no longer stands
    // at frame 7.
    EXPECT_TRUE(samePixels(nextFrame(*changed), *expected->getFramePtr(0)));
    EXPECT_EQ(changed->getFramePtr(0)->framerate, OvFramerate::f29p());
  }

  EXPECT_EQ(override("framerate", Any()), OV_OK);
  // Back at 25, the duration override still holds: 2.0 * 25 = 50.
  EXPECT_EQ(pipe->nrFrames(0), 50);
}

}  // namespace
