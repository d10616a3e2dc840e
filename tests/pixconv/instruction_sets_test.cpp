// Every instruction set that this processor has must give the bytes of the plain kernels.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include "tests/pixconv/chance.h"
#include "tests/pixconv/picture.h"

namespace {

class SrsInstructionSets : public testing::Test {
 protected:
  ~SrsInstructionSets() override { hwy::SetSupportedTargetsForTest(0); }

  void SetUp() override {
    if (_targets.size() < 2) GTEST_SKIP() << "This processor runs only the plain kernels";
  }

  /// Below, at and just above the lengths of the vectors, and long enough for a loop.
  int width() { return chance.oneIn(2) ? (8 << chance.below(5)) - 2 + chance.below(8) : 4 + chance.below(300); }

  /// Noise, or the extreme values that drive the filters and matrices furthest out of range.
  Picture source(const std::string& format, int width, int height) {
    Picture picture(format, width, height, chance.placement());
    if (chance.oneIn(2)) return picture.fillWithNoise(1 + chance.below(1000));
    for (int plane = 0; plane < picture.facts().planes; ++plane) {
      picture.fill(plane, [&](int, int) { return -chance.below(2); });
    }
    return picture;
  }

  void expectPlainBytes(const Picture& source, const std::string& format, int width, int height,
                        const Options& options) {
    const Picture::Placement placement = chance.placement();
    const auto convertWith = [&](int64_t target) {
      hwy::SetSupportedTargetsForTest(target);
      Picture destination(format, width, height, placement);
      if (options.flags & OV_SRS_BLEND_MASK) destination.fillWithNoise();
      convert(source, destination, options);
      return destination;
    };
    const Picture plain = convertWith(HWY_BASELINE_SCALAR);
    for (const int64_t target : _targets) {
      if (target == HWY_BASELINE_SCALAR || target == HWY_SSSE3) continue;
      ASSERT_TRUE(convertWith(target).hasSameBytes(plain))
          << hwy::TargetName(target) << ": " << source.facts().name << " of width " << source.descriptor().width
          << " to " << format << " of width " << width << " in mode " << std::hex << options.mode;
    }
  }

  Chance chance;

 private:
  const std::vector<int64_t> _targets = hwy::SupportedAndGeneratedTargets();
};

TEST_F(SrsInstructionSets, ConvertBetweenAllFormatsAlike) {
  for (const FormatFacts& from : allFormats()) {
    for (const uint32_t matrices : {0u, OV_SRS_SOURCE_BT709, OV_SRS_DESTINATION_BT709}) {
      for (const FormatFacts& to : allFormats()) {
        if (from.isGrey() != to.isGrey()) continue;
        const int columns = 64 + width();
        const Options options = {kQualities[chance.below(3)] | matrices};
        expectPlainBytes(source(from.name, columns, 4), to.name, columns, 4, options);
        if (HasFailure()) return;
      }
    }
  }
}

TEST_F(SrsInstructionSets, ScaleAndBlendAlike) {
  // Each depth and channel count on either side, and the source that is weighted by its alpha.
  const std::pair<const char*, const char*> pairs[] = {
      {"GRAY", "GRAY"}, {"GRAY", " Y16"}, {" Y16", "GRAY"}, {" Y16", " Y16"}, {"BGRA", "BGRA"},
      {"BGR4", "b64a"}, {"b64a", "BGR3"}, {"b64a", "b64a"}, {"I420", "W010"}, {"W010", "YUYV"},
      {"UYVY", "v210"}, {"v210", "I420"}, {"I444", "Y416"}, {"AYUV", "I444"}, {"AYUV", "VUYA"}};
  const uint32_t blends[] = {0, OV_SRS_BLEND_SOURCE_OVER, OV_SRS_BLEND_DESTINATION_OVER};
  for (const auto& [from, to] : pairs) {
    for (int round = 0; round < 120 && !HasFailure(); ++round) {
      const Picture picture = source(from, width() * (chance.oneIn(4) ? 5 : 1), 4 + chance.size());
      const srs_ext_descriptor size = {0, 0, width(), 1 + chance.size(), {}, {}};
      Options options = chance.options(picture.descriptor(), size);
      options.flags = blends[chance.below(3)];
      expectPlainBytes(picture, to, size.width, size.height, options);
    }
  }
}

TEST_F(SrsInstructionSets, DoubleAndHalveChromaAlike) {
  // Same-size conversions resample chroma by exactly two, in kernels of their own; every width near their vectors.
  const std::pair<const char*, const char*> pairs[] = {{"I420", "BGR4"}, {"YV16", "BGR3"}, {"BGR4", "I420"},
                                                       {"BGRA", "I422"}, {"UYVY", "BGR4"}, {"BGR4", "YUYV"}};
  for (const auto& [from, to] : pairs) {
    for (int width = 2; width < 180 && !HasFailure(); width += 1 + chance.below(2)) {
      expectPlainBytes(source(from, width, 2 + chance.below(3)), to, width, 3, {OV_SRS_QUALITY_BEST});
    }
  }
}

}  // namespace
