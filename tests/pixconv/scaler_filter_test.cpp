/*
 * Drives the "scaler" filter through the engine's codec interface and compares its frames with
 * flat, patterned or directly computed ones. A test sets parameters and opens a new codec with
 * open(), sends a frame through scale(), and reads the output, which stays owned by the codec.
 * Several tests overwrite that output with noise and scale again, so that a sample the second pass
 * leaves out shows up. Others look at error texts, log lines, and stored parameters.
 */
#include <gmock/gmock.h>

#include "core/base/log_buffer.h"
#include "core/codec/video_filter.h"
#include "pixconv/sr_scaler.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

// Three-quarter red.
constexpr std::array kRedBgr = {0, 0, 191};
// Y, Cb, Cr of the same red under each matrix. Luma differs by 14 and Cb by 9 while Cr is equal,
// so a tolerance of 2 still tells the matrices apart.
constexpr std::array kRed601 = {65, 100, 212};
constexpr std::array kRed709 = {51, 109, 212};

class ScalerTest : public EngineTest {
 protected:
  // Creates a new codec at each call, so no parameter carries over from an earlier one. `params`
  // are set last and therefore override the format and size given before them.
  int open(uint32_t fourcc, int width, int height, const AnyDict& params = {}) {
    scaler = createCodec<OvVideoFilter>("scaler");
    scaler->setParamDict(AnyDict("FOURCC", fourcc, "outWidth", width, "outHeight", height));
    scaler->setParamDict(params);
    return scaler->open();
  }

  // The reference is to the codec's own frame: a later scale() may change it, and open() replaces
  // the codec, so copy what must last. Without an output there is nothing to refer to, hence the
  // exception.
  OvFrame& scale(const OvFrame& frame) {
    EXPECT_EQ(scaler->writeFrame(const_cast<OvFrame*>(&frame)), OV_OK);
    if (!scaler->getFramePtr()) throw std::runtime_error("no output");
    return *scaler->getFramePtr();
  }

  CodecPtr<OvVideoFilter> scaler;
};

/// The red in the range of a format's samples.
std::array<int, 3> redIn(const OvPixelFormat& format) {
  // The red in the 16 to 235 range: 16 + 191 * 219 / 255 = 180, with 16 as black.
  if (format.fourcc == OV_FCC_R32C) return {16, 16, 180};
  // Five bits to a channel: 191 >> 3 = 23.
  if (format.model == OvColorModel::Rgb && format.sampleBytes == 0) return {0, 0, 23};
  std::array<int, 3> red = format.model == OvColorModel::Rgb ? kRedBgr : kRed601;
  // Moves the 8-bit value to the format's depth: at 10 bits a luma of 65 becomes 260.
  for (int& value : red) value <<= format.bitDepth - 8;
  return red;
}

TEST_F(ScalerTest, ConvertsBetweenAllColourFormatsAndRefusesTheRest) {
  const auto isColour = [](const OvPixelFormat& f) { return f.fourcc != OV_FCC_GRAY && f.fourcc != OV_FCC_XYZ; };
  for (const OvPixelFormat& to : ovPixelFormats()) {
    // Opened once for each output format, so one codec takes all input formats in turn and must go
    // on working after those it refuses.
    ASSERT_EQ(open(to.fourcc, 22, 9), OV_OK);
    for (const OvPixelFormat& from : ovPixelFormats()) {
      SCOPED_TRACE(ovFourCCText(from.fourcc) + " to " + ovFourCCText(to.fourcc));
      OvFrame in = flatFrame(from.fourcc, 14, 7, redIn(from), 8);
      if (isColour(from) && isColour(to)) {
        // Five-bit input is only exact to steps of 8; other input may be off by 2. Both are in
        // 8-bit terms and are raised to the output's depth: 2 becomes 8 at 10 bits.
        const int tolerance = (from.sampleBytes == 0 && from.model == OvColorModel::Rgb ? 8 : 2) << (to.bitDepth - 8);
        EXPECT_TRUE(nearPixels(scale(in), flatFrame(to.fourcc, 22, 9, redIn(to)), tolerance));
      } else if (from.fourcc == OV_FCC_GRAY && to.fourcc == OV_FCC_GRAY) {
        EXPECT_TRUE(samePixels(scale(in), flatFrame(OV_FCC_GRAY, 22, 9, redIn(to))));
      } else {
        // Reached by grey with anything else and by XYZ even to itself. The frame of an earlier
        // successful conversion must not remain visible either.
        EXPECT_EQ(scaler->writeFrame(&in), OV_ERR_FAILED);
        EXPECT_EQ(scaler->getFramePtr(), nullptr);
        EXPECT_THAT(scaler->errorDesc(),
                    testing::HasSubstr(ovFourCCText(from.fourcc) + " to " + ovFourCCText(to.fourcc)));
      }
    }
  }
}

