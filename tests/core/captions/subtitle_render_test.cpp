/*
 * Draws subtitles on frames and checks the pixels that change. The fixture holds a grey frame and
 * the options, which a test alters before it calls draw; boxOf then gives the rectangle in which
 * the result differs from the grey frame. Exact expectations are often drawn with the renderer
 * too, from simpler text or plain fonts, and compared pixel by pixel. A bar in the text starts a
 * new row.
 */
#include "core/captions/subtitle_render.h"

#include <filesystem>

#include "core/media/color_converter.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/ink.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

using Colour = std::array<int, 3>;

constexpr OvPoint kCorner(20, 20);

struct SubtitleRender : EngineTest {
  OvFrame draw(const std::string& text, OvPoint position = kCorner) const {
    return withText(blank, subtitleOf(text, position), options);
  }
  OvRect boxOf(const std::string& text, OvPoint position = kCorner) const {
    // Text that leaves no mark gives an empty rectangle rather than a failure.
    return inkBox(draw(text, position), blank).value_or(OvRect());
  }
  /// Liberation has neither Arabic nor, in every version, a kerning table.
  void useDejaVu() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/share/fonts")) {
      if (entry.path().filename() == "DejaVuSans.ttf") options.fontdir_regular = entry.path().string();
    }
    // A failed ASSERT leaves only this helper, and the calling test runs on with the fonts it had.
    ASSERT_THAT(options.fontdir_regular.utf8(), testing::EndsWith("DejaVuSans.ttf"));
    // With no italic or bold font set, tagged text is drawn in the regular one.
    options.fontdir_italic = options.fontdir_bold = Any();
  }

  OvFrame blank = flatFrame(OV_FCC_BGR4, 400, 240, {128, 128, 128});
  OvTextRenderingOptions options = defaultFonts(50);
};

// An H stands on the baseline, which is one character size below the top of its row.
TEST_F(SubtitleRender, CentresRowsNearTheBottom) {
  const OvRect one = boxOf("HHH", {-1, -1});
  // A block of one row is 57 pixels high and one of two rows 115, and 25 pixels stay free below.
  // The last 50 leads from the top of the row to the baseline.
  EXPECT_EQ(one.bottom(), 240 - 57 - 25 + 50);
  EXPECT_NEAR(one.left() + one.right(), 400, 4);
  EXPECT_EQ(boxOf("H|", {-1, -1}).bottom(), 240 - 115 - 25 + 50);
  EXPECT_EQ(boxOf("|H", {-1, -1}).bottom(), 156 + 50);
  // A point beyond the 400 x 240 frame, or a negative one, falls back to the centred place.
  for (const OvPoint outside : {OvPoint(401, 0), OvPoint(0, 241), OvPoint(0, -2)})
    EXPECT_EQ(boxOf("HHH", outside), one);

  // A row that is too long loses both its ends.
  const OvRect wide = boxOf(std::string(13, 'H'), {-1, -1});
  EXPECT_LT(wide.left(), 10);
  EXPECT_LE(wide.right(), 400);
}

TEST_F(SubtitleRender, StacksRowsBelowTheirOwnPosition) {
  const OvRect first = boxOf("H");
  EXPECT_EQ(first.bottom(), 20 + 50);
  EXPECT_NEAR(first.left(), 20 + 5, 3);
  // The empty middle row still takes its 57 pixels, so the second H ends 2 * 57 lower.
  EXPECT_EQ(boxOf("H||H"), OvRect(first.left(), first.top(), first.right(), first.bottom() + 2 * 57));

  OvSubtitle subtitle = subtitleOf("H|H", kCorner);
  subtitle.rows = 1;
  // With one row allowed the bar no longer breaks the line, and both letters stand side by side.
  EXPECT_GT(inkBox(withText(blank, subtitle, options), blank)->width(), 2 * first.width());
  subtitle.rows = 0;
  EXPECT_FALSE(inkBox(withText(blank, subtitle, options), blank));
}

TEST_F(SubtitleRender, TagsSwitchTheFontUntilTheyAreClosed) {
  const OvTextRenderingOptions fonts = options;
  // Draws the whole text in a single font on top of a given frame. Nested calls build up the
  // picture that tags should give, with empty rows to move the later text down.
  const auto inFont = [&](const Any& font, const OvFrame& frame, const char* text) {
    return withText(frame, subtitleOf(text, kCorner),
                    {.fontdir_regular = font, .fontdir_italic = {}, .fontdir_bold = {}});
  };
  // The italic font must last over the row break until its tag is closed.
  EXPECT_TRUE(samePixels(draw("<i>ab|c</i>|d"),
                         inFont(fonts.fontdir_regular, inFont(fonts.fontdir_italic, blank, "ab|c"), "||d")));
  EXPECT_TRUE(
      samePixels(draw("<b>ab</b>|d"), inFont(fonts.fontdir_regular, inFont(fonts.fontdir_bold, blank, "ab"), "|d")));
  // A tag that is not known is drawn as text.
  EXPECT_GT(boxOf("<u>").width(), 50);

  OvSubtitleRender renderer;
  ASSERT_EQ(renderer.init(options), OV_OK);
  OvFrame frame = blank;
  // The bold tag is left open in the first call and must not carry over into the next.
  for (const char* text : {"<b>", "ab"}) renderer.render(frame, subtitleOf(text, kCorner));
  EXPECT_TRUE(samePixels(frame, draw("ab")));
}

