// Every format pair in several sizes and modes must keep its bytes under every instruction set.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/pixconv/picture.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

/// FNV-1a, eight bytes at a step, so that it keeps up with the conversions in a build without optimisation.
class Hash {
 public:
  void add(uint64_t word) { _value = (_value ^ word) * 0x100000001B3u; }
  void add(const std::string& bytes) {
    add(bytes.size());
    for (size_t at = 0; at < bytes.size(); at += 8) {
      uint64_t word = 0;
      std::memcpy(&word, bytes.data() + at, std::min<size_t>(8, bytes.size() - at));
      add(word);
    }
  }
  uint64_t value() const { return _value; }

 private:
  uint64_t _value = 0xCBF29CE484222325u;
};

struct Mode {
  const char* name;
  int sourceWidth, sourceHeight, width, height;
  uint32_t mode;
  uint32_t flags;
  uint64_t hash;   ///< Of every pair, in the order of allFormats().
  bool sanitized;  ///< Also run under a sanitizer.
};

// Recorded from the kernels as they stood before their vector forms were tuned: a guard against any change of bytes.
// The modes of odd width were recorded again when packed 4:2:2 rows came to end in their half pair, and every mode
// whose destination has a partial chroma group (a size that is odd, or not a multiple of four for I411 and YVU9) when
// its last chroma sample came to lie on its own group rather than between the last two pixels. The modes whose
// destinations reduce chroma four times or more were recorded again when the first samples of such reductions came to
// be weighed as the last are: those of I411 and YVU9, of 4:2:2 and 4:2:0 chroma at half the width, and of fields.
// The two-tap reductions that halve, added later, were recorded as they stood when the first samples were so weighed.
const Mode kModes[] = {
    {"same size, odd width", 133, 5, 133, 5, OV_SRS_QUALITY_BEST, 0, 6168555706289144359u, true},
    {"same size, BT.709 to BT.601, two taps", 150, 4, 150, 4, OV_SRS_QUALITY_BILINEAR | OV_SRS_SOURCE_BT709, 0,
     12256469086092158063u, false},
    {"same size, BT.601 to BT.709, nearest", 67, 3, 67, 3, OV_SRS_QUALITY_NEAREST | OV_SRS_DESTINATION_BT709, 0,
     13821330083479970763u, false},
    {"down, BT.709", 190, 7, 97, 4, OV_SRS_QUALITY_BEST | kAllBt709, 0, 18245612484226082161u, true},
    {"up, two taps", 71, 4, 160, 9, OV_SRS_QUALITY_BILINEAR, 0, 14190988715212157595u, false},
    {"down about 3.5 times, two taps", 150, 12, 43, 4, OV_SRS_QUALITY_BILINEAR, 0, 12138126888532876779u, false},
    {"down about 11 times, two taps", 150, 36, 13, 3, OV_SRS_QUALITY_BILINEAR, 0, 5288060535080464401u, false},
    {"interlaced, four workers", 96, 24, 96, 24, OV_SRS_QUALITY_BEST | OV_SRS_INTERLACED, srsWorkers(4),
     11967523594916654838u, false},
    {"up, interlaced, BT.601 to BT.709", 45, 10, 86, 16,
     OV_SRS_QUALITY_BEST | OV_SRS_INTERLACED | OV_SRS_DESTINATION_BT709, 0, 7810290473677326615u, false},
};

uint64_t hashOf(const Mode& mode, const std::vector<Picture>& sources) {
  Hash hash;
  for (const Picture& source : sources) {
    for (const FormatFacts& to : allFormats()) {
      Picture destination(to.name, mode.width, mode.height);
      const int result = convert(source, destination, {mode.mode, mode.flags});
      hash.add(result);
      if (result == 1) hash.add(destination.bytes());
    }
  }
  return hash.value();
}

TEST(SrsConversionHashes, KeepTheirBytesUnderEveryInstructionSet) {
  std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  for (const Mode& mode : kModes) {
    if (kSanitized && !mode.sanitized) continue;
    std::vector<Picture> sources;
    for (unsigned seed = 1; const FormatFacts& from : allFormats()) {
      sources.push_back(Picture(from.name, mode.sourceWidth, mode.sourceHeight).fillWithNoise(seed++));
    }
    for (const int64_t target : targets) {
      hwy::SetSupportedTargetsForTest(target);
      EXPECT_EQ(hashOf(mode, sources), mode.hash) << mode.name << " with " << hwy::TargetName(target);
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