TEST_F(ScalerTest, FindsThePlanesOfPaddedFramesOfOddHeight) {
  // These pairs at equal size only move or drop samples, so the input itself is the expected
  // picture, with no tolerance. A plane looked for at a wrong offset would show.
  const std::pair<uint32_t, uint32_t> cases[] = {{OV_FCC_I420, OV_FCC_YV12}, {OV_FCC_W016, OV_FCC_W016},
                                                 {OV_FCC_I422, OV_FCC_I422}, {OV_FCC_ARGB, OV_FCC_BGR3},
                                                 {OV_FCC_BGR4, OV_FCC_ARGB}, {OV_FCC_ARGB, OV_FCC_ARGB}};
  for (auto [from, to] : cases) {
    open(to, 18, 11);
    const OvFrame in = patternFrame(from, 18, 11, 0, 10);
    EXPECT_TRUE(nearPixels(scale(in), in, 0)) << ovFourCCText(from) << " to " << ovFourCCText(to);
  }
}

TEST_F(ScalerTest, OddRowCountsLeaveNoSampleOfAnEarlierFrame) {
  for (const OvPixelFormat& format : ovPixelFormats()) {
    if (format.fourcc == OV_FCC_GRAY || format.fourcc == OV_FCC_XYZ) continue;
    for (int fieldOrder : {OV_PROGRESSIVE, OV_TOP_FIELD_FIRST}) {
      for (int height : {10, 11}) {
        // A 4:2:0 source of odd size. As interlaced, an output of 10 rows has fields of 5, so odd
        // counts occur at both heights.
        OvFrame in = patternFrame(OV_FCC_I420, 31, 17);
        in.framerate.setInterlaced(fieldOrder);
        open(format.fourcc, 22, height);
        // Copied, because the next statement overwrites the frame that scale() refers to. The same
        // input must then bring back the same picture over the noise.
        const OvFrame first(scale(in));
        *scaler->getFramePtr() = noiseFrame(format.fourcc, 22, height);
        EXPECT_TRUE(nearPixels(scale(in), first, 0)) << "field order " << fieldOrder;
      }
    }
  }
}

TEST_F(ScalerTest, PassesQualityAndFieldOrderToTheEngine) {
  for (auto [quality, fieldOrder, mode] : {std::tuple(1, OV_PROGRESSIVE, OV_SRS_QUALITY_BEST),
                                           {0, OV_PROGRESSIVE, OV_SRS_QUALITY_BILINEAR},
                                           {5, OV_BOTTOM_FIELD_FIRST, OV_SRS_QUALITY_BEST | OV_SRS_INTERLACED}}) {
    OvFrame in = noiseFrame(OV_FCC_UYVY, 32, 24);
    in.framerate.setInterlaced(fieldOrder);
    OvFrame expected = blankFrame(OV_FCC_UYVY, 20, 16);
    // The reference comes from the engine itself, with strides of two bytes per pixel: 64 for 32
    // pixels and 40 for 20.
    SRScaler(0, OV_FCC_UYVY, in.plane(), 64, 32, 24, OV_FCC_UYVY, expected.plane(), 40, 20, 16, 0, mode, nullptr, 0);
    open(OV_FCC_UYVY, 20, 16, AnyDict("quality", quality));
    EXPECT_TRUE(samePixels(scale(in), expected));
  }
}

