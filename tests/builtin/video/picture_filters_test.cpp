// Brightness, the fade, HSV, the two logos, the user-data callback and the raw dump.

#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "builtin/video/byte_lookup.h"
#include "builtin/video/hsv_filter.h"
#include "core/base/fourcc.h"
#include "core/base/log_level.h"
#include "core/media/image.h"
#include "core/media/user_data.h"
#include "core/xml/xml_parser.h"
#include "tests/plugin/signal.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/guarded_pages.h"
#include "tests/support/log_capture.h"
#include "tests/support/pipes.h"
#include "tests/support/values.h"

namespace {

using Colour = std::array<int, 3>;

// Takes a copy, so that the caller's frame keeps its own number.
OvFrame through(OvVideoFilter& filter, OvFrame input) {
  input.frameNumber = 0;
  return filterFrame(filter, input).at(0);
}

using PictureFilters = EngineTest;

TEST_F(PictureFilters, BrightnessFollowsItsCurve) {
  const struct {
    AnyDict params;
    uint32_t fourcc;
    // Contrast turns around the middle: 192 becomes (192 - 128) * 1.5 + 128 = 224, while 16 would
    // become -40 and ends at 1. Brightness adds its share of the range, 16 + 0.1 * 255, which is
    // cut to 41. Results stay one step inside the range, so 0 gives 1 and 255 gives 254.
    int in, out;
  } cases[] = {
      {{}, OV_FCC_GRAY, 0, 1},
      {{}, OV_FCC_GRAY, 255, 254},
      {{}, OV_FCC_W016, 32768, 32813},
      {{}, OV_FCC_W016, 65535, 65534},
      {{{"brightness", 0.1}}, OV_FCC_GRAY, 16, 41},
      {{{"gamma", 1.0}}, OV_FCC_GRAY, 64, 128},
      {{{"contrast", 0.5}}, OV_FCC_GRAY, 192, 224},
      {{{"contrast", 0.5}}, OV_FCC_GRAY, 16, 1},
      {{{"gamma", -1.0}, {"brightness", 0.1}}, OV_FCC_GRAY, 255, 254},
  };
  const auto filter = opened<OvVideoFilter>("brightness");
  for (const auto& c : cases) {
    // The filter stays open for all cases, so all three are set each time, also those that a case
    // leaves out. A value from the case before would bend the next curve.
    for (const char* name : {"brightness", "contrast", "gamma"}) filter->setParam(name, c.params[name]);
    EXPECT_EQ(sampleAt(through(*filter, flatFrame(c.fourcc, 4, 2, {c.in, 0, 0})), 0, 1, 1), c.out) << &c - cases;
  }
  for (uint32_t fourcc : {OV_FCC_I422, OV_FCC_V210}) {
    EXPECT_ASSERTION(through(*filter, blankFrame(fourcc, 6, 2)), "Unknown colorspace in brightness filter");
  }
}

TEST_F(PictureFilters, BrightnessChangesOnlyLumaOrAllOfRgbWithEveryInstructionSet) {
  const auto filter = opened<OvVideoFilter>("brightness", {{"contrast", -0.5}});
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    // Narrows Highway to one instruction set. The setting holds for the whole process, so the call
    // with 0 after the loop has to lift it for the tests that follow.
    hwy::SetSupportedTargetsForTest(target);
    for (uint32_t fourcc : {OV_FCC_I420, OV_FCC_YV12, OV_FCC_GRAY, OV_FCC_YUY2, OV_FCC_UYVY, OV_FCC_BGR3, OV_FCC_BGRA,
                            OV_FCC_ARGB, OV_FCC_R32C, OV_FCC_W016, OV_FCC_Y216, OV_FCC_B64A}) {
      const OvFrame in = noiseFrame(fourcc, 150, 80);
      // Has to hold the same noise as `in`, only with padded rows: apply works in place, and `in`
      // remains as the reference.
      OvFrame out = noiseFrame(fourcc, 150, 80, 1, 20);
      ASSERT_EQ(filter->apply(out), OV_OK);
      int wrong = 0;
      forEachSample(in, [&](int k, int x, int y) {
        const double max = componentGrid(in, k).max;
        const int sample = sampleAt(in, k, x, y);
        // A contrast of -0.5 halves the distance to the middle, which for 8 bits is sample / 2 +
        // 64, cut to a whole number before the power is taken. A sample of 200 gives 164, and the
        // exponent 1 / 1.002 leaves it there. In 16 bits the same exponent does show: it moves
        // 32768 by 45 steps in the test above.
        const int curved = int(std::pow(int(sample / 2.0 + (max + 1) / 4) / max, 1 / 1.002) * max + 0.5);
        wrong += sampleAt(out, k, x, y) != (k == 0 || in.format().model == OvColorModel::Rgb ? curved : sample);
      });
      EXPECT_EQ(wrong, 0) << in.str_four_cc() << " with " << hwy::TargetName(target);
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

// Compares the vector code with a plain loop. The buffer ends right before a page that cannot be
// accessed, so touching a single byte past the end stops the test. The fixed seed keeps a failure
// repeatable.
TEST(ByteLookup, EveryInstructionSetGivesThePlainBytesUpToAnInaccessiblePage) {
  std::mt19937 random(7);
  const auto below = [&](int count) { return int(random() % count); };
  // Each half of the table, and the bytes where one half ends and the other begins.
  constexpr uint8_t kExtremes[] = {0, 1, 127, 128, 254, 255};
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (int round = 0; round < 300; ++round) {
      // Below, at and just above the lengths of the vectors, and long enough for a loop.
      const size_t size = round % 2 ? (16 << below(3)) - 2 + below(5) : 1 + below(300);
      // Odd rounds have 14 to 18, 30 to 34 or 62 to 66 bytes. A step of 2 must leave every other
      // byte alone and starts at 0 or 1, like the luma of YUY2 and of UYVY. With one byte and a
      // start of 1 there is nothing to change.
      const int step = 1 + below(2);
      const int first = below(step);
      ByteTable table;
      for (uint8_t& entry : table) entry = round % 3 ? random() : kExtremes[below(6)];
      const std::shared_ptr<uint8_t> bytes = bytesBeforeGuardPage(size);
      uint8_t* row = bytes.get();
      for (size_t at = 0; at < size; ++at) row[at] = round % 4 ? random() : kExtremes[below(6)];

      // Worked out before the call, since lookUpBytes writes over its input.
      std::vector<uint8_t> expected(row, row + size);
      for (size_t at = first; at < size; at += step) expected[at] = table[expected[at]];
      lookUpBytes(table, row, size, first, step);
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), row))
          << hwy::TargetName(target) << ": " << size << " bytes from " << first << " by " << step;
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

TEST_F(PictureFilters, TheFadeTakesWholeSamplesOfEveryFormatTowardsBlack) {
  // Two frames of fade-in, one untouched, and the last three of six fading out.
  const int levels[] = {0, 127, 255, 255, 170, 85, 0, 0};
  for (const OvPixelFormat& format : ovPixelFormats()) {
    const auto fade = opened<OvVideoFilter>("videofade", {{"fade_in", 2}, {"fade_out", 3}, {"frames_count", 6}});
    OvFrame in = noiseFrame(format.fourcc, 150, 6, 1, 16);
    // The number stays 3 for all eight frames while the level moves on, so the fade goes by the
    // frames it has been given. Fading in takes 0 / 2 and 1 / 2 of 255, fading out 3 / 3, 2 / 3
    // and 1 / 3, and after the sixth frame the picture stays black.
    in.frameNumber = 3;
    for (int level : levels) {
      ASSERT_EQ(fade->writeFrame(&in), OV_OK);
      int wrong = 0;
      forEachSample(in, [&](int k, int x, int y) {
        // Black is 0 for luma and RGB but the middle for chroma, 128 in 8 bits. Chroma faded to 0
        // would turn the picture green.
        const int middle = format.model == OvColorModel::Yuv && k > 0 ? (componentGrid(in, k).max + 1) / 2 : 0;
        // The two products are divided separately, and each loses its fraction. An 8-bit chroma
        // sample of 100 at level 127 gives 49 + 64 = 113, where one division of the sum would give
        // 114.
        const int expected = sampleAt(in, k, x, y) * level / 255 + (255 - level) * middle / 255;
        wrong += sampleAt(*fade->getFramePtr(), k, x, y) != expected;
      });
      EXPECT_EQ(wrong, 0) << in.str_four_cc() << " at " << level;
    }
  }
}

TEST_F(PictureFilters, HsvTurnsHuesAndKeepsTheFormat) {
  const struct {
    // A hue of -840 is two full turns back and another -120 degrees, which takes red to blue.
    // Removing all saturation raises the other components to the largest one, so {0, 51, 255}
    // becomes white and not grey.
    AnyDict params;
    Colour in, out;  // Blue, green, red.
  } cases[] = {
      {{{"hue", 120}}, {0, 0, 255}, {0, 255, 0}},    {{{"hue", 180}}, {255, 255, 0}, {0, 0, 255}},
      {{{"hue", -840}}, {0, 0, 255}, {255, 0, 0}},   {{{"saturation", -100}}, {0, 51, 255}, {255, 255, 255}},
      {{{"value", -100}}, {10, 200, 90}, {0, 0, 0}},
  };
  HsvFilterModule module;
  const auto hsv = adoptCodec<OvVideoFilter>(module.create());
  hsv->init();
  hsv->open();
  for (const auto& c : cases) {
    for (const char* name : {"hue", "saturation", "value"}) hsv->setParam(name, c.params[name]);
    EXPECT_EQ(colourAt(through(*hsv, flatFrame(OV_FCC_BGR3, 3, 2, c.in)), 2, 1), c.out) << &c - cases;
  }
  // The value of -100 from the last case still holds and blackens the colours. Bytes 6 and 7 of
  // the row are the fourth 16-bit component of its first pixel, which must come through as it was.
  const OvFrame deep = noiseFrame(OV_FCC_B64A, 4, 2);
  EXPECT_EQ(rowOf(through(*hsv, deep), 1).substr(6, 2), rowOf(deep, 1).substr(6, 2)) << "the fourth component";

  // With all settings neutral, what remains is the rounding on the way to HSV and back, for which
  // a difference of 2 is allowed. BT.709 is unusual for 48 rows; if it were ignored in one
  // direction, the colour would shift.
  hsv->setParam("value", 0);
  for (uint32_t fourcc : {OV_FCC_YUY2, OV_FCC_I420}) {
    OvFrame in = flatFrame(fourcc, 64, 48, {120, 100, 170});
    if (fourcc == OV_FCC_I420) in.setYUVMatrix(OV_YUV_MATRIX_BT709);
    EXPECT_TRUE(nearPixels(through(*hsv, in), in, 2));
  }
}

class Logo : public EngineTest {
 protected:
  static constexpr Colour kRed = {0, 0, 255};

  Logo() { OvImage::saveFrame(flatFrame(OV_FCC_BGR3, 48, 44, kRed), png); }

  // The smallest rectangle that holds all pixels that differ from `background`.
  static OvRect covered(const OvFrame& frame, const Colour& background) {
    // Starts inside out, so that the first differing pixel sets all four sides; a frame with no
    // such pixel returns this inverted box. Right and bottom lie one past the last pixel, and the
    // bottom needs no max because rows are visited from top to bottom.
    OvRect box(frame.width(), frame.height(), 0, 0);
    for (int y = 0; y < frame.height(); ++y) {
      for (int x = 0; x < frame.width(); ++x) {
        if (colourAt(frame, x, y) == background) continue;
        box = {std::min(box.left(), x), std::min(box.top(), y), std::max(box.right(), x + 1), y + 1};
      }
    }
    return box;
  }

  const std::string png = dir / "logo.png";
};

TEST_F(Logo, StandsAtItsCornerInEachFormatThatComes) {
  // `right` acts as a switch and not as a distance: the logo, 48 wide, ends 10 columns from the
  // right edge, at 118, and starts at 70. With ypos at -4 its upper 4 rows are cut off, which
  // leaves 44 - 4 = 40.
  const auto logo = opened<OvVideoFilter>("logo", {{"filename", png}, {"right", 5}, {"ypos", -4}});
  for (uint32_t fourcc : {OV_FCC_I420, OV_FCC_YUY2, OV_FCC_YUYV, OV_FCC_UYVY, OV_FCC_Y216, OV_FCC_W016, OV_FCC_B64A,
                          OV_FCC_BGR3, OV_FCC_ARGB, OV_FCC_BGR4, OV_FCC_BGRA}) {
    OvFrame frame = flatFrame(fourcc, 128, 96, {7, 7, 7}, 16);
    ASSERT_EQ(logo->apply(frame), OV_OK);
    EXPECT_EQ(covered(frame, {7, 7, 7}), OvRect(70, 0, 118, 40)) << frame.str_four_cc();
    // In YUV the red comes back with rounding errors, so the exact colour is compared for 8-bit
    // RGB alone.
    if (frame.format().model == OvColorModel::Rgb && OvFrame::bitDepth(fourcc) == 8) {
      EXPECT_EQ(colourAt(frame, 80, 10), kRed);
    }
  }
  OvFrame grey = blankFrame(OV_FCC_GRAY, 128, 96);
  EXPECT_EQ(logo->apply(grey), OV_ERR_FAILED) << "a logo that cannot be drawn is no success";

  // A file that is no picture makes the logo invalid. With nothing to draw, apply then succeeds on
  // the same grey frame that it failed on before.
  EXPECT_EQ(logo->setParam("filename", dir.write("bad.png", "no picture")), OV_ERR_FAILED);
  EXPECT_EQ(logo->getParam("valid"), 0);
  EXPECT_EQ(logo->apply(grey), OV_OK);
}

TEST_F(Logo, AnOlderStateBringsItsPixelsAndItsMask) {
  const auto block = [](const OvFrame& frame) { return Any(static_cast<void*>(frame.plane()), frame.total_bytes()); };
  OvFrame mask = blankFrame(OV_FCC_GRAY, 48, 44);
  // Opaque in the right half of the upper 20 rows and nowhere else. The logo stands at (10, 10),
  // so what shows runs from 10 + 24 = 34 to 58 across and from 10 to 30 down.
  forEachSample(mask, [&](int k, int x, int y) { setSampleAt(mask, k, x, y, x >= 24 && y < 20 ? 255 : 0); });
  const AnyDict image{{"w", 48},
                      {"h", 44},
                      {"fcc", OV_FCC_BGR4},
                      {"mask", block(mask)},
                      {"img", block(flatFrame(OV_FCC_BGR4, 48, 44, kRed))}};
  const auto logo = opened<OvVideoFilter>("logo");
  ASSERT_EQ(logo->restore({{"name", "logo"}, {"image", image}}), OV_OK);
  EXPECT_EQ(covered(through(*logo, flatFrame(OV_FCC_I420, 128, 96, {0, 0, 0})), {0, 0, 0}), OvRect(34, 10, 58, 30));

  // Each round damages one entry of an otherwise good image. restore still returns OV_OK, so the
  // failure shows only in `valid` and in the log.
  for (const auto& [key, value] : AnyDict{{"w", -1}, {"h", 0x7FFFFFFF}, {"fcc", 1}, {"img", Any(nullptr, 5)}}) {
    AnyDict damaged = image;
    damaged.set(key, value);
    const LogCapture log;
    EXPECT_EQ(logo->restore({{"name", "logo"}, {"image", damaged}}), OV_OK);
    EXPECT_EQ(logo->getParam("valid"), 0) << key;
    EXPECT_FALSE(log.lines(OV_LOG_ERROR).empty());
  }
  // A size that 32 bits cannot count is told as it is: 48 x 4 bytes in each of 2^31 - 1 rows.
  AnyDict tall = image;
  // The pixel block is unchanged and still has 48 * 44 * 4 = 8448 bytes, the first number in the
  // message.
  tall.set("h", 0x7FFFFFFF);
  const LogCapture log;
  logo->restore({{"name", "logo"}, {"image", tall}});
  EXPECT_TRUE(log.contains("Invalid logo image, it is 8448 bytes and it should be 412316860224", OV_LOG_ERROR));
}

TEST_F(Logo, AMoviePlaysOnceOrInALoopOrStandsStill) {
  // The movie has ten frames of 64x48.
  const struct {
    AnyDict params;
    std::array<int, 4> shown;  // In video frames 0, 9, 10 and 11; -1 for none.
  } cases[] = {{{}, {0, 9, 0, 1}}, {{{"loop", 0}}, {0, 9, -1, -1}}, {{{"_previewMode", 1}}, {0, 0, 0, 0}}};
  // Copies and not references, since the file name is added to `params`.
  for (auto [params, shown] : cases) {
    params.set("filename", dir / "movie.tst");
    const auto logo = opened<OvVideoFilter>("animatedlogo", params);
    std::vector<int> lumas;
    // The sample at (20, 20) lies under the logo, on a frame that is otherwise 0, so its luma
    // tells which movie frame was drawn.
    for (int i = 0; i < 12; ++i) lumas.push_back(sampleAt(through(*logo, blankFrame(OV_FCC_I420, 128, 96)), 0, 20, 20));
    for (int i = 0; const int frame : {0, 9, 10, 11}) {
      // On a ground of 0 a pixel v becomes v * 255 / 256, rounded down: 100 gives 99, hence the
      // -1.
      const int movieFrame = shown[i++];
      // Full opacity is 255 of 256.
      EXPECT_EQ(lumas[frame], movieFrame < 0 ? 0 : testPixel(movieFrame) - 1) << frame;
    }
  }
}

TEST_F(Logo, AMovieIsScaledForEachFormatAndMayFail) {
  // 75 percent of 64 is 48 columns, and a negative xpos counts from the right edge: the logo
  // starts at 128 - 10 - 48 = 70.
  const AnyDict params{{"filename", dir / "movie.tst"}, {"scale", 75}, {"xpos", -10}};
  const auto logo = opened<OvVideoFilter>("animatedlogo", params);
  for (uint32_t fourcc : {OV_FCC_I420, OV_FCC_UYVY, OV_FCC_BGR4}) {
    const OvFrame out = through(*logo, flatFrame(fourcc, 128, 96, {200, 200, 200}));
    EXPECT_EQ(covered(out, {200, 200, 200}), OvRect(70, 10, 118, 54)) << out.str_four_cc();
  }
  const OvFrame in = noiseFrame(OV_FCC_I420, 128, 96);
  // A movie that ends before its first frame and a file that cannot be played both leave the
  // picture unchanged, and neither keeps the filter from opening.
  control().fail("testdec.readFrame", OV_ERR_END_OF_STREAM);
  EXPECT_TRUE(samePixels(through(*opened<OvVideoFilter>("animatedlogo", params), in), in));
  EXPECT_TRUE(samePixels(through(*opened<OvVideoFilter>("animatedlogo", {{"filename", "no.decoder"}}), in), in));
}

TEST_F(PictureFilters, TheHostsCallbackAddsUserDataAndNoFileCanNameOne) {
  // Without captures the lambda converts to a plain function pointer, and its state comes in
  // through `context`. It throws after adding its packet: the filter has to catch that, keep the
  // packet and still return OV_OK.
  const OvUserDataCallback callback = [](void* context, const OvUserDataCbStruct& info, OvUserData& data) {
    *static_cast<int64_t*>(context) = info.frameNumber;
    data.addDataPacket(3, reinterpret_cast<const unsigned char*>("afd"));
    throw 1;
  };
  int64_t seen = 0;
  const auto filter = opened<OvVideoFilter>(
      "userdata", {{"callback", Any::pointer(reinterpret_cast<void*>(callback))}, {"context", Any::pointer(&seen)}});
  const LogCapture log;
  OvFrame frame = blankFrame(OV_FCC_I420, 4, 4);
  frame.frameNumber = 77;
  // The same frame goes through twice and keeps what it has, so the second pass ends with 2
  // packets.
  for (int packets : {1, 2}) {
    ASSERT_EQ(filter->apply(frame), OV_OK);
    EXPECT_EQ(frame.userData()->nrDataPackets(), packets);
  }
  EXPECT_EQ(seen, 77);
  EXPECT_EQ(log.count("Exception in user supplied callback", OV_LOG_ERROR), 2);

  AnyDict state;
  Any className, version;
  filter->store(state);
  // An address means nothing in another process, so a state that has been through a file must
  // clear the callback, even the one this filter still holds. A block of 4 bytes must not be taken
  // for an address either.
  ASSERT_EQ(XmlParser::storeDict(dir / "filter.xml", state, "Filter", "2.0"), OV_OK);
  ASSERT_EQ(XmlParser::restoreDict(dir / "filter.xml", state, className, version), OV_OK);
  filter->restore(state);
  EXPECT_EQ(filter->getParam("callback"), Any::pointer(nullptr));
  state.set("callback", Any(static_cast<const void*>("\xCC\xCC\xCC\xCC"), 4));
  filter->restore(state);
  EXPECT_EQ(filter->getParam("callback"), Any::pointer(nullptr));
}

TEST_F(PictureFilters, TheRawDumpWritesEveryBufferOrSaysThatItCouldNot) {
  const std::string path = dir / "dump.raw";
  const auto dump = opened<OvVideoFilter>("rawdump", {{"filename", path}});
  const OvFrame first = noiseFrame(OV_FCC_I420, 16, 8, 1), second = noiseFrame(OV_FCC_BGR3, 4, 4, 2);
  EXPECT_TRUE(samePixels(through(*dump, first), first));
  through(*dump, second);
  ASSERT_EQ(dump->close(), OV_OK);
  // The file holds the bare bytes of both frames one after the other, with nothing in between to
  // mark the change of size and format.
  EXPECT_EQ(readFile(path), frameBytes(first) + frameBytes(second));

  ASSERT_EQ(dump->open(), OV_OK);
  through(*dump, first);
  {
    // The 192 bytes of the I420 frame were accepted before the limit came into force. That they
    // cannot be written shows only in close, so its result has to be checked.
    const FileSizeLimit fullDisk(10);
    EXPECT_EQ(dump->close(), OV_ERR_FILE_WRITE);
  }
  dump->setParam("filename", dir / "missing/dump.raw");
  EXPECT_EQ(dump->open(), OV_ERR_FILE_WRITE);
  // In preview mode the same unusable path does not keep the filter from opening.
  dump->setParam("_previewMode", 1);
  EXPECT_EQ(dump->open(), OV_OK);
}

}  // namespace
