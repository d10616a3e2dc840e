/*
 * Pins down the pixel formats themselves: where each puts its samples, how values are rounded or
 * limited when bits are lost, what is refused, and which layout follows from a stride of zero. The
 * tables give a row as a flat list of elements, which convertRow() converts at unchanged size and
 * returns as another such list. Two tests call SRScaler() directly, because convert() passes
 * complete descriptors and so exercises neither plain codes nor derived strides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/pixconv/picture.h"

namespace {

// The colour passes from BGR3 through the source format and the destination format back to BGR3,
// so a mistake in reading or writing either can show as a shifted colour.
TEST(SrsFormats, EveryPairButGreyWithColourConvertsAndKeepsAColour) {
  const Elements colour = {56, 120, 200};
  const Picture original = Picture("BGR3", 12, 8).assign(colour);
  int pairs = 0;
  for (const FormatFacts& from : allFormats()) {
    // Grey is filled directly, because making it from the BGR3 picture would itself be a refused
    // pair.
    const Picture source = from.isGrey() ? Picture(from.name, 12, 8).assign({0}) : converted(original, from.name);
    for (const FormatFacts& to : allFormats()) {
      SCOPED_TRACE(from.name + " to " + to.name);
      Picture destination(to.name, 8, 12);
      const int result = convert(source, destination, {.mode = OV_SRS_QUALITY_BEST | OV_SRS_DESTINATION_BT709});
      pairs += result;
      ASSERT_EQ(result, from.isGrey() == to.isGrey());
      // A refused pair must leave the destination's bytes alone as well as return 0.
      ASSERT_EQ(destination.isUntouched(), result == 0);
      if (from.isGrey() || to.isGrey()) continue;
      const Elements back = converted(destination, "BGR3", {.mode = kAllBt709}).elements();
      const int tolerance = to.name.starts_with("R5") ? 8 : 3;
      for (size_t i = 0; i < back.size(); ++i) ASSERT_NEAR(back[i], colour[i % 3], tolerance);
    }
  }
  // 36 colour formats and 2 grey ones give 36 * 36 + 2 * 2 pairs. One more colour format in
  // allFormats() would make it 1373.
  EXPECT_EQ(pairs, 1300);
}

TEST(SrsFormats, SamplesLieWhereEachFormatPutsThem) {
  // The W formats, like YV24 and YV16, store Cr before Cb.
  const Elements yuv444 = {0x1040, 0x3040, 0x2040};
  const Elements yuv422 = {0x1040, 0x1140, 0x3040, 0x2040};
  // In the Y410 case the luma 0x1040 >> 6 = 0x41 goes to bits 10 to 19, Cb 0x2040 >> 6 = 0x81
  // below it and Cr 0xC1 above it, with both alpha bits set.
  const struct {
    const char* planar;
    Elements samples;
    const char* format;
    Elements stored;
    int width;
  } cases[] = {
      {"I444", {20, 30, 40}, "VUY4", {40, 30, 20, 255}, 1},
      {"I444", {20, 30, 40}, "VUYA", {40, 30, 20, 255}, 1},
      {"I444", {20, 30, 40}, "YV24", {20, 40, 30}, 1},
      {"I444", {20, 30, 255}, "W416", {20 << 8, 65280, 30 << 8}, 1},
      {"I422", {20, 21, 30, 40}, "YV16", {20, 21, 40, 30}, 2},
      {"I422", {20, 21, 30, 40}, "YUYV", {20, 30, 21, 40}, 2},
      {"I422", {20, 21, 30, 40}, "UYVY", {30, 20, 40, 21}, 2},
      {"W416", yuv444, "Y416", {0x2040, 0x1040, 0x3040, 0xFFFF}, 1},
      {"W416", yuv444, "Y410", {0x81 | 0x41 << 10 | 0xC1 << 20 | 3u << 30}, 1},
      {"W416", yuv444, "v410", {0x81 << 2 | 0x41 << 12 | 0xC1 << 22}, 1},
      {"W416", yuv444, "W412", {0x104, 0x304, 0x204}, 1},
      {"W216", yuv422, "Y210", {0x1040, 0x2040, 0x1140, 0x3040}, 2},
      {"W216", yuv422, "Y216", {0x1040, 0x2040, 0x1140, 0x3040}, 2},
      {"W216", yuv422, "v216", {0x2040, 0x1040, 0x3040, 0x1140}, 2},
      {"W216", yuv422, "P210", {0x1040, 0x1140, 0x2040, 0x3040}, 2},
      {"W216", yuv422, "P216", {0x1040, 0x1140, 0x2040, 0x3040}, 2},
      {"BGR3", {8, 20, 248}, "R565", {1 | 5 << 5 | 31 << 11}, 1},
      {"BGR3", {8, 24, 248}, "R555", {1 | 3 << 5 | 31 << 10}, 1},
      {"BGR3", {1, 2, 3}, "BGRA", {1, 2, 3, 255}, 1},
      {"GRAY", {0, 1, 255}, " Y16", {0, 256, 65280}, 3},
  };
  for (const auto& [planar, samples, format, stored, width] : cases) {
    EXPECT_EQ(convertRow(planar, samples, format, width), stored) << format;
    // The way back is exact only because the samples have zeros in the bits that get dropped: 20
    // is stored as 5 in the six bits of R565 and returns as 5 << 2 = 20. New cases need such
    // values too.
    EXPECT_EQ(convertRow(format, stored, planar, width), samples) << format;
  }
}

TEST(SrsFormats, NarrowingRoundsOrLimitsAsEachFormatDemands) {
  // Going from sixteen to ten bits rounds, then limits: (31 + 32) >> 6 = 0, (32 + 32) >> 6 = 1,
  // and 65535 would give 1024 but is held at 1023. In the other direction only the low ten bits
  // count, so 0x400 reads as 0. R565 truncates instead, 7 becoming 0, and a full five-bit channel
  // widens to 248, not 255.
  const std::vector<RowCase> pixels = {
      {"W416", {31, 65535, 32}, "W410", {0, 1023, 1}},    {"W416", {63, 65472, 64}, "W409", {0, 511, 1}},
      {"W410", {1023, 0x400, 1}, "W416", {65472, 0, 64}}, {"W416", {31, 65535, 32}, "v410", {1 << 2 | 1023u << 22}},
      {"BGR3", {7, 3, 255}, "R565", {31 << 11}},          {"R555", {0xFFFF}, "BGR3", {248, 248, 248}},
  };
  expectRows(1, pixels);
  // Y210 and P210 keep their ten bits at the top of the word, so 32 is stored as 1 << 6 = 0x40.
  // Reading Y210 still honours the low six bits. Luma written to YUYV is held within 16 to 235
  // while chroma passes unchanged; I422 takes both without a limit.
  const std::vector<RowCase> pairs = {
      {"Y216", {31, 32, 65535, 65440}, "Y210", {0, 0x40, 0xFFC0, 0xFFC0}},
      {"Y216", {31, 32, 65535, 65440}, "P210", {0, 0xFFC0, 0x40, 0xFFC0}},
      {"Y210", {31, 32, 33, 34}, "Y216", {31, 32, 33, 34}},
      {"YUYV", {0, 0, 255, 255}, "YUYV", {16, 0, 235, 255}},
      {"YUYV", {0, 0, 255, 255}, "I422", {0, 255, 0, 255}},
      {" Y16", {127, 128}, "GRAY", {0, 1}},
      {" Y16", {65407, 65535}, "GRAY", {255, 255}},
  };
  expectRows(2, pairs);
}

TEST(SrsFormats, AnOddLastPixelOf422IsReadAndWrittenWithTheChromaBeforeIt) {
  // The 99 sits in the chroma place of the half pair and must not turn up: three pixels of I422
  // have 3 / 2 = 1 sample each of Cb and Cr, taken from the whole pair.
  EXPECT_EQ(convertRow("UYVY", {30, 20, 40, 21, 99, 22}, "I422", 3), (Elements{20, 21, 22, 30, 40}));
  // The half pair that ends a packed row holds the last luma and Cb; P210 and P216 have whole pairs of chroma only.
  // Luma goes through the arithmetic of the rest of the row: the video-range limit, the rounding to ten bits.
  const Elements yuv422 = {0x1040, 0x1140, 0x1220, 0x3040, 0x2060};  // Cr before Cb.
  const std::vector<RowCase> rows = {
      {"I422", {20, 21, 22, 30, 40}, "YUYV", {20, 30, 21, 40, 22, 30}},
      {"I422", {20, 21, 250, 30, 40}, "UYVY", {30, 20, 40, 21, 30, 235}},
      {"I422", {20, 21, 5, 30, 40}, "YUYV", {20, 30, 21, 40, 16, 30}},
      {"W216", yuv422, "Y216", {0x1040, 0x2060, 0x1140, 0x3040, 0x1220, 0x2060}},
      {"W216", yuv422, "Y210", {0x1040, 0x2080, 0x1140, 0x3040, 0x1240, 0x2080}},
      {"W216", yuv422, "v216", {0x2060, 0x1040, 0x3040, 0x1140, 0x2060, 0x1220}},
      {"W216", yuv422, "P216", {0x1040, 0x1140, 0x1220, 0x2060, 0x3040}},
      {"W216", yuv422, "P210", {0x1040, 0x1140, 0x1240, 0x2080, 0x3040}},
      // Luma 81 with chroma (90, 240) takes a correction of 109 from BT.601 to BT.709, and the chroma (102, 240).
      {"YUYV", {81, 90, 81, 240, 81, 90}, "YUYV", {62, 102, 62, 240, 62, 102}, OV_SRS_DESTINATION_BT709},
  };
  expectRows(3, rows);
}

TEST(SrsFormats, DestinationsWrittenInPairsAreRefusedBelowTwoPixels) {
  // A single pixel would have no chroma at all; a picture of one pixel with three planes has empty chroma planes.
  const Picture source = Picture("I444", 1, 2).assign({20, 30, 40});
  // I422 shows that the size alone is no reason for refusal.
  for (const char* to : {"YUYV", "UYVY", "Y210", "Y216", "v216", "P210", "P216", "I422"}) {
    Picture destination(to, 1, 2);
    EXPECT_EQ(convert(source, destination), std::string(to) == "I422") << to;
    EXPECT_EQ(destination.isUntouched(), std::string(to) != "I422") << to;
  }
}

TEST(SrsFormats, OddWidthsKeepTheirLastColumnThroughPacked422) {
  // Each plane of a picture ends at an inaccessible page, so a kernel that passed the row's end would fault.
  for (const int width : {3, 17, 33, 641}) {
    Picture planar("I420", width, 4);
    // Luma stays within 16 to 235, so the limit applied to packed rows leaves it unchanged and it
    // can be compared exactly.
    planar.fill(0, [](int x, int y) { return 16 + (7 * x + 31 * y) % 220; });
    planar.fill(1, [](int x, int y) { return 60 + 3 * x + y; });
    planar.fill(2, [](int x, int y) { return 200 - 2 * x - y; });
    for (const char* packed : {"YUYV", "UYVY"}) {
      SCOPED_TRACE(std::string(packed) + " of width " + std::to_string(width));
      const Picture picture = converted(planar, packed);
      const int lumaAt = packed[0] == 'Y' ? 0 : 1;
      for (int y = 0; y < 4; ++y) {
        // At width 17 the last pixel starts at byte 32. In YUYV its luma is byte 32 and its chroma
        // byte 33, which must repeat the Cb at byte 29, in the last whole pair.
        const int last = 2 * (width - 1);
        EXPECT_EQ(picture.at(0, last + lumaAt, y), planar.at(0, width - 1, y));
        EXPECT_EQ(picture.at(0, last + 1 - lumaAt, y), picture.at(0, last - 4 + 1 - lumaAt, y));
      }
      // An overrun that stays inside the mapped pages raises no fault, so the bytes around the
      // rows are checked too.
      EXPECT_TRUE(picture.surroundingsAreUntouched());
      const Picture back = converted(picture, "I420");
      // Only luma is compared, since chroma is resampled vertically on the way to 4:2:2 and back.
      for (int y = 0; y < 4; ++y) EXPECT_EQ(back.row(0, y), planar.row(0, y));
    }
  }
  // The last row of an interlaced picture of odd height repeats the one above it, half pair and all.
  const Picture planar = Picture("I422", 5, 4).fillWithNoise();
  for (const char* packed : {"YUYV", "UYVY", "Y216", "P216"}) {
    const Picture picture = converted(planar, packed, 5, 3, {OV_SRS_QUALITY_BEST | OV_SRS_INTERLACED});
    EXPECT_EQ(picture.row(0, 2), picture.row(0, 1)) << packed;
  }
}

/// Ten-bit samples, three to a little-endian word.
Elements v210Bytes(const Elements& samples, size_t size) {
  // Two groups of six pixels, 16 bytes each, which limits the callers to 12 pixels.
  Elements bytes(16 * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Sample 13 belongs to word 13 / 3 = 4 and is shifted by 13 % 3 * 10 = 10 bits, so it lies in
    // bytes 1 and 2 of that word. Neighbouring samples share bytes, hence the OR into zeroed
    // elements.
    for (int byte = 0; byte < 4; ++byte) bytes[i / 3 * 4 + byte] |= samples[i] << (i % 3 * 10) >> (8 * byte) & 0xFF;
  }
  bytes.resize(size);
  return bytes;
}

TEST(SrsFormats, V210EndsWithinAGroupAndFillsItWithZerosOrThePreviousChroma) {
  for (int width = 6; width <= 12; ++width) {
    Picture planar("W210", width, 1);
    planar.fill(0, [](int x, int) { return 1001 + x; });
    planar.fill(1, [](int, int) { return 1023; });
    planar.fill(2, [&](int x, int) { return 515 + x; });
    Elements samples;
    for (int x = 0; x < width; x += 2) {
      // The half pair at an odd width repeats the last whole pair's chroma.
      samples.insert(samples.end(), {515 + std::min(x, width - 2) / 2, 1001 + x, 1023, x + 1 < width ? 1002 + x : 0});
    }
    const Picture packed = converted(planar, "v210");
    // At width 7 the row has 16 + 3 = 19 bytes. The last byte joins the top four bits of the final
    // luma to the low four of the Cr after it, so that filler sample counts even though the row
    // stops inside it.
    EXPECT_EQ(packed.elements(), v210Bytes(samples, packed.columns(0))) << width;
    EXPECT_EQ(converted(packed, "W210").elements(), planar.elements()) << width;
  }
}

TEST(SrsFormats, AliasesAreAcceptedAndOtherCodesRefused) {
  // Returns the first luma sample, or -1 for a refused code. The bytes of a source pixel differ,
  // so the value tells which layout was read: 20 for luma in the first byte, 30 in the second, 40
  // in the third.
  const auto firstLuma = [](const char* name) {
    const uint8_t source[64] = {20, 30, 40, 255, 20, 30, 40, 255};
    uint8_t destination[64] = {};
    const int result = SRScaler(srsWorkers(1), fourccOf(name), source, 8, 2, 1, OV_FCC_I422, destination, 4, 2, 1, 0,
                                kAllBt709, nullptr, 0);
    return result == 1 ? destination[0] : -1;
  };
  // Case and the place of the space matter: b64a and " Y16" are formats, B64A and "Y16 " are not.
  const std::pair<const char*, int> cases[] = {{"YUYV", 20}, {"YUY2", 20}, {"YUNV", 20}, {"UYNV", 30}, {"HDYC", 30},
                                               {"AYUV", 40}, {"B64A", -1}, {"Y16 ", -1}, {"W208", -1}, {"W217", -1},
                                               {"W110", -1}, {"ARGB", -1}, {"Y212", -1}};
  for (const auto& [name, luma] : cases) EXPECT_EQ(firstLuma(name), luma) << name;
}

TEST(SrsFormats, AStrideOfZeroIsDerivedWithTheFormatsRowOrderAndPlaneOffsets) {
  // BGR3 at width 5 needs 15 bytes and gets a stride of 16. A negative height reverses the row
  // order of BGRA and UYVY, which start from opposite orders, but not that of I420 or " Y16". For
  // YV12 at 6 by 5 the luma takes 8 * 5 = 40 bytes and each chroma plane 5 / 2 = 2 rows of 4, so
  // the last plane starts at 48.
  const struct {
    const char* format;
    int width, height;
    std::vector<std::pair<int, int>> planes;  // The offset of the top row, and the stride.
  } cases[] = {
      {"BGRA", 5, 4, {{60, -20}}},
      {"BGRA", 5, -4, {{0, 20}}},
      {"BGR3", -5, 4, {{48, -16}}},
      {"R565", 5, 4, {{36, -12}}},
      {"b64a", 5, 4, {{120, -40}}},
      {"VUYA", 5, 4, {{60, -20}}},
      {"Y410", 5, 4, {{60, -20}}},
      {"Y32F", 5, -4, {{0, 80}}},
      {"v410", 5, 4, {{0, 20}}},
      {"YUYV", 5, 4, {{0, 12}}},
      {"UYVY", 6, -4, {{36, -12}}},
      {"Y216", 5, 4, {{0, 24}}},
      {"v210", 48, 4, {{0, 128}}},
      {"v210", 50, 4, {{0, 256}}},
      {" Y16", 5, -4, {{0, 12}}},
      {"P216", 6, 4, {{0, 12}, {48, 12}}},
      {"I444", 5, 4, {{0, 8}, {32, 8}, {64, 8}}},
      {"I411", 8, 4, {{0, 8}, {32, 2}, {40, 2}}},
      {"I420", 6, -4, {{0, 8}, {32, 4}, {40, 4}}},
      {"YV12", 6, 5, {{0, 8}, {40, 4}, {48, 4}}},
      {"YVU9", 8, 8, {{0, 8}, {64, 2}, {68, 2}}},
      {"W010", 6, 4, {{0, 12}, {48, 6}, {60, 6}}},
  };
  for (const auto& [format, width, height, planes] : cases) {
    const Picture source = Picture(format, std::abs(width), std::abs(height)).fillWithNoise();
    // Both buffers start as zeros and are compared whole, so a misplaced row shows. The largest
    // case, v210 at width 50, takes all 4 * 256 = 1024 bytes.
    std::vector<uint8_t> derived(1024), spelledOut(1024);
    // The copy supplies the code and the positive size. Its addresses still point into the source
    // until the loop replaces them.
    srs_ext_descriptor expected = source.descriptor();
    for (size_t i = 0; i < planes.size(); ++i) {
      expected.planes[i] = &spelledOut[planes[i].first];
      expected.strides[i] = planes[i].second;
    }
    const auto convertTo = [&, width = width, height = height](uint32_t fourcc, void* data) {
      return SRScaler(0, OV_FCC_EXT1, &source.descriptor(), 0, 0, 0, fourcc, data, 0, width, height, 0, 1, nullptr, 0);
    };
    ASSERT_EQ(convertTo(fourccOf(format), derived.data()), 1);
    ASSERT_EQ(convertTo(OV_FCC_EXT1, &expected), 1);
    EXPECT_EQ(derived, spelledOut) << format << " " << height;
  }
}

}  // namespace
