/*
 * Compares the timecode and subtitle filters, pixel by pixel, with pictures on which the test
 * support code has drawn the expected text. The source pictures are flat, so a wrong glyph,
 * position, size or colour shows up as a difference. Frame number and framerate together give the
 * time from which a filter picks its text. Further tests store and restore settings, and check
 * which bad values are refused by setParam(), by open() or by apply().
 */
#include <cmath>

#include "core/base/log_level.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/ink.h"
#include "tests/support/log_capture.h"
#include "tests/support/pipes.h"
#include "tests/support/values.h"

namespace {

using Filter = CodecPtr<OvVideoFilter>;

OvFrame numbered(int number, const OvFramerate& rate = OvFramerate::f25p(), uint32_t fourcc = OV_FCC_BGR4) {
  OvFrame frame = flatFrame(fourcc, 400, 200, {100, 120, 140});
  frame.frameNumber = number;
  frame.framerate = rate;
  return frame;
}

// at(0) throws when the filter delivers no frame, so a missing result cannot pass unnoticed.
OvFrame filtered(OvVideoFilter& filter, const OvFrame& frame) { return filterFrame(filter, frame).at(0); }

AnyDict stateOf(const OvVideoFilter& filter) {
  AnyDict state;
  filter.store(state);
  return state;
}

/// A picture of 200 lines has a timecode of size 17, 25 lines above its bottom and at 35% of its width.
OvFrame withTimecode(const OvFrame& frame, const char* text, OvPoint position = {140, 175}) {
  // For the 400 by 200 pictures of numbered() the default position is x = 0.35 * 400 = 140 and y =
  // 200 - 25 = 175.
  return withText(frame, subtitleOf(text, position), defaultFonts(17));
}

using TimecodeBurnIn = EngineTest;

TEST_F(TimecodeBurnIn, WritesTheTimecodeOrTheNumber) {
  const OvFramerate dropFrame(29.97, OV_PROGRESSIVE, true);
  // Frame 90000 at 25 fps is 3600 s, one hour. Drop-frame counting skips the numbers 00 and 01 at
  // the start of a minute, except each tenth, so frame 1800 reads 00;01;00;02. An offset of -1 on
  // frame 0 wraps back to the last frame of the day. In frame number mode the offset is simply
  // added: 5 + 100 = 105. Setting one coordinate leaves the other at its default.
  const struct {
    AnyDict params;
    OvFrame frame;
    const char* text;
    OvPoint position{140, 175};
  } cases[] = {
      {{}, numbered(90000), "01:00:00:00*"},
      {{}, numbered(1800, dropFrame, OV_FCC_I420), "00;01;00;02*"},
      {{{"startOffset", -1}}, numbered(0, OvFramerate::f25p(), OV_FCC_UYVY), "23:59:59:24*"},
      {{{"startOffset", -1}}, numbered(0, dropFrame), "23;59;59;29*"},
      {{{"mode", "Frame number"}, {"startOffset", 100}}, numbered(5, OvFramerate::f50i()), "105"},
      {{{"mode", OV_TIMECODE_MODE_FRAME_NUMBER}, {"positionX", 10}}, numbered(5), "5", {10, 175}},
      {{{"mode", OV_TIMECODE_MODE_TIMECODE}, {"positionY", 10}}, numbered(5), "00:00:00:05*", {140, 10}},
  };
  for (const auto& [params, frame, text, position] : cases) {
    const Filter filter = opened<OvVideoFilter>("timecode", params);
    EXPECT_TRUE(samePixels(filtered(*filter, frame), withTimecode(frame, text, position))) << text;
  }
}

TEST_F(TimecodeBurnIn, ShowsTheStarInOneFieldOfAnInterlacedFrame) {
  const OvFrame frame = numbered(8, OvFramerate::f50i());
  const OvFrame result = filtered(*opened<OvVideoFilter>("timecode"), frame);
  const OvFrame fields[] = {withTimecode(frame, "00:00:00:08*"), withTimecode(frame, "00:00:00:08")};
  // Even rows must match the text with the star and odd rows the text without it.
  for (int y = 0; y < frame.height(); ++y) EXPECT_TRUE(rowOf(result, y) == rowOf(fields[y % 2], y)) << y;
}

TEST_F(TimecodeBurnIn, CountsFromTheInPointOfEachRunAlsoAfterARestore) {
  // The green value 263 does not fit a byte and wraps to 7, which is the green of the colour
  // expected below.
  const Filter original = configured<OvVideoFilter>(
      "timecode", {{"start", "InPoint"}, {"startOffset", 2}, {"positionX", 8}, {"colorG", 256 + 7}});
  AnyDict state = stateOf(*original);
  // The regular font stands in for one that is not installed.
  state["renderingOptions"].asDict().set("fontdir_bold", dir / "none.ttf");
  const Filter filter = configured<OvVideoFilter>("timecode");
  ASSERT_EQ(filter->restore(state), OV_OK);
  // The missing font path is kept in the state as it was given, although another font is used for
  // drawing.
  EXPECT_EQ(stateOf(*filter), state);

  const OvColor colour(255, 7, 255);
  // The first frame of a run sets the in point, whatever its number. The frame 25 later counts 25
  // + 2 = 27, which is 00:00:01:02 at 25 fps. The second run starts at a lower number, so an in
  // point left over from the first would show.
  for (const int first : {500, 40}) {
    ASSERT_EQ(filter->open(), OV_OK);
    filtered(*filter, numbered(first));
    // The expected text can be drawn on frame 0, because numbered() pictures of one format have
    // the same pixels whatever their number.
    EXPECT_TRUE(samePixels(filtered(*filter, numbered(first + 25)),
                           withText(numbered(0), subtitleOf("00:00:01:02*", {8, 175}), defaultFonts(17), &colour)));
  }

  // A state with nothing but the name puts offset, position and colour back to their defaults,
  // while start is still InPoint.
  ASSERT_EQ(filter->restore({{"name", "timecode"}}), OV_OK);
  const AnyDict reset = stateOf(*filter);
  EXPECT_EQ(AnyVector(reset["start"], reset["startOffset"], reset["positionX"], reset["colorG"]),
            AnyVector("InPoint", 0, -1, 255));
  // The offset is found in the stored state but cannot be read as a parameter.
  EXPECT_FALSE(filter->getParam("startOffset").isValid());
}

TEST_F(TimecodeBurnIn, FailsEachFrameThatItCannotWriteInto) {
  const Filter filter = opened<OvVideoFilter>("timecode", {{"font_filename", dir / "none.ttf"}});
  OvFrame frame = numbered(0);
  // A missing font does not fail open(); it fails the frame, and a usable font set on the open
  // filter lets the next frame succeed.
  EXPECT_EQ(filter->apply(frame), OV_ERR_FAILED);
  EXPECT_STREQ(filter->errorDesc(), "Unable to load font rendering library.");
  filter->setParam("font_filename", ov_registry()->defaultFontFile());
  EXPECT_EQ(filter->apply(frame), OV_OK);
  EXPECT_TRUE(samePixels(frame, withTimecode(numbered(0), "00:00:00:00*")));

  // A grey picture is a format that the filter does not draw into.
  frame = numbered(1, OvFramerate::f25p(), OV_FCC_GRAY);
  EXPECT_EQ(filter->apply(frame), OV_ERR_FAILED);
}

struct SubtitleBurnIn : EngineTest {
  // Each line gives the first and last frame, then the text, with a bar as line break. The damaged
  // line must be skipped without losing those after it. The byte E9 is é in code page 1252.
  const std::string file =
      dir.write("a.sub", "{192}{192}eight\n{damaged\n{240}{240}ten|<i>caf\xE9</i>\n{480}{481}twenty\n");
};

TEST_F(SubtitleBurnIn, ShowsTheSubtitleOfTheFramesTime) {
  // Frame 250 at 25 fps is 10 s, which is subtitle frame 240 at 24 fps. A delay of 2000 ms looks
  // up 8 s, frame 192, and double speed looks up 20 s, frame 480. At 48 fps frame 480 falls on 10
  // s, and at 19.2 fps frame 192 does. Frame 251 is 10.04 s, just past the end of the subtitle.
  const struct {
    AnyDict params;
    int frame;
    const char* text;
  } cases[] = {{{{"encoding", 1252}}, 250, "ten|<i>café</i>"},
               {{}, 251, ""},
               {{{"delay", 2000.0}}, 250, "eight"},
               {{{"speed", 2.0}}, 250, "twenty"},
               {{{"framerate", 48}}, 250, "twenty"},
               {{{"framerate", 19.2}}, 250, "eight"}};
  for (const uint32_t fourcc : {OV_FCC_BGR3, OV_FCC_I420}) {
    // Taken by value, because the file name is added to params and the table is used again for the
    // next pixel format.
    for (auto [params, number, text] : cases) {
      params.set("subtitle_filename", file);
      const OvFrame frame = numbered(number, OvFramerate::f25p(), fourcc);
      EXPECT_TRUE(samePixels(filtered(*opened<OvVideoFilter>("subtitle", params), frame),
                             withText(frame, subtitleOf(text), defaultFonts(32))))
          << text;
    }
  }
}

TEST_F(SubtitleBurnIn, ARestoredFilterDrawsTheSame) {
  const OvColor colour(200, 100, 50);
  const Filter original = configured<OvVideoFilter>("subtitle", {{"subtitle_filename", Any(file).toWString()},
                                                                 {"font_size", 48},
                                                                 {"fontEffect", OV_FONT_EFFECT_SHADOW},
                                                                 {"color", Any(&colour, sizeof colour)},
                                                                 {"encoding", 1252},
                                                                 {"framerate", OvFramerate::f30p()}});
  const Filter filter = configured<OvVideoFilter>("subtitle");
  const LogCapture log;
  ASSERT_EQ(filter->restore(stateOf(*original)), OV_OK);
  // The framerate takes effect all the same, as the text expected below shows.
  EXPECT_TRUE(log.contains("Can not restore framerate from state dict, type=1"));
  // The format is unknown until open() has read the file.
  EXPECT_FALSE(filter->getParam("format").isValid());
  ASSERT_EQ(filter->open(), OV_OK);
  EXPECT_EQ(filter->getParam("format"), OV_SUBTITLES_SUB);

  OvTextRenderingOptions options = defaultFonts(48);
  options.fontEffect = OV_FONT_EFFECT_SHADOW;
  // Frame 200 is 8 s, and at the restored 30 fps that is subtitle frame 240. At 24 fps it would be
  // frame 192 and show "eight".
  EXPECT_TRUE(samePixels(filtered(*filter, numbered(200)),
                         withText(numbered(200), subtitleOf("ten|<i>café</i>"), options, &colour)));

  const Any paramSet = filter->getParam("paramSet");
  AnyVector names;
  for (const Any& descriptor : paramSet.asVector()) names.append(descriptor.asDict()["name"]);
  // Encoding, colour and font effect can be set, as above, but are not among the parameters
  // described here.
  EXPECT_EQ(names, AnyVector("subtitle_filename", "font_filename", "font_size", "speed", "delay", "framerate"));
}

TEST_F(SubtitleBurnIn, RefusesUnusableValuesAndFiles) {
  const Filter filter = configured<OvVideoFilter>("subtitle", {{"subtitle_filename", dir / "none.srt"}});
  const AnyDict before = stateOf(*filter);
  const std::pair<const char*, Any> cases[] = {{"fontEffect", 4},
                                               {"fontEffect", -1},
                                               {"fontEffect", 3.0},
                                               {"color", Any(nullptr, 3)},
                                               {"color", AnyVector(1, 2, 3, 4)},
                                               {"framerate", Any()},
                                               {"framerate", 0.0},
                                               {"framerate", "25"}};
  for (const auto& [name, value] : cases) EXPECT_EQ(filter->setParam(name, value), OV_ERR_INVALID_VALUE) << name;
  // A refused value must leave the earlier one in place.
  EXPECT_EQ(stateOf(*filter), before);

  const LogCapture log;
  EXPECT_EQ(filter->open(), OV_ERR_FAILED);
  filter->setParam("subtitle_filename", file);
  // The subtitle file is no font, so this open gets past the subtitles and fails at the font. The
  // missing subtitle file before it logs no error line, hence the single one expected.
  filter->setParam("font_filename", file);
  EXPECT_EQ(filter->open(), OV_ERR_FAILED);
  EXPECT_THAT(log.lines(OV_LOG_ERROR), testing::ElementsAre("Failed to initialize font renderer: -1"));
  EXPECT_EQ(filter->getState(), OvCodec::State::Initialized);
}

// With these no subtitle would ever show.
TEST_F(SubtitleBurnIn, DoesNotOpenWithASizeOrATimeThatHidesEverySubtitle) {
  const struct {
    const char* name;
    Any value;
    const char* message;
  } cases[] = {
      {"font_size", 0, "font_size 0"}, {"font_size", 100000, "font_size 100000"}, {"speed", 0.0, "speed 0"},
      {"speed", -1.0, "speed -1"},     {"speed", std::nan(""), "speed nan"},      {"delay", HUGE_VAL, "delay inf"}};
  for (const auto& [name, value, message] : cases) {
    SCOPED_TRACE(message);
    const Filter filter = configured<OvVideoFilter>("subtitle", {{"subtitle_filename", file}, {name, value}});
    const LogCapture log;
    // The value is judged at open(), which names it in exactly one error line.
    EXPECT_EQ(filter->open(), OV_ERR_INVALID_VALUE);
    EXPECT_THAT(log.lines(OV_LOG_ERROR), testing::ElementsAre(std::string("Filter subtitle can not use ") + message));
  }
  // The smallest and largest sizes tried here still open, unlike 0 and 100000 above.
  for (const int size : {1, 0xFFFF}) {
    EXPECT_EQ(configured<OvVideoFilter>("subtitle", {{"subtitle_filename", file}, {"font_size", size}})->open(), OV_OK);
  }
}

}  // namespace