TEST_F(SubtitleRender, KernsPairsTogether) {
  useDejaVu();
  // The same letters, with five kerned pairs and with one.
  EXPECT_LT(boxOf("AVAVAV").right(), boxOf("AAAVVV").right() - 4);
}

TEST_F(SubtitleRender, DecodesTheTextAsTheOptionsSay) {
  const OvFrame expected = draw("Grüß €");
  for (const int encoding : {OV_ENCODING_UTF8, OV_ENCODING_UTF16, OV_ENCODING_UTF32}) {
    options.subEncoding = encoding;
    EXPECT_TRUE(samePixels(draw("Grüß €"), expected));
  }
  // Drawn before the encoding changes, so it can serve as the expected picture for the code page.
  const OvFrame katakana = draw("ポH");
  options.subEncoding = OV_ENCODING_CODE_PAGE;
  options.codePage = 1252;
  EXPECT_TRUE(samePixels(draw("Gr\xFC\xDF \x80"), expected));
  options.codePage = 932;
  // In code page 932 the bytes 0x83 0x7C form one character, and 0x7C alone is the bar. Text split
  // into rows before it is decoded would be torn apart here.
  EXPECT_TRUE(samePixels(draw("\x83|H"), katakana));
  options.subEncoding = 5;
  // An unknown encoding draws nothing.
  EXPECT_TRUE(samePixels(draw("H"), blank));
}

TEST_F(SubtitleRender, ReordersAndShapesArabic) {
  useDejaVu();
  options.charSizePt = 30;
  // The letters are beh, teh and lam.
  const std::pair<const char*, const char*> cases[] = {
      {"abc \u0628\u062A\u0644", "abc \uFEDE\uFE98\uFE91"},
      {"\u0628 (\u062A) 12", " (\uFE95) \uFE8F12"},
      {"<i>\u0628\u062A</i>|\u0644", "\uFE96\uFE91|\uFEDD"},
      {"\u0628\u0649\u060A\u062A", "\uFE96\u060A\u0649\uFE91"},
  };
  // The expected text already has its glyph forms in visual order, and code page 0 draws it as it
  // stands. In the first case beh, teh and lam become initial, medial and final forms, then run
  // from right to left. Digits keep their order, and letters do not join across a row break.
  for (const auto& [logical, visual] : cases) {
    options.codePage = 0;
    const OvFrame expected = draw(visual);
    options.codePage = OV_CODE_PAGE_ARABIC;
    EXPECT_TRUE(samePixels(draw(logical), expected)) << logical;
  }
}

TEST_F(SubtitleRender, EffectsPutADarkRimAroundTheLetters) {
  // The plain letter must be measured before an effect is set.
  const OvRect plain = boxOf("I");
  const int y = (plain.top() + plain.bottom()) / 2;
  const int x = (plain.left() + plain.right()) / 2;
  const struct {
    int effect;
    int leastReach;
    int mostReach;
  } cases[] = {{OV_FONT_EFFECT_OUTLINE, 1, 1}, {OV_FONT_EFFECT_GLOW, 3, 9}, {OV_FONT_EFFECT_SHADOW, 3, 3}};
  for (const auto& [effect, leastReach, mostReach] : cases) {
    SCOPED_TRACE(effect);
    options.fontEffect = effect;
    const OvFrame frame = draw("I");
    const OvRect box = *inkBox(frame, blank);
    // The rim reaches one pixel up and to the left with each effect; only the reach to the right
    // and down differs.
    EXPECT_EQ(box.topLeft(), OvPoint(plain.left() - 1, plain.top() - 1));
    for (const int reach : {box.right() - plain.right(), box.bottom() - plain.bottom()}) {
      EXPECT_THAT(reach, testing::AllOf(testing::Ge(leastReach), testing::Le(mostReach)));
    }
    EXPECT_EQ(colourAt(frame, x, y), (Colour{255, 255, 255}));
    // The bottom edge is exclusive, so this is the first row below the letter.
    EXPECT_EQ(colourAt(frame, x, plain.bottom()), (Colour{0, 0, 0}));
  }
  // The hard shadow lets a quarter of the picture through.
  EXPECT_EQ(colourAt(draw("I"), x + 2, plain.bottom() + 2), (Colour{32, 32, 32}));
}

