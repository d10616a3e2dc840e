// The flipper, rotate, the deinterlacer, the auto bob and the cropper.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/fourcc.h"
#include "core/base/log_level.h"
#include "core/media/color_converter.h"
#include "core/value/geometry.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/log_capture.h"
#include "tests/support/pipes.h"
#include "tests/support/values.h"

namespace {

constexpr int kPadding = 24;
// Formats that come out of a quarter turn as they went in. Those in `k422` do not, because their
// chroma is halved across but not down: OV_FCC_Y216 leaves a quarter turn as OV_FCC_W016 and the
// others as OV_FCC_I420.
constexpr uint32_t kTurnable[] = {OV_FCC_I420, OV_FCC_YV12, OV_FCC_GRAY, OV_FCC_W016, OV_FCC_BGR3,
                                  OV_FCC_BGR4, OV_FCC_BGRA, OV_FCC_ARGB, OV_FCC_B64A};
constexpr uint32_t k422[] = {OV_FCC_YUYV, OV_FCC_YUY2, OV_FCC_UYVY, OV_FCC_Y216, OV_FCC_I422};

// The one frame that comes of `input`, which keeps its strides on the way in.
OvFrame through(OvVideoFilter& filter, OvFrame& input) {
  // An EXPECT, because an ASSERT returns without a value and does not compile in a function that
  // returns a frame. The frame is copied out but not popped, so it is still in the filter when the
  // next one is written.
  EXPECT_EQ(filter.writeFrame(&input), OV_OK);
  return *filter.getFramePtr();
}

// `source(x, y, grid)` says which sample of `in`, whose component has that grid, belongs at (x, y) of `out`.
template <class Source>
testing::AssertionResult isMapped(const OvFrame& out, const OvFrame& in, Source source) {
  int wrong = 0;
  forEachSample(out, [&](int k, int x, int y) {
    // The grid is that of `in`, since a quarter turn swaps width and height and the position is
    // counted from the edges of the input. Wrong samples are only counted, so a broken turn gives
    // one message and not thousands.
    const OvPoint from = source(x, y, componentGrid(in, k));
    wrong += sampleAt(out, k, x, y) != sampleAt(in, k, from.x(), from.y());
  });
  return wrong == 0 ? testing::AssertionSuccess() : testing::AssertionFailure() << wrong << " in " << in.str_four_cc();
}

using GeometryFilters = EngineTest;

TEST_F(GeometryFilters, FlipsAndHalfTurnsMoveEverySample) {
  const auto vertical = opened<OvVideoFilter>("flipper");
  const auto horizontal = opened<OvVideoFilter>("flipper", {{"horizontal", 1}});
  const auto half = opened<OvVideoFilter>("rotate", {{"angle", 180}});
  std::vector<uint32_t> formats(std::begin(kTurnable), std::end(kTurnable));
  formats.insert(formats.end(), std::begin(k422), std::end(k422));
  for (uint32_t fourcc : formats) {
    OvFrame in = noiseFrame(fourcc, 150, 10, 1, kPadding);
    // A half turn of 10 rows puts row 0 on row 9, so even lines become odd ones. The field order
    // has to change with them, which is why the turned frame below must say bottom field first.
    in.framerate = OvFramerate::f50i();
    EXPECT_TRUE(
        isMapped(through(*vertical, in), in, [](int x, int y, auto g) { return OvPoint(x, g.height - 1 - y); }));
    EXPECT_TRUE(
        isMapped(through(*horizontal, in), in, [](int x, int y, auto g) { return OvPoint(g.width - 1 - x, y); }));
    const OvFrame turned = through(*half, in);
    EXPECT_TRUE(isMapped(turned, in, [](int x, int y, auto g) { return OvPoint(g.width - 1 - x, g.height - 1 - y); }));
    EXPECT_EQ(turned.framerate.interlaced(), OV_BOTTOM_FIELD_FIRST);
  }
  // OV_FCC_R565, which is in neither list, meets an assertion and not an error code.
  OvFrame packed = noiseFrame(OV_FCC_R565, 8, 8);
  EXPECT_ASSERTION(horizontal->writeFrame(&packed));
}

TEST_F(GeometryFilters, AQuarterTurnKeepsAMatrixThatIsUnusualForTheHeight) {
  // Small pictures conventionally use BT.601, so a matrix guessed from the size would be wrong
  // here. The colour must also keep its numbers 100, 90, 200 while the packed input becomes I420;
  // a conversion between matrices would shift them.
  OvFrame in = flatFrame(OV_FCC_UYVY, 16, 8, {100, 90, 200});
  in.setYUVMatrix(OV_YUV_MATRIX_BT709);
  const OvFrame out = through(*opened<OvVideoFilter>("rotate", {{"angle", 90}}), in);
  EXPECT_TRUE(samePixels(out, flatFrame(OV_FCC_I420, 8, 16, {100, 90, 200})));
  EXPECT_EQ(out.YUVMatrix(), OV_YUV_MATRIX_BT709);
}

TEST_F(GeometryFilters, QuarterTurnsFollowEveryChangeOfInputAndAngle) {
  // Both give the input position for an output position. With a height of 37, output (0, 0) comes
  // from input (0, 36) when turned clockwise, as the lower left corner moves to the upper left;
  // anticlockwise it comes from the upper right corner.
  const auto clockwise = [](int x, int y, auto g) { return OvPoint(y, g.height - 1 - x); };
  const auto anticlockwise = [](int x, int y, auto g) { return OvPoint(g.width - 1 - y, x); };
  const auto rotate = opened<OvVideoFilter>("rotate");
  // One filter takes all of this without being closed: the widths 71 to 79 bring odd and even
  // sizes, each step brings another format, and the angle changes between two frames of the same
  // size. Anything kept wrongly from the frame before would show as wrong samples.
  for (int width = 70; uint32_t fourcc : kTurnable) {
    OvFrame in = noiseFrame(fourcc, ++width, 37, 1, kPadding);
    rotate->setParam("angle", 90);
    EXPECT_TRUE(isMapped(through(*rotate, in), in, clockwise));
    rotate->setParam("angle", 270);
    const OvFrame out = through(*rotate, in);
    EXPECT_TRUE(out.hasShape(fourcc, 37, width));
    EXPECT_TRUE(isMapped(out, in, anticlockwise));
  }
  for (uint32_t fourcc : k422) {
    // The angle is still 270 from the loop above. The expected picture is the upright input,
    // converted first and mapped afterwards, so the filter has to agree exactly with
    // OvColorConverter.
    OvFrame in = noiseFrame(fourcc, 96, 64, 1, kPadding);
    OvFrame planar;
    ASSERT_EQ(OvColorConverter(fourcc == OV_FCC_Y216 ? OV_FCC_W016 : OV_FCC_I420).convert(in, planar), OV_OK);
    const OvFrame out = through(*rotate, in);
    EXPECT_TRUE(out.hasShape(planar.four_cc(), 64, 96));
    EXPECT_TRUE(isMapped(out, planar, anticlockwise));
  }
  // The angle has to be an integer: 90.0 is refused although 90 is taken. A refused angle leaves
  // the last good one in place.
  for (const Any& angle : {Any(45), Any(90.0)}) EXPECT_EQ(rotate->setParam("angle", angle), OV_ERR_INVALID_PARAM);
  EXPECT_EQ(rotate->getParam("angle"), 270);
}

TEST_F(GeometryFilters, TheDeinterlacerPicksRowsByItsMode) {
  const struct {
    // Given by name or by number, with 2 for bottom and 3 for reverse; it reads back as the name
    // either way.
    Any mode;
    const char* name;
    std::vector<int> rows;
  } cases[] = {{"", "", {10, 20, 30, 40}},
               {"top", "top", {10, 30}},
               {2, "bottom", {20, 40}},
               {"bob", "bob", {15, 35}},
               {3, "reverse", {20, 10, 40, 30}}};
  OvFrame in = blankFrame(OV_FCC_GRAY, 4, 4, kPadding);
  // Row y holds 10 * (y + 1), so each output row tells where it came from. Bob gives the means (10
  // + 20) / 2 = 15 and (30 + 40) / 2 = 35, and reverse swaps the two rows of each pair.
  forEachSample(in, [&](int k, int x, int y) { setSampleAt(in, k, x, y, 10 * (y + 1)); });
  for (const auto& [mode, name, rows] : cases) {
    const auto filter = opened<OvVideoFilter>("deinterlace", {{"deinterlace", mode}});
    EXPECT_EQ(filter->getParam("deinterlace"), name);
    const OvFrame out = through(*filter, in);
    std::vector<int> actual;
    for (int y = 0; y < out.height(); ++y) actual.push_back(sampleAt(out, 0, 0, y));
    EXPECT_EQ(actual, rows);
  }
}

TEST_F(GeometryFilters, TheDeinterlacerDoesNotOpenWithAModeItDoesNotKnow) {
  // Names must match in case and numbers must be integers, so 1.0 fails even though the message
  // prints it as 1. Strings are quoted in that message, numbers are not.
  const std::pair<Any, const char*> cases[] = {
      {"nonsense", "\"nonsense\""}, {"Top", "\"Top\""}, {77, "77"}, {-1, "-1"}, {1.0, "1"}, {Any(), "none"}};
  for (const auto& [mode, text] : cases) {
    SCOPED_TRACE(text);
    const auto filter = configured<OvVideoFilter>("deinterlace", {{"deinterlace", "bottom"}});
    // The refused value does not show in getParam, yet it is remembered: open fails and names it
    // until a valid mode is set. Otherwise a caller that ignores the result of setParam would run
    // in the old mode unaware.
    EXPECT_EQ(filter->setParam("deinterlace", mode), OV_ERR_INVALID_VALUE);
    EXPECT_EQ(filter->getParam("deinterlace"), "bottom");
    // Starts after setParam, so that only the lines logged by open are compared.
    const LogCapture log;
    EXPECT_EQ(filter->open(), OV_ERR_INVALID_VALUE);
    EXPECT_THAT(log.lines(OV_LOG_ERROR),
                testing::ElementsAre(std::string("Filter deinterlace can not use deinterlace ") + text));
    filter->setParam("deinterlace", "top");
    EXPECT_EQ(filter->open(), OV_OK);
  }
}

TEST_F(GeometryFilters, TheAutoBobMakesAFrameOfEachFieldInTheirOrder) {
  for (uint32_t fourcc : {OV_FCC_I420, OV_FCC_I422, OV_FCC_UYVY, OV_FCC_BGR3, OV_FCC_Y216, OV_FCC_W016, OV_FCC_B64A}) {
    for (int firstParity : {0, 1}) {
      OvFrame in = noiseFrame(fourcc, 70, 12, 1, kPadding);
      // Two frames come of each one, so number 10 becomes 20 and 21, and the frame rate doubles.
      in.frameNumber = 10;
      in.framerate = OvFramerate(29.97, firstParity == 0 ? OV_TOP_FIELD_FIRST : OV_BOTTOM_FIELD_FIRST, true);
      const auto bobber = opened<OvVideoFilter>("bobber");
      ASSERT_EQ(bobber->writeFrame(&in), OV_OK);
      // The pop in the loop header takes out both frames, so the extra pop after the loop finds
      // nothing and must fail.
      for (int field = 0; field < 2; ++field, bobber->pop()) {
        const OvFrame& out = *bobber->getFramePtr();
        EXPECT_EQ(out.frameNumber, 20 + field);
        EXPECT_EQ(out.framerate, OvFramerate::f59p());
        int wrong = 0;
        forEachSample(out, [&](int k, int x, int y) {
          const ComponentGrid grid = componentGrid(in, k);
          // Rows outside the picture repeat the edge row. When y = 0 has to be interpolated, row 0
          // thus stands in for rows -1 and -3.
          const auto at = [&](int row) { return sampleAt(in, k, x, std::clamp(row, 0, grid.height - 1)); };
          const int margin = (grid.max + 1) / 256;
          // The weights are -1, 9, 9, -1 over 16, with 8 added to round. Near rows of 100 and far
          // rows of 20 give (1800 - 40 + 8) >> 4 = 110.
          const int between = (9 * (at(y - 1) + at(y + 1)) - at(y - 3) - at(y + 3) + 8) >> 4;
          // `field ^ firstParity` is the parity of the rows that stay as they are: with the bottom
          // field first, field 0 keeps the odd rows. The weights can overshoot, as near rows of
          // 255 and far rows of 0 give 287, so interpolated 8-bit samples are held within 1 to 254
          // and 16-bit ones within 256 to 65279.
          const int expected = y % 2 == (field ^ firstParity) ? at(y) : std::clamp(between, margin, grid.max - margin);
          wrong += sampleAt(out, k, x, y) != expected;
        });
        EXPECT_EQ(wrong, 0) << in.str_four_cc();
      }
      EXPECT_EQ(bobber->pop(), OV_ERR_FAILED);
    }
  }
  OvFrame packed = noiseFrame(OV_FCC_V210, 48, 8);
  EXPECT_EQ(opened<OvVideoFilter>("bobber")->writeFrame(&packed), OV_ERR_UNSUPPORTED);
}

class Cropper : public EngineTest {
 protected:
  // Makes a new filter on each call and leaves it closed; the box can be read and changed before
  // open.
  void start(int width, int height, double aspect, int mode) {
    crop = configured<OvVideoFilter>("cropper");
    crop->setParam("inputWidth", width);
    crop->setParam("inputHeight", height);
    crop->setParam("inputFrameAspect", aspect);
    crop->setParam("mode", mode);
  }
  Any box() const { return crop->getParam("cropBox"); }

