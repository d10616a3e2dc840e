/*
 * Checks the translation between profile symbols and numbers, and the mapping of older profile
 * numbers to current ones. The older mapping starts from a number alone, from an encoder with its
 * sub-profile, or from a muxer with its settings block. Input that cannot be mapped gives -1 in
 * the cases where the tests spell out a number.
 */
#include "core/preset/profile.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/codec/plugin_names.h"
#include "core/value/any_dict.h"

namespace {

TEST(Profile, SymbolsOfBothSchemes) {
  // Each pair must hold in both directions.
  const struct {
    const char* symbol;
    int number;
  } cases[] = {{"PSP_H264_640x480", 0x2010001}, {"SILVERLIGHT_H264", 0x2151002},
               {"XAVCINTRA_VBR", 0x21d0002},    {"RAW", 0x216000f},
               {"MPEG_1", 0x1000001},           {"NONE", 0x1000064}};
  for (auto [symbol, number] : cases) {
    EXPECT_EQ(ovSymToProfile(symbol), number);
    EXPECT_STREQ(ovProfileToSym(number), symbol);
  }
  // Two numbers share the symbol "RAW", but the symbol leads back only to 0x216000f, so this one
  // cannot stand in the table above.
  EXPECT_STREQ(ovProfileToSym(0x1000065), "RAW");
  EXPECT_STREQ(ovProfileToSym(OV_PROFILE_UNRESTRICTED), "");
  EXPECT_EQ(ovSymToProfile("raw"), -1);
  EXPECT_EQ(ovSymToProfile(nullptr), -1);
}

TEST(Profile, SmallNumbersBecomeLegacyOnes) {
  // Numbers from 0x1000000 up pass unchanged. Below that, 2 becomes 0x1000001 and 27 becomes
  // 0x100003e, while 28 to 0xffffff fall back to 0x1000064, the number of "NONE". Negative input
  // gives -1.
  const int cases[][2] = {
      {-5, -1},        {0, 0x1000064},        {2, 0x1000001},         {12, 0x1000010},       {27, 0x100003e},
      {28, 0x1000064}, {0xffffff, 0x1000064}, {0x1000000, 0x1000000}, {0x2160001, 0x2160001}};
  for (auto [given, expected] : cases) EXPECT_EQ(ovFixOldProfileNo(given), expected) << given;
}

TEST(Profile, Version1ProfilesFollowTheEncoder) {
  // Without an encoder the old number decides alone, so 8 gives "DVD". With one, the sub-profile
  // counts too: for 0x1000012 and the MPEG-2 encoder, 4 gives "DVD" and 2 gives "MPEG2_HIGH".
  const struct {
    int old;
    int sub;
    const char* encoder;
    const char* expected;
  } cases[] = {
      {0x1000064, 0, nullptr, "H264_MAIN"},
      {8, 0, nullptr, "DVD"},
      {0x100006f, 0, nullptr, "AVCINTRA_50"},
      {0, 0x7101, OV_PLUGIN_JPEG2000_ENCODER, "DCI_4K"},
      {0, 0, "rawvenc", "RAW"},
      {0, 9, OV_PLUGIN_VC1_OLD_ENCODER, "BD_VC1_HDMV"},
      {0x1000048, 14, OV_PLUGIN_MPEG4_ENCODER, "3GP_H263"},
      {0x1000046, 14, OV_PLUGIN_MPEG4_ENCODER, "MPEG4_HD"},
      {0x1000025, 75, OV_PLUGIN_H264_ENCODER, "H264_BASELINE"},
      {0, 75, OV_PLUGIN_H264_OLD_ENCODER, "AVCHD_20"},
      {0x1000012, 4, OV_PLUGIN_MPEG2_ENCODER, "DVD"},
      {0x1000012, 2, OV_PLUGIN_MPEG2_ENCODER, "MPEG2_HIGH"},
      {6, 2, OV_PLUGIN_MPEG2_ENCODER, ""},
      {0x100000a, 32, OV_PLUGIN_MPEG2_ENCODER, ""},
      {0x100001e, 0, OV_PLUGIN_SVC_ENCODER, ""},
  };
  for (auto [old, sub, encoder, expected] : cases) {
    EXPECT_EQ(ovProfile2No(old, sub, encoder, nullptr, nullptr), ovSymToProfile(expected)) << old << ' ' << sub;
  }
}

TEST(Profile, DvProfilesComeFromTheSettingsBlock) {
  const auto profile = [](const char* muxer, const Any& settings) {
    return ovProfile2No(0, 0, OV_PLUGIN_H264_ENCODER, muxer, &settings);
  };
  uint8_t block[24] = {};
  // With the rest of the block left at zero, the same value 5 gives 0x2060006 or 0x2090005
  // depending on the muxer.
  block[20] = 5;
  EXPECT_EQ(profile(OV_PLUGIN_DV_OLD_MUXER, Any(block, 24)), 0x2060006);
  EXPECT_EQ(profile(OV_PLUGIN_DV_AVI_MUXER, Any(block, 24)), 0x2090005);
  // A block one byte short, a bare pointer that carries no length, and a dictionary are all
  // refused, so the block is never read past its known size.
  EXPECT_EQ(profile(OV_PLUGIN_DV_MUXER, Any(block, 23)), -1);
  EXPECT_EQ(profile(OV_PLUGIN_DV_MUXER, Any::pointer(block)), -1);
  EXPECT_EQ(profile(OV_PLUGIN_DV_MUXER, AnyDict()), -1);
  EXPECT_EQ(ovProfile2No(0, 0, OV_PLUGIN_DV_ENCODER, OV_PLUGIN_DV_MUXER, nullptr), -1);
}

}  // namespace
