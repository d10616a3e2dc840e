/*
 * Checks that each built-in clip has the expected length and format, is not silent, and is not a
 * copy of another, and that ids outside 0 to 3 assert.
 */
#include "core/media/sound_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "core/base/status.h"
#include "tests/support/assertions.h"
#include "tests/support/pcm.h"

namespace {

TEST(SoundBytes, HoldsFourAudibleClipsThatDiffer) {
  const int lengths[] = {32448, 54408, 73728, 66531};
  ASSERT_EQ(OvSoundBytes::nrSounds(), 4);
  std::set<std::string> beginnings;
  for (int id = 0; id < 4; ++id) {
    long long samples = 0;
    OvPcmFormat format;
    ASSERT_EQ(OvSoundBytes::getInfo(id, &samples, &format), OV_OK);
    EXPECT_EQ(std::tuple(samples, format.samplerate, format.channels, format.bitsPerSample),
              std::tuple(lengths[id], 44100, 2, 16));

    // The caller owns the clip that create returns.
    const std::unique_ptr<OvPcm> clip(OvSoundBytes::create(id));
    ASSERT_TRUE(clip);
    EXPECT_EQ(std::tuple(clip->count, clip->bytes(), clip->sampleRate),
              std::tuple(lengths[id], lengths[id] * 4, 44100));
    // Both channels must have a peak above 4000 of the possible 32767, so a silent channel fails.
    for (int channel : {0, 1}) EXPECT_GT(std::ranges::max(channelOf(*clip, channel)), 4000);
    // The first 1000 bytes are 250 sample frames; equal beginnings would collapse in the set.
    beginnings.insert(pcmBytes(*clip).substr(0, 1000));
  }
  EXPECT_EQ(beginnings.size(), 4u);

  EXPECT_EQ(OvSoundBytes::getInfo(0, nullptr, nullptr), OV_OK);
  EXPECT_ASSERTION(OvSoundBytes::getInfo(4, nullptr, nullptr));
  EXPECT_ASSERTION(OvSoundBytes::create(-1));
}

}  // namespace
