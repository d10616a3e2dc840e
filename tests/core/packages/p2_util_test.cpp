/*
 * Builds MXF files byte by byte and checks what the P2 reader finds in them. The small string
 * functions stack up: numbers form keys, lengths and tags, tags form metadata sets, and sets
 * followed by an essence key form a file. The fixture writes such a string to disk and passes its
 * own two result structures to the reader. Further cases probe how far the search goes, which
 * lengths it believes, and how the sound files of one clip depend on each other.
 */
#include "core/packages/p2_util.h"

#include <gmock/gmock.h>

#include "core/base/status.h"
#include "tests/support/files.h"

namespace {

using testing::Each;
using testing::ElementsAre;

// Writes the lowest bytes of the value, highest first: number(1001, 4) is 00 00 03 E9.
std::string number(uint64_t value, int bytes) {
  std::string text;
  while (bytes-- > 0) text.push_back(char(value >> 8 * bytes));
  return text;
}

// A key is 16 bytes long: a fixed prefix of 4, the kind in 2, 6 zeros and the item in 4.
std::string key(int kind, uint32_t item) {
  return number(0x060E2B34, 4) + number(kind, 2) + number(0, 6) + number(item, 4);
}
// 0x88 announces a length in the 8 bytes that follow, so this field takes 9 bytes.
std::string length(uint64_t value) { return '\x88' + number(value, 8); }
std::string tag(int id, const std::string& value) { return number(id, 2) + number(value.size(), 2) + value; }
std::string set(uint32_t item, const std::string& tags) { return key(0x0253, item) + length(tags.size()) + tags; }
std::string filler(size_t size) { return key(0x0101, 0) + length(size) + std::string(size, '\0'); }

// Uses the short form, where a single byte below 0x80 is the length itself.
const std::string kDv = key(0x0102, 0x18010201) + '\x05' + "frame";
// Promises 288000 bytes but holds three, so the reported length must come from this field and not
// from the size of the file.
const std::string kSound = key(0x0102, 0x16010401) + length(288000) + "...";

std::string soundDescriptor(int bits, int rateDenominator) {
  // One tag is longer than its number and one too short for it.
  return set(0x01014700, tag(0x3D01, number(bits, 4) + "xx") +
                             tag(0x3D03, number(48000, 4) + number(rateDenominator, 4)) + tag(0x3D09, "x") +
                             tag(0x3D07, number(1, 4)) + tag(0x3D0A, number(3, 2)));
}

class P2Util : public testing::Test {
 protected:
  int check(const std::string& content) { return OvP2Util::mxfP2CheckContent(&info, &audio, dir.write("f", content)); }