TEST_F(SubtitleRender, FieldMasksLeaveACharacterInOneField) {
  const OvRect stem = boxOf("I");
  OvSubtitle subtitle = subtitleOf("I", kCorner);
  for (const int mask : {OV_TEXT_ODD_ROWS_ONLY, OV_TEXT_EVEN_ROWS_ONLY}) {
    subtitle.fieldMasks = AnyVector(Any(mask));
    const OvFrame frame = withText(blank, subtitle, options);
    for (int y = stem.top(); y < stem.bottom(); ++y) {
      // Rows are counted from the top of the frame and not of the letter, so y itself tells the
      // field.
      EXPECT_EQ(rowOf(frame, y) != rowOf(blank, y), (y % 2 == 1) == (mask == OV_TEXT_ODD_ROWS_ONLY)) << y;
    }
  }
}

TEST_F(SubtitleRender, OneRendererDrawsInColourIntoEveryFormatAndSize) {
  const OvColor red(255, 0, 0);
  OvSubtitleRender renderer;
  ASSERT_EQ(renderer.init(defaultFonts(10)), OV_OK);
  // Drawing at size 10 first shows that a second init makes room for much larger letters.
  OvFrame small = blank;
  renderer.render(small, subtitleOf("I"));
  options.charSizePt = 101;  // Its layers have an odd height.
  ASSERT_EQ(renderer.init(options), OV_OK);
  const OvRect stem = boxOf("I");

  for (const uint32_t fourcc : {OV_FCC_BGR4, OV_FCC_BGR3, OV_FCC_ARGB, OV_FCC_I420, OV_FCC_YV12, OV_FCC_YUY2,
                                OV_FCC_UYVY, OV_FCC_Y216, OV_FCC_W016, OV_FCC_I422, OV_FCC_V210}) {
    SCOPED_TRACE(ovFourCCText(fourcc));
    // Against noise, pixels changed outside the letter stand out. The I420 width of 402 gives
    // chroma rows of 201 samples, an odd number.
    const OvFrame before = noiseFrame(fourcc, fourcc == OV_FCC_I420 ? 402 : 396, 240);
    OvFrame frame = before;
    ASSERT_EQ(renderer.render(frame, subtitleOf("I", kCorner), &red), OV_OK);
    const OvRect box = inkBox(frame, before).value_or(OvRect());
    // Formats with shared chroma may colour one pixel beyond the letter.
    EXPECT_TRUE(OvRect(stem.left() - 1, stem.top() - 1, stem.right() + 1, stem.bottom() + 1).contains(box));

    OvFrame rgb;
    ASSERT_EQ(OvColorConverter(OV_FCC_BGR4).convert(frame, rgb), OV_OK);
    const auto [b, g, r] = colourAt(rgb, (stem.left() + stem.right()) / 2, (stem.top() + stem.bottom()) / 2);
    // Conversion to YUV and back loses some precision, so the red is only checked within limits.
    EXPECT_TRUE(r > 200 && g < 50 && b < 50) << r << ' ' << g << ' ' << b;
  }

  const OvColor yuv(80, 90, 240, true);
  // A colour marked as YUV is not applied, and the text keeps its default white.
  EXPECT_TRUE(samePixels(withText(blank, subtitleOf("I", kCorner), options, &yuv), draw("I")));
}

TEST_F(SubtitleRender, NeedsAllItsFonts) {
  const LogCapture log;
  OvSubtitleRender renderer;
  options.fontdir_bold = dir / "none.ttf";
  EXPECT_EQ(renderer.init(options), OV_ERR_FAILED);
  EXPECT_TRUE(log.contains("Failed to load font file '" + dir / "none.ttf" + "'", OV_LOG_INFO));
  options.fontdir_bold = dir.write("text.ttf", std::string(1000, 'x'));
  EXPECT_EQ(renderer.init(options), OV_ERR_FAILED);
  EXPECT_TRUE(log.contains("Unsupported font type", OV_LOG_INFO));
  // After a failed init the renderer refuses to draw.
  EXPECT_EQ(renderer.render(blank, subtitleOf("H")), OV_ERR_STATE);
}

TEST(TextRenderingOptions, RestoreTakesOnlyValuesOfTheRightType) {
  const AnyDict stored{{"fontdir_regular", "a"}, {"fontdir_italic", "b"}, {"fontdir_bold", u"c"}, {"charSizePt", 9},
                       {"subEncoding", 4},       {"codePage", 1252},      {"multibyteType", 7},   {"fontEffect", 2}};
  OvTextRenderingOptions options;
  options.restore(stored);
  // A double for the size and an int for the path are ignored, and keys that are absent keep their
  // values, so the first restore stands.
  options.restore({{"charSizePt", 20.0}, {"fontdir_regular", 1}});
  AnyDict state("stale", 1);
  // Storing replaces the dictionary, so the stale key must be gone.
  options.store(state);
  EXPECT_EQ(state, stored);
}

}  // namespace
