/*
 * Checks colour conversion in two ways: against a floating-point model with a tolerance, and
 * against exact expected elements. For the model, a grid of RGB colours is encoded into one row of
 * source pixels, converted, and compared with what the model makes of the source's stored codes.
 * The exact cases pin down rounding, clamping, NaN, the choice of matrix and the handling of
 * alpha. Blending is checked against a composite worked out here from an unblended conversion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "tests/pixconv/colour_model.h"
#include "tests/pixconv/picture.h"

namespace {

/// B, G, R from 0 to 1, on a grid that includes the corners of the cube.
std::vector<Triple> legalColours() {
  // 14 steps make 15 levels per channel, so the list holds 15 * 15 * 15 = 3375 colours, which is
  // also the width of the pictures built from it.
  constexpr int kSteps = 14;
  std::vector<Triple> colours;
  for (double b = 0; b <= kSteps; ++b) {
    for (double g = 0; g <= kSteps; ++g) {
      for (double r = 0; r <= kSteps; ++r) colours.push_back({b / kSteps, g / kSteps, r / kSteps});
    }
  }
  return colours;
}

/// A 4:4:4 format as the model sees it.
struct Space {
  std::string format;
  // Encoding and decoding read this for YUV formats only. On an RGB space it merely sets a mode
  // bit in worstError, which lets a test show that the bit has no effect.
  bool bt709 = false;

  // A format named neither here nor in isVideoRgb is modelled as full-range RGB, so a new one of
  // another kind has to be added to the right list.
  bool isYuv() const { return format == "I444" || format == "VUY4" || format == "W416"; }
  bool isVideoRgb() const { return format == "R32C" || format == "R24C" || format == "r64a"; }
  // Codes per 8-bit step. 16-bit formats scale by 256, not 257, so full-range white is 255 * 256 =
  // 65280 in the model rather than 65535.
  double unit() const { return format == "W416" || format.ends_with("64a") ? 256 : 1; }

  /// The components in the order in which they are stored.
  Triple encode(Triple colour) const {
    if (isYuv()) colour = reordered(standard(bt709).toYuv(colour));
    for (double& c : colour) c = (isYuv() ? c : isVideoRgb() ? 16 + 219 * c : 255 * c) * unit();
    return colour;
  }

  Triple decode(Triple stored) const {
    for (double& c : stored) c = isYuv() ? c / unit() : isVideoRgb() ? (c / unit() - 16) / 219 : c / unit() / 255;
    return isYuv() ? standard(bt709).toRgb(reordered(stored)) : stored;
  }

  // Each case is a swap of two components and so its own inverse, which is why encode and decode
  // can share it.
  Triple reordered(Triple c) const {
    return format == "VUY4" ? Triple{c[2], c[1], c[0]} : format == "W416" ? Triple{c[0], c[2], c[1]} : c;
  }
};

Triple pixelAt(const Picture& picture, int x) {
  Triple pixel;
  // One element per pixel means a planar picture, with each component in its own plane. Otherwise
  // the first three elements of the packed pixel are read, and a fourth is ignored.
  const int channels = picture.columns(0) / picture.descriptor().width;
  for (int c = 0; c < 3; ++c) pixel[c] = channels == 1 ? picture.at(c, x, 0) : picture.at(0, channels * x + c, 0);
  return pixel;
}

/// The largest distance, in codes of `to`, between a converted colour and the model's rounded one.
double worstError(const Space& from, const Space& to) {
  const std::vector<Triple> colours = legalColours();
  Picture source(from.format, int(colours.size()), 1);
  const int channels = source.columns(0) / int(colours.size());
  for (int plane = 0; plane < source.facts().planes; ++plane) {
    // The index serves both layouts: in a planar picture x % channels is 0 and the plane selects
    // the component, while in a packed one the plane is 0 and the element selects it. A fourth
    // element wraps round to component 0.
    source.fill(
        plane, [&](int x, int) { return std::lround(from.encode(colours[x / channels])[(plane + x % channels) % 3]); });
  }
  const uint32_t mode = (from.bt709 ? OV_SRS_SOURCE_BT709 : 0) | (to.bt709 ? OV_SRS_DESTINATION_BT709 : 0);
  const Picture result = converted(source, to.format, {.mode = mode});
  double worst = 0;
  for (int x = 0; x < std::ssize(colours); ++x) {
    // The ideal starts from the codes stored in the source, not from the original colour, so
    // rounding in the source does not count as an error. That is how an 8-bit source can be held
    // to a 16-bit tolerance.
    const Triple ideal = to.encode(from.decode(pixelAt(source, x)));
    const Triple actual = pixelAt(result, x);
    for (int c = 0; c < 3; ++c) {
      worst = std::max(worst, std::abs(actual[c] - std::round(std::clamp(ideal[c], 0.0, 256 * to.unit() - 1))));
    }
  }
  return worst;
}

TEST(SrsColour, EightBitConversionsStayWithinOneCodeOfTheModel) {
  for (const bool bt709 : {false, true}) {
    for (const char* rgb : {"BGR4", "BGR3", "R32C", "R24C"}) {
      // The matrix bit of the RGB side must not matter.
      EXPECT_LE(worstError({rgb, !bt709}, {"I444", bt709}), 1) << rgb << bt709;
      EXPECT_LE(worstError({"I444", bt709}, {rgb, !bt709}), 1) << rgb << bt709;
    }
    for (const char* from : {"I444", "VUY4"}) {
      for (const char* to : {"I444", "VUY4"}) EXPECT_LE(worstError({from, bt709}, {to, !bt709}), 1) << from << to;
    }
  }
  for (const char* full : {"BGR4", "BGR3"}) {
    for (const char* video : {"R32C", "R24C"}) {
      EXPECT_LE(worstError({full}, {video}), 1) << full << video;
      EXPECT_LE(worstError({video}, {full}), 1) << full << video;
    }
  }
}

TEST(SrsColour, SixteenBitConversionsKeepTheirPrecision) {
  constexpr int kQuarterOfAnEightBitCode = 64;
  for (const bool bt709 : {false, true}) {
    const Space yuv = {"W416", bt709};
    for (const char* rgb : {"b64a", "r64a", "BGR4", "R32C"})
      EXPECT_LE(worstError({rgb}, yuv), kQuarterOfAnEightBitCode);
    for (const char* rgb : {"b64a", "r64a"}) EXPECT_LE(worstError(yuv, {rgb}), kQuarterOfAnEightBitCode);
    // Changing the matrix is allowed 128 codes of 65536, half an 8-bit step.
    EXPECT_LE(worstError(yuv, {"W416", !bt709}), 2 * kQuarterOfAnEightBitCode);
    // These pass through YUV, whose matrix must be the same on the way in and out.
    EXPECT_LE(worstError({"BGR4", bt709}, {"b64a", !bt709}), kQuarterOfAnEightBitCode);
  }
}

// Going through uint32_t keeps the result positive when the sign bit is set, as in -0.7, where a
// signed 32-bit integer would be sign-extended.
int64_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

TEST(SrsColour, FixedPointAndFloatArithmeticIsExact) {
  constexpr uint32_t kTo709 = OV_SRS_DESTINATION_BT709;
  constexpr uint32_t kTo601 = OV_SRS_SOURCE_BT709;
  const int64_t zero = bitsOf(0), one = bitsOf(1), nan = bitsOf(std::numeric_limits<float>::quiet_NaN());
  // The expected codes are those of the arithmetic, not the model's rounded ones: BT.601 green has
  // a model luma of 16 + 219 * 0.587 = 144.55, yet the first case expects 144. In the float cases,
  // luma is limited to 0 to 1 and chroma to -0.5 to 0.5, so 1.5 gives 60160 and -0.7 gives 4096.
  // NaN counts as 0 in YUV, and a single NaN in an RGB pixel turns all of it black.
  const std::vector<RowCase> pixels = {
      {"BGR3", {0, 255, 0}, "I444", {144, 54, 35}},
      {"BGR3", {0, 255, 0}, "I444", {173, 41, 26}, kTo709},
      {"R565", {0xFFFF}, "I444", {231, 127, 127}},
      {"R24C", {255, 255, 255}, "I444", {255, 128, 128}},
      {"BGR4", {255, 255, 255, 0}, "W416", {60160, 32767, 32768}},
      {"b64a", {65535, 65535, 65535, 0}, "W416", {60379, 32767, 32768}},
      {"W416", {60160, 32768, 32768}, "b64a", {65279, 65279, 65279, 65535}},
      {"W416", {65535, 32768, 32768}, "b64a", {65535, 65535, 65535, 65535}},
      {"I444", {235, 128, 128}, "R565", {0xFFFF}},
      {"BGRA", {0, 128, 255, 7}, "R32A", {16, 126, 235, 7}},
      {"R32A", {0, 128, 255, 7}, "BGRA", {0, 130, 255, 7}},
      {"I444", {81, 90, 240}, "I444", {99, 78, 241}, kTo601},
      {"I444", {128, 200, 255}, "I444", {93, 215, 255}, kTo709},
      {"I444", {100, 0, 0}, "I444", {141, 0, 0}, kTo709},
      {"I444", {100, 0, 0}, "I444", {63, 15, 11}, kTo601},
      {"W416", {1000, 65535, 0}, "W416", {1000 + 35776 - 32768, 65535, 0}, kTo601},
      {"W416", {1000, 0, 0}, "W416", {1000 + 42304 - 32768, 0, 0}, kTo709},
      {"VUY4", {240, 90, 81, 0}, "W416", {62 << 8, 240 << 8, 102 << 8}, kTo709},
      {"B32F", {one, zero, zero, zero}, "Y416", {61440, 10487, 28105, 65535}},
      {"B32F", {zero, one, zero, zero}, "Y416", {10666, 44193, 6725, 65535}, kTo709},
      {"Y32F", {bitsOf(-0.7f), bitsOf(0.5f), bitsOf(1.5f), zero}, "Y416", {61440, 60160, 4096, 65535}},
      {"Y32F", {nan, nan, nan, nan}, "Y416", {32768, 4096, 32768, 65535}},
      {"B32F", {one, nan, one, one}, "Y416", {32768, 4096, 32768, 65535}},
      {"Y416", {61440, 60160, 32768, 0}, "Y32F", {zero, bitsOf(0.5f), one, one}},
      {"Y416", {32768, 60160, 32768, 0}, "B32F", {one, one, one, one}},
  };
  expectRows(1, pixels);
}

TEST(SrsColour, HdycIsBt709WhateverTheModeSays) {
  // The elements are Cb, Y, Cr, Y. BT.709 codes must still be changed to BT.601 although the mode
  // names BT.601 for the source.
  EXPECT_EQ(convertRow("HDYC", {90, 81, 240, 81}, "UYVY", 2, {.mode = OV_SRS_SOURCE_BT601}),
            (Elements{78, 99, 241, 99}));
  EXPECT_EQ(convertRow("UYVY", {90, 81, 240, 81}, "HDYC", 2), (Elements{102, 62, 240, 62}));
  // Unlike the plain packer, the one that changes the matrix does not limit luma.
  EXPECT_EQ(convertRow("UYVY", {128, 3, 128, 250}, "HDYC", 2), (Elements{128, 3, 128, 250}));
}

TEST(SrsAlpha, IsCarriedDroppedOrAppliedAccordingToTheFourCCs) {
  // AYUV is the format whose alpha is applied, which fades the pixel towards black: at alpha 128,
  // luma 235 becomes 16 + 219 * 128 / 255 = 126 and Cb 16 becomes 128 - 112 * 128 / 255 = 72.
  // Where alpha is dropped, a destination that has alpha gets 255.
  const std::vector<RowCase> pixels = {
      {"BGRA", {1, 2, 3, 4}, "BGR4", {1, 2, 3, 4}},
      {"b64a", {256, 512, 768, 1024}, "BGRA", {1, 2, 3, 4}},
      {"BGRA", {255, 255, 255, 0}, "VUYA", {128, 128, 235, 255}},
      {"R32A", {235, 235, 235, 0}, "I444", {235, 128, 128}},
      {"VUYA", {240, 16, 235, 128}, "VUY4", {240, 16, 235, 128}},
      {"VUYA", {240, 16, 235, 128}, "I444", {235, 16, 240}},
      {"AYUV", {240, 16, 235, 128}, "I444", {126, 72, 184}},
      {"AYUV", {240, 90, 81, 0}, "I444", {16, 128, 128}, OV_SRS_DESTINATION_BT709},
      {"VUYA", {240, 90, 81, 9}, "VUYA", {240, 102, 62, 9}, OV_SRS_DESTINATION_BT709},
      {"VUY4", {240, 90, 81, 9}, "VUYA", {240, 102, 62, 255}, OV_SRS_DESTINATION_BT709},
  };
  expectRows(1, pixels);
}

TEST(SrsAlpha, BlendingCompositesTheConvertedPictureWithTheDestination) {
  for (const char* format : {"BGRA", "R32A", "VUYA"}) {
    // The first width needs no scaling and the second does, so blending is checked after both.
    for (const int sourceWidth : {9, 14}) {
      const Picture source = Picture(format, sourceWidth, 20).fillWithNoise(1);
      const Elements over = converted(source, format, 9, 20).elements();
      for (const uint32_t blend : {OV_SRS_BLEND_SOURCE_OVER, OV_SRS_BLEND_DESTINATION_OVER}) {
        Picture destination = Picture(format, 9, 20).fillWithNoise(2);
        // Both layers are copied before the conversion below overwrites the destination.
        Elements top = over, bottom = destination.elements();
        if (blend == OV_SRS_BLEND_DESTINATION_OVER) std::swap(top, bottom);
        Elements expected;
        for (size_t i = 0; i < top.size(); ++i) {
          // Setting the two low bits of the index finds the alpha of the same pixel: elements 4 to
          // 7 all use element 7.
          const int64_t alpha = top[i | 3];
          // Adding 255 before the shift keeps both ends exact: at alpha 255 the top value 200
          // gives (51000 + 255) >> 8 = 200, and at alpha 0 the bottom value survives likewise.
          // Alpha itself is blended as if the top held 255, so 128 over 128 gives 191.
          expected.push_back((bottom[i] * (255 - alpha) + (i % 4 == 3 ? 255 : top[i]) * alpha + 255) >> 8);
        }
        ASSERT_EQ(convert(source, destination, {.flags = blend | srsWorkers(2)}), 1);
        EXPECT_EQ(destination.elements(), expected) << format << sourceWidth << blend;
      }
    }
  }
}

TEST(SrsAlpha, BlendingIsIgnoredWhereItCannotApply) {
  // In turn, the source has no alpha, the destination has none, and the matrix changes between two
  // formats that would otherwise blend. The last case sets a flag bit that must not alter the
  // result.
  const struct {
    const char *from, *to;
    uint32_t mode, flags;
  } cases[] = {{"I420", "BGRA", 0, OV_SRS_BLEND_DESTINATION_OVER},
               {"BGRA", "BGR4", 0, OV_SRS_BLEND_SOURCE_OVER},
               {"VUYA", "VUYA", OV_SRS_DESTINATION_BT709, OV_SRS_BLEND_SOURCE_OVER},
               {"BGRA", "BGRA", 0, 0x200}};
  for (const auto& [from, to, mode, flags] : cases) {
    const Picture source = Picture(from, 4, 4).fillWithNoise();
    EXPECT_EQ(converted(source, to, {mode, flags}).elements(), converted(source, to, {mode}).elements()) << from << to;
  }
}

}  // namespace