  const TempDir dir;
  clipwr_essence_info info;
  mxf_p2_audio_info audio;
};

TEST_F(P2Util, ReadsTheHeaderOfAPictureFile) {
  // The first identifier is longer than the 32 bytes that are kept. Of the three sets with 0x3F05,
  // the one without a position gives the first byte count, position 1 the second, and position 2
  // is ignored. The last set contains a complete DV key, which must be skipped with its set or the
  // type would be wrong.
  const std::string header =
      set(0x01013600, tag(0x3C0A, "other") + tag(0x4401, std::string(40, 'M'))) +
      set(0x01013700, tag(0x4401, std::string(32, 'F'))) +
      set(0x01012800, tag(0x3001, number(30000, 4) + number(1001, 4))) + set(0x01100100, tag(0x3F05, number(1000, 4))) +
      set(0x01100100, tag(0x3F0C, number(1, 8)) + tag(0x3F05, number(900, 4))) +
      set(0x01100100, tag(0x3F0C, number(2, 8)) + tag(0x3F05, number(7, 4))) + set(0x01011100, kDv);
  ASSERT_EQ(check(header + key(0x0102, 0x15010601) + number(0x83000100, 4)), OV_OK);
  EXPECT_EQ(info.type, OV_P2_ESSENCE_AVC_INTRA);
  // The essence starts behind its 16-byte key and a 4-byte length: 0x83 followed by the three
  // bytes 00 01 00, which is 256.
  EXPECT_EQ(info.essence_offset, std::ssize(header) + 20);
  EXPECT_EQ(info.essence_length, 256);
  EXPECT_THAT(info.sample_rate, ElementsAre(30000, 1001));
  EXPECT_THAT(info.edit_unit_byte_count, ElementsAre(1000, 900));
  EXPECT_THAT(info.material_package_uid, Each('M'));
  EXPECT_THAT(info.file_package_uid, Each('F'));
}

TEST_F(P2Util, ASoundFileMustTellItsFormat) {
  ASSERT_EQ(check(soundDescriptor(24, 1) + kSound), OV_OK);
  EXPECT_EQ(info.type, OV_P2_ESSENCE_AES3_CLIP);
  // The duration is derived: 288000 bytes at 3 bytes per sample and one channel are 96000 samples.
  EXPECT_THAT(audio, testing::FieldsAre(OV_P2_ESSENCE_AES3_FRAMES, 96000, 48000, 24, 1, 3, 0, 3));
  EXPECT_EQ(check(kSound), OV_P2_NO_ESSENCE);
  EXPECT_EQ(check(soundDescriptor(24, 0) + kSound), OV_P2_NO_ESSENCE);
  EXPECT_EQ(check(soundDescriptor(7, 1) + kSound), OV_P2_NO_ESSENCE);
}

// Up to 8192 stray bytes may come first. The key right behind a 2 MiB filler is found, but not one
// that follows a 1 MiB filler and a further item. The huge lengths would turn negative or overflow
// when added to a position, and must end the search instead.
TEST_F(P2Util, TheSearchEndsAtItsLimitsAndAtFalseLengths) {
  const struct {
    std::string content;
    bool found;
  } cases[] = {{std::string(8192, 'j') + kDv, true},
               {std::string(8193, 'j') + kDv, false},
               {filler(2 << 20) + kDv, true},
               {filler(1 << 20) + filler(1) + kDv, false},
               {key(0x0102, 0x17010101) + length(1000) + kDv, true},
               {key(0x0101, 0) + number(0x80020000, 4) + kDv, true},
               {"", false},
               {kDv.substr(0, 16), false},
               {key(0x0102, 0x18010201) + length(1ULL << 63), false},
               {key(0x0101, 0) + length(INT64_MAX) + kDv, false},
               {key(0x0253, 0x01014700) + length(INT64_MAX) + kDv, false},
               {key(0x0253, 0x01100100) + length(INT64_MAX) + std::string(99, '\0'), false}};
  for (int i = 0; const auto& [content, found] : cases)
    EXPECT_EQ(check(content), found ? OV_OK : OV_P2_NO_ESSENCE) << i++;
}

TEST_F(P2Util, ChecksEveryFileOfAClip) {
  const std::string video = dir.write("v", kDv);
  // Just the first sound file describes its format. The later ones would be refused on their own,
  // as shown above, but within a clip they pass.
  AnyVector sounds(Any(dir.write("first", soundDescriptor(16, 1) + kSound)));
  while (sounds.size() < OV_P2_MAX_SOUND_FILES) sounds.append(dir.write("later", kSound));
  p2_mxf_essence_info clip;
  ASSERT_EQ(OvP2Util::mxfP2CheckClip(clip, video, sounds), OV_OK);
  EXPECT_EQ(clip.essence[0].type, OV_P2_ESSENCE_DV_CLIP);
  // Index 0 is the picture and the sounds follow from 1, so this is the last one. The duration
  // uses the 16 bits of the first file: 288000 / 2 is 144000.
  EXPECT_EQ(clip.essence[16].essence_length, 288000);
  EXPECT_EQ(clip.audio.duration, 144000);

  EXPECT_EQ(OvP2Util::mxfP2CheckClip(clip, video, AnyVector(sounds[0], dir / "missing")), OV_ERR_FAILED);
  // One more sound takes the list past OV_P2_MAX_SOUND_FILES.
  EXPECT_EQ(OvP2Util::mxfP2CheckClip(clip, video, sounds << sounds[0]), OV_ERR_FAILED);
}

// Opening a pipe for reading can block until somebody writes to it, so a path that is not a
// regular file has to be recognised.
TEST_F(P2Util, APipeIsNoEssence) {
  EXPECT_EQ(openOfPipe(dir / "pipe.mxf", [&] { return OvP2Util::mxfP2CheckContent(&info, &audio, dir / "pipe.mxf"); }),
            OV_P2_NO_ESSENCE);
}

}  // namespace
