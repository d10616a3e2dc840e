/*
 * Compares colour conversions with frames whose samples are known or worked out by a second route.
 * A converter object sets itself up anew when the size or format of its input changes, while
 * bgrToXyz and the direct functions are called without such an object. Only the tests on
 * ColorConverterTest use the engine fixture.
 */
#include "core/media/color_converter.h"

#include <gmock/gmock.h>

#include <cmath>

#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/log_capture.h"

namespace {

using ColorConverterTest = EngineTest;

TEST(ColorConverter, NeedsTheLibraryToBeStarted) {
  EXPECT_ASSERTION(OvColorConverter{OV_FCC_BGR4},
                   "Velmora SDK engine not initialized, can not create colorconverter module");
}

TEST_F(ColorConverterTest, FollowsTheSizeAndFormatOfItsInput) {
  OvColorConverter converter(OV_FCC_I422);
  OvFrame out;
  // One converter takes all three in turn: the second input changes only the format, the third the
  // width as well.
  for (auto [fourcc, width] : {std::pair(OV_FCC_UYVY, 32), {OV_FCC_YUY2, 32}, {OV_FCC_YUYV, 20}}) {
    OvFrame in = patternFrame(fourcc, width, 9, 0, 6);
    in.frameNumber = width;
    ASSERT_EQ(converter.convert(in, out), OV_OK);
    EXPECT_TRUE(samePixels(out, patternFrame(OV_FCC_I422, width, 9)));
    EXPECT_EQ(out.frameNumber, width);
  }

  const LogCapture log;
  EXPECT_EQ(converter.convert(noiseFrame(OV_FCC_XYZ, 20, 9), out), OV_ERR_FAILED);
  EXPECT_EQ(converter.convert(noiseFrame(OV_FCC_GRAY, 8, 6), out), OV_ERR_FAILED);
  EXPECT_TRUE(log.contains("Failed to color convert, input FCC=GRAY, w=8, h=6", OV_LOG_ERROR));
  // The two failed calls leave the output as the last good one made it, 20 pixels wide.
  EXPECT_TRUE(samePixels(out, patternFrame(OV_FCC_I422, 20, 9)));
}

TEST_F(ColorConverterTest, ASizeThatItCannotConvertFailsThatFrameAlone) {
  OvColorConverter converter(OV_FCC_I422);
  OvFrame out;
  const LogCapture log;
  ASSERT_EQ(converter.convert(patternFrame(OV_FCC_UYVY, 16, 16), out), OV_OK);
  EXPECT_EQ(converter.convert(patternFrame(OV_FCC_UYVY, 2, 2), out), OV_ERR_FAILED);
  EXPECT_TRUE(log.contains("Failed to reopen color converter, input FCC=UYVY, w=2, h=2", OV_LOG_ERROR));
  // Both the size before and another one convert.
  for (const int size : {16, 8}) {
    // After the failed reopen the converter must not take 16 by 16 as still set up from before.
    // Coming back to that size has to work just like going on to 8 by 8.
    ASSERT_EQ(converter.convert(patternFrame(OV_FCC_UYVY, size, size), out), OV_OK);
    EXPECT_TRUE(samePixels(out, patternFrame(OV_FCC_I422, size, size)));
  }
}

TEST_F(ColorConverterTest, ChangesTheMatrixAsAsked) {
  // Three-quarter red.
  const OvFrame red601 = flatFrame(OV_FCC_UYVY, 8, 8, {65, 100, 212});
  // The same red under the other matrix: its luma is 16 + 0.75 * 65.5 = 65 in BT.601 but 16 + 0.75
  // * 46.6 = 51 in BT.709. The tolerance of 2 below takes up the rounding.
  const OvFrame red709 = flatFrame(OV_FCC_UYVY, 8, 8, {51, 109, 212});
  OvFrame out;
  OvColorConverter(OV_FCC_UYVY, true, true).convert(red709, out);
  EXPECT_TRUE(nearPixels(out, red601, 2));
  OvColorConverter(OV_FCC_UYVY, false, true).convert(red601, out);
  EXPECT_TRUE(nearPixels(out, red709, 2));
  EXPECT_EQ(out.YUVMatrix(), OV_YUV_MATRIX_BT709);
}

TEST(DirectConversion, ArgbAndBgr4AreEachOthersReverse) {
  const OvFrame argb = noiseFrame(OV_FCC_ARGB, 37, 3, 1, 5);
  OvFrame frame;
  ovColorARGBToBGR4(argb, frame);
  EXPECT_EQ(frame.four_cc(), OV_FCC_BGR4);
  EXPECT_TRUE(nearPixels(frame, argb, 0));
  // Input and output are the same frame here, so the conversion must not overwrite samples that it
  // still has to read.
  ovColorBGR4ToARGB(frame, frame);
  EXPECT_TRUE(samePixels(frame, argb));
}

TEST(DirectConversion, V210RowsAreWrittenToTheirEnd) {
  // V210 packs six pixels into 16 bytes. 12 fills its groups, while 14 and 52 leave two and four
  // pixels over, so the last group of the row is only partly used.
  for (int width : {12, 14, 52}) {
    const OvFrame in = noiseFrame(OV_FCC_YUYV, width, 5, 1, 4);
    OvFrame expected = blankFrame(OV_FCC_V210, width, 5);
    // Samples of 8 bits become 10 bits by a shift of two, so 255 turns into 1020.
    forEachSample(in, [&](int k, int x, int y) { setSampleAt(expected, k, x, y, sampleAt(in, k, x, y) << 2); });

    // The buffer starts as 0xFF so that a byte left unwritten, also in the padding of a row,
    // differs from the expected frame.
    std::vector<uint8_t> out(expected.total_bytes(), 0xFF);
    OvFrame work = blankFrame(OV_FCC_I422, width, 5, 3);
    ovColorYUYVToV210(in, out.data(), work);
    EXPECT_EQ(std::string(out.begin(), out.end()), frameBytes(expected));
  }
  OvFrame out;
  EXPECT_ASSERTION(ovColorYUYVToI422(blankFrame(OV_FCC_GRAY, 8, 8), out), "SRScaler() failed");
}

TEST(Xyz, GreysHaveTheirKnownCodes) {
  const struct {
    uint32_t fourcc;
    int level;
    std::array<int, 3> codes;
  } cases[] = {{OV_FCC_BGRA, 255, {3794, 3953, 3890}},
               {OV_FCC_BGR4, 128, {2151, 2194, 2267}},
               {OV_FCC_BGRA, 0, {0, 0, 0}},
               {OV_FCC_B64A, 65535, {3794, 3959, 3890}}};
  OvFrame out;
  for (const auto& c : cases) {
    ASSERT_EQ(OvColorConverter::bgrToXyz(flatFrame(c.fourcc, 5, 2, {c.level, c.level, c.level}), out), OV_OK);
    // The codes have 12 bits and sit at the top of 16-bit samples, hence the 16: 3794 is stored as
    // 60704.
    EXPECT_TRUE(samePixels(out, flatFrame(OV_FCC_XYZ, 5, 2, {c.codes[0] * 16, c.codes[1] * 16, c.codes[2] * 16})));
  }
  EXPECT_EQ(OvColorConverter::bgrToXyz(blankFrame(OV_FCC_BGR3, 4, 4), out), OV_ERR_UNSUPPORTED);
  // The refused input was 4 wide, so a width of 5 shows that the output was left alone.
  EXPECT_EQ(out.width(), 5);
}

TEST(Xyz, ColoursFollowTheFixedPointFormula) {
  const auto linear = [](int level) {
    const double v = level / 4096.0;
    // The long constants are 0.04045 and 2.4 as a float holds them. The result is cut to an
    // integer, so the shorter decimals could move a value at a boundary by one.
    return int((v > 0.040449999272823334 ? std::pow((v + 0.055) / 1.055, 2.4000000953674316) : v / 12.92) * 4096);
  };
  // Matrix factors in steps of 1/4096, with one row for each of X, Y and Z: 1689 stands for about
  // 0.412.
  const int fromRgb[3][3] = {{1689, 1464, 739}, {871, 2929, 296}, {79, 488, 3891}};
  const int limits[] = {3794, 3960, 3890};
  for (uint32_t fourcc : {OV_FCC_BGRA, OV_FCC_B64A}) {
    const OvFrame in = noiseFrame(fourcc, 67, 31, 1, 3);
    OvFrame expected = blankFrame(OV_FCC_XYZ, 67, 31);
    forEachSample(expected, [&](int k, int x, int y) {
      int sum = 0;
      for (int c = 0; c < 3; ++c) {
        // The matrix columns run red, green, blue while the samples are stored blue first, so the
        // index is turned round.
        const int sample = sampleAt(in, 2 - c, x, y);
        // The shift applies to each product before it is added, so three values are cut, not their
        // sum. Both formats are brought to 12 bits first: 65535 becomes 4095, and 255 becomes 16 *
        // 255 + 8 = 4088.
        sum += linear(fourcc == OV_FCC_B64A ? sample >> 4 : 16 * sample + 8) * fromRgb[k][c] >> 12;
      }
      const int code = int(std::pow(std::min(sum, 4095) / 4096.0 * 48 / 52.369998931884766, 0.3846153987229934) * 4096);
      // White at 65535 gives a sum of 4091 for Y and the code 3959, just below its limit of 3960.
      setSampleAt(expected, k, x, y, std::min(code, limits[k]) * 16);
    });
    // The output starts as noise of the same size, so a sample that the conversion does not write
    // shows up as a difference.
    OvFrame out = noiseFrame(OV_FCC_XYZ, 67, 31, 1, 5);
    OvColorConverter::bgrToXyz(in, out);
    EXPECT_TRUE(samePixels(out, expected));
  }
}

}  // namespace