  CodecPtr<OvVideoFilter> crop;
};

TEST_F(Cropper, EachModeStartsFromItsOwnBox) {
  // A 720x576 frame shown at 16:9 has samples (16 / 9) / (720 / 576) = 1.42 times as wide as high.
  // A box that looks square is then 576 / 1.42 = 405 samples wide, and the even number below that
  // is 404. Mode 5 keeps the whole frame and reaches 4:3 through an output height of 1920 * 3 / 4
  // = 1440.
  const struct {
    int width, height, mode;
    // Left, top, right and bottom, not a width and a height: {240, 0, 1680, 1080} is 1440 wide.
    OvRect box;
    int outputHeight;
  } cases[] = {
      {1920, 1080, 1, {0, 0, 1080, 1080}, 1080},   {1920, 1080, 2, {0, 0, 1080, 1080}, 1080},
      {720, 576, 2, {0, 0, 404, 576}, 576},        {720, 576, 3, {0, 0, 720, 576}, 576},
      {1920, 1080, 4, {240, 0, 1680, 1080}, 1080}, {1920, 1080, 5, {0, 0, 1920, 1080}, 1440},
  };
  for (const auto& c : cases) {
    start(c.width, c.height, 16.0 / 9, c.mode);
    EXPECT_EQ(box(), c.box) << c.mode;
    EXPECT_EQ(crop->getParam("outputHeight"), c.outputHeight);
  }
}

TEST_F(Cropper, TheBoxStaysInsideTheFrameAndAtItsAspect) {
  start(1920, 1080, 16.0 / 9, 3);
  // The width of 1283 ends up as 1280x720, which is exactly 16:9, and the move to (101, 51) ends
  // up at (100, 50).
  crop->setParam("cropWidth", 1283);
  EXPECT_EQ(box(), OvRect(0, 0, 1280, 720));
  crop->setParam("moveCropBox", OvPoint(101, 51));
  for (const auto& [name, ignored] :
       AnyDict{{"moveCropBox", OvPoint(642, 0)}, {"cropHeight", 1080}, {"cropWidth", 20}}) {
    // Each of these is dropped although setParam reports success. At 642 a box of 1280 would end
    // at 1922, and a height of 1080 from row 50 would end at 1130.
    EXPECT_EQ(crop->setParam(name.c_str(), ignored), OV_OK);
  }
  EXPECT_EQ(box(), OvRect(100, 50, 1380, 770));
  // In mode 1 the height changes without the width, and the box keeps its corner: 50 + 1000 =
  // 1050. The widest box from there is 1920 - 100 = 1820.
  crop->setParam("mode", 1);
  crop->setParam("cropHeight", 1000);
  EXPECT_EQ(box(), OvRect(100, 50, 1380, 1050));
  EXPECT_EQ(crop->getParam("maxWidth"), 1820);
}

TEST_F(Cropper, RefusesWhatWouldLeaveTheFramesOrDivideByZero) {
  start(1920, 1080, 16.0 / 9, 2);
  const Any state = crop->getParam("state");
  // Overwrites one 32-bit word in a copy, so that each case has a single flaw. `state` itself has
  // to stay whole, as it is compared and restored further down.
  const auto damaged = [&](int word, int32_t value) {
    Any copy = state;
    std::memcpy(static_cast<int32_t*>(copy.asGeneric()) + word, &value, sizeof value);
    return copy;
  };
  // Comparisons with a NaN are false, so a check such as `aspect <= 0` alone would let it pass.
  // The block of 47 bytes ends one byte short of word 11, which takes bytes 44 to 47.
  const std::pair<const char*, Any> refused[] = {
      {"mode", 6},
      {"inputFrameAspect", 12.0},
      {"cropAspect", 0.0},
      {"cropAspect", std::nan("")},
      {"state", Any(nullptr, 47)},
      {"state", damaged(0, -8)},
      {"state", damaged(2, 0)},
      {"state", damaged(4, 0)},
      {"state", damaged(8, -2)},
      {"state", damaged(11, -1)},
  };
  for (const auto& [name, value] : refused) EXPECT_EQ(crop->setParam(name, value), OV_ERR_FAILED) << name;
  EXPECT_EQ(crop->getParam("state"), state);

  crop->setParam("mode", 4);
  EXPECT_EQ(crop->setParam("padTop", 8), OV_ERR_FAILED);
  EXPECT_EQ(crop->setParam("cropHeight", 400), OV_ERR_FAILED);
  EXPECT_STREQ(crop->errorDesc(), "Can not change height in this mode");
  // The saved state also carries the mode, so restoring it leads from mode 4 back to 2.
  EXPECT_EQ(crop->setParam("state", state), OV_OK);
  EXPECT_EQ(crop->getParam("mode"), 2);
}

TEST_F(Cropper, PutsTheBoxOnACanvasThatIsBlackForEveryFrame) {
  for (const OvPixelFormat& format : ovPixelFormats()) {
    if (format.fourcc == OV_FCC_V210) continue;
    start(96, 64, 1.5, 1);
    for (const auto& [name, value] : AnyDict{{"cropHeight", 32},
                                             {"cropWidth", 40},
                                             {"moveCropBox", OvPoint(10, 4)},
                                             {"padLeft", 6},
                                             {"padTop", 2},
                                             {"padBottom", 4}}) {
      crop->setParam(name.c_str(), value);
    }
    crop->open();
    OvFrame in = noiseFrame(format.fourcc, 96, 64, 1, kPadding);
    // The canvas is the box with its padding: 40 + 6 = 46 wide and 32 + 2 + 4 = 38 high. The box
    // is taken from (10, 4) of the input and lands at (6, 2).
    OvFrame expected = blankFrame(format.fourcc, 46, 38);
    expected.setBlack();
    expected.clip(in, 10, 4, 6, 2, 40, 32);
    EXPECT_TRUE(samePixels(through(*crop, in), expected));

    *crop->getFramePtr() = noiseFrame(format.fourcc, 46, 38);
    // The output frame has just been filled with noise, so the black border must be drawn again
    // for this frame and not only once at open. The new padding, set while the filter is open,
    // must not move the picture.
    crop->setParam("padTop", 20);
    EXPECT_TRUE(samePixels(through(*crop, in), expected)) << "after a later filter has drawn on it";
    crop->setParam("_on", 0);
    EXPECT_TRUE(samePixels(through(*crop, in), in));
    crop->setParam("_on", 1);
    EXPECT_TRUE(samePixels(through(*crop, in), expected));
  }
}

}  // namespace