TEST_F(ScalerTest, TheMatrixComesFromTheTagThenTheParameterThenTheHeight) {
  // With neither tag nor parameter, 719 rows mean BT.601 and 720 mean BT.709. A parameter of 1 or
  // 2 overrides that, as in the 720-row case that stays BT.601. A tag of 2 wins over inITU 1, and
  // a tag of 1 over inITU 2.
  const struct {
    int inHeight, outHeight, tag, inItu, outItu;
    bool from709, to709;
  } cases[] = {{719, 720, 0, 0, 0, false, true},  {720, 719, 0, 0, 0, true, false}, {8, 8, 0, 2, 2, true, true},
               {720, 720, 0, 1, 1, false, false}, {8, 8, 2, 1, 0, true, false},     {8, 720, 1, 2, 7, false, true}};
  for (const auto& c : cases) {
    OvFrame in = flatFrame(OV_FCC_UYVY, 4, c.inHeight, c.from709 ? kRed709 : kRed601);
    in.setYUVMatrix(OvYUVMatrix(c.tag));
    open(OV_FCC_UYVY, 4, c.outHeight, AnyDict("inITU", c.inItu, "outITU", c.outItu));
    const OvFrame& out = scale(in);
    EXPECT_TRUE(nearPixels(out, flatFrame(OV_FCC_UYVY, 4, c.outHeight, c.to709 ? kRed709 : kRed601), 2));
    EXPECT_EQ(out.YUVMatrix(), c.to709 ? OV_YUV_MATRIX_BT709 : OV_YUV_MATRIX_BT601);

    open(OV_FCC_BGR4, 4, 4, AnyDict("inITU", c.inItu));
    // Checks the input matrix alone: BT.709 samples read as BT.601 would give a red near 175
    // instead of 191.
    EXPECT_TRUE(nearPixels(scale(in), flatFrame(OV_FCC_BGR4, 4, 4, kRedBgr), 2));
    EXPECT_EQ(scale(in).YUVMatrix(), OV_YUV_MATRIX_NONE);
  }
}

TEST_F(ScalerTest, BlankingRowsAreBlackInEveryFrame) {
  const OvFrame in = patternFrame(OV_FCC_UYVY, 24, 20);
  for (uint32_t fourcc : {OV_FCC_I420, OV_FCC_W016, OV_FCC_ARGB, OV_FCC_UYVY}) {
    // The parameter and the rows it comes to, limited to 0 up to the height of 12.
    for (auto [parameter, rows] : {Pair(4, 4), Pair(-3, 0), Pair(12, 12), Pair(99, 12)}) {
      OvFrame expected = blankFrame(fourcc, 12, 12);
      expected.setBlack();
      // The picture is scaled into the rows that are left, not cropped: 4 blank rows leave one of
      // 12 x 8, placed at row 4. With 12 blank rows no picture remains to be made.
      if (rows < 12) {
        open(fourcc, 12, 12 - rows);
        expected.clip(scale(in), 0, 0, 0, rows, 12, 12 - rows);
      }
      open(fourcc, 12, 12, AnyDict("topBlankingLines", parameter));
      // Noise in the output makes the second pass paint the black rows again.
      scale(in) = noiseFrame(fourcc, 12, 12);
      EXPECT_TRUE(samePixels(scale(in), expected)) << parameter;
    }
  }
}

TEST_F(ScalerTest, AFrameWaitsWithItsMetadataUntilItIsPopped) {
  const LogCapture log;
  OvFrame in = patternFrame(OV_FCC_I420, 16, 8);
  in.frameNumber = 7;
  in.setTimestamp(70);
  ASSERT_EQ(open(OV_FCC_BGR3, 4, 4), OV_OK);
  EXPECT_EQ(scaler->framesReady(), 0);
  scale(in);
  // The second frame is written without a pop() between, and still only one is ready.
  const OvFrame& out = scale(in);
  EXPECT_EQ(std::tuple(scaler->framesReady(), out.frameNumber, out.getTimestamp()), std::tuple(1, 7, 70));
  EXPECT_FALSE(samePixels(out, blankFrame(OV_FCC_BGR3, 4, 4)));
  scaler->pop();
  EXPECT_EQ(scaler->getFramePtr(), nullptr);
  // Two frames went through, but the settings and the input format are logged once.
  EXPECT_EQ(log.count("Starting scaler/cconv out: BGR3 (4x4), topBlanking=0, inITU=0, outITU=0"), 1);
  EXPECT_EQ(log.count("in:  I420 (16x8) progressive"), 1);

  // A negative width gets the error of the output frame, not the size refusal tested below.
  EXPECT_EQ(open(OV_FCC_BGR3, -4, 4), OV_ERR_FAILED);
  EXPECT_STREQ(scaler->errorDesc(), "OvScalerCC::Can not init output frame!");
  EXPECT_EQ(scaler->getState(), OvCodec::State::Initialized);
}

TEST_F(ScalerTest, RefusesToOpenForAnOutputUnderFourPixels) {
  const char* const refusal = "Scaler does not support size smaller that 4 pixels";
  const OvFrame input = noiseFrame(OV_FCC_I420, 16, 16);
  // The last would need an output frame beyond 2 GiB: the size is refused before that frame is made.
  for (const auto& [width, height] :
       {std::pair(3, 4), std::pair(4, 3), std::pair(65535, 1), std::pair(0, 0), std::pair(3, 1000000000)}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    // Cleared for each size, so that the count below covers this open() alone.
    ov_log()->clear();
    EXPECT_EQ(open(OV_FCC_I420, width, height), OV_ERR_FAILED);
    EXPECT_STREQ(scaler->errorDesc(), refusal);
    EXPECT_EQ(scaler->getState(), OvCodec::State::Initialized);
    EXPECT_EQ(ov_log()->nrErrors(), 1);

    // A frame that reaches it anyway gives no picture.
    EXPECT_EQ(scaler->writeFrame(const_cast<OvFrame*>(&input)), OV_ERR_FAILED);
    EXPECT_STREQ(scaler->errorDesc(), refusal);
    EXPECT_EQ(scaler->getFramePtr(), nullptr);
  }

  // A size that it can serve opens it again.
  scaler->setParamDict(AnyDict("outWidth", 8, "outHeight", 8));
  // Reopens the very codec that refused; the fixture's open() would create a new one and prove
  // nothing about recovery.
  ASSERT_EQ(scaler->open(), OV_OK);
  const OvFrame& out = scale(input);
  EXPECT_EQ(std::pair(out.width(), out.height()), std::pair(8, 8));
}

TEST_F(ScalerTest, StoresAReportAndRestoresNothing) {
  EXPECT_EQ(createCodec<OvVideoFilter>("colorconv")->getParam("FOURCC"), "BGRA");
  // The text replaces the format 0 given first, and only its first four characters count.
  open(0, 16, 8, AnyDict("FOURCC", "YV12 and more", "inITU", 5, "quality", 0, "topBlankingLines", 2, "disableLog", 1));
  EXPECT_EQ(scaler->getParam("FOURCCint"), Any(OV_FCC_YV12));
  EXPECT_EQ(scaler->getParam("outFOURCC"), Any(AnyVector("I420", "BGR4", "YV12", "BGR3", "YUYV")));
  EXPECT_FALSE(scaler->getParam("disableLog").isValid());

  AnyDict state("old", 1);
  scaler->store(state);
  // store() replaces what the dictionary held: "old" is gone.
  EXPECT_EQ(state, AnyDict("name", "scaler", "state",
                           AnyDict("outFOURCC", "YV12", "outWidth", 16, "outHeight", 8, "topBlanking", 2, "inITU",
                                   "IUT.709", "outITU", "N/A", "scaler_mode", "scaler_mode_bilinear")));

  scaler = createCodec<OvVideoFilter>("scaler");
  // A stored state is accepted by name but not applied: outWidth stays 0 instead of 16.
  EXPECT_EQ(scaler->restore(state), OV_OK);
  EXPECT_EQ(scaler->getParam("outWidth"), 0);
  EXPECT_EQ(scaler->restore(AnyDict()), OV_OK);
  EXPECT_EQ(scaler->restore(AnyDict("name", "other")), OV_ERR_FAILED);
}

}  // namespace
