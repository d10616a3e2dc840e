/*
 * Checks OvPcm, a growing buffer of interleaved samples, and the stored form of samples of 1 to 4
 * bytes. Most tests repeat the same steps for each width and compare the contents as numbers
 * through samplesOf, so that one expectation serves all widths. Counts and capacities are in
 * sample frames, one sample for each channel.
 */
#include "core/media/pcm.h"

#include <gmock/gmock.h>

#include <climits>

#include "core/base/status.h"
#include "core/media/detail/samples.h"
#include "core/value/any_vector.h"
#include "tests/support/assertions.h"
#include "tests/support/pcm.h"

namespace {

using testing::ElementsAre;
using namespace std::string_literals;

TEST(Samples, EachWidthHasItsStoredForm) {
  // Samples of one byte are unsigned around 0x80, so -1 is 0x7F; wider ones are signed and
  // little-endian. The s suffix is needed because a plain literal would end at its first zero
  // byte.
  const std::string stored[] = {"\x00\x7F\x80\xFF"s, "\x00\x80\xFF\xFF\x00\x00\xFF\x7F"s,
                                "\x00\x00\x80\xFF\xFF\xFF\x00\x00\x00\xFF\xFF\x7F"s,
                                "\x00\x00\x00\x80\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\x7F"s};
  for (int bytes = 1; bytes <= 4; ++bytes) {
    const std::vector<int32_t> values = {clampSample(INT64_MIN, bytes), -1, 0, clampSample(INT64_MAX, bytes)};
    const OvPcm pcm = pcmOf(values, {2, bytes});
    EXPECT_EQ(pcmBytes(pcm), stored[bytes - 1]);
    EXPECT_EQ(samplesOf(pcm), values);
  }
}

TEST(Pcm, AppendsGrowByTheShortfallAndEraseKeepsTheCapacity) {
  for (int bytes = 1; bytes <= 4; ++bytes) {
    OvPcm pcm;
    ASSERT_EQ(pcm.init(2, 2, bytes, 48000), OV_OK);
    EXPECT_EQ(std::pair(pcm.bytes(), pcm.sizeBytes()), std::pair(0, 4 * bytes));

    pcm.write(3, pcmOf({1, -1, 2, -2, 3, -3}, {2, bytes}).ptr());
    EXPECT_EQ(pcm.write(0, nullptr), OV_OK);
    EXPECT_EQ(pcm.combineWrite(0, AnyVector()), OV_OK);
    pcm.addSilence(-1);
    EXPECT_EQ(pcm.capacity, 3);
    pcm.erase(1);
    // Two of the three frames are left after the erase, so two more need room for 4: the capacity
    // grows from 3 by just the missing one, and grow(2) then makes it 6.
    pcm.addSilence(2);
    EXPECT_THAT(samplesOf(pcm), ElementsAre(2, -2, 3, -3, 0, 0, 0, 0));
    EXPECT_EQ(pcm.grow(2), 6);

    pcm.clear();
    // Clearing zeroes the bytes but keeps the count: 4 frames of 2 channels are still there.
    // Erasing more than is held then empties the buffer.
    EXPECT_EQ(pcmBytes(pcm), std::string(8 * bytes, '\0'));
    pcm.erase(9);
    EXPECT_EQ(std::pair(pcm.count, pcm.capacity), std::pair(0, 6));
  }
}

TEST(Pcm, SeparateChannelsAreInterleavedAndTakenApart) {
  for (int bytes = 1; bytes <= 4; ++bytes) {
    OvPcm left = pcmOf({1, 2}, {1, bytes});
    OvPcm right = pcmOf({-1, -2}, {1, bytes});
    const AnyVector planes(Any::pointer(left.ptr()), Any::pointer(right.ptr()));
    OvPcm pcm = pcmOf({7, -7}, {2, bytes});
    // There must be one plane for each channel; the refused call adds nothing, as the contents
    // below show.
    EXPECT_ASSERTION(pcm.combineWrite(2, AnyVector(planes[0])));
    pcm.combineWrite(2, planes);
    EXPECT_THAT(samplesOf(pcm), ElementsAre(7, -7, 1, -1, 2, -2));

    pcm.combineRead(2, planes);
    EXPECT_THAT(samplesOf(left), ElementsAre(7, 1));
    EXPECT_THAT(samplesOf(right), ElementsAre(-7, -1));
    EXPECT_ASSERTION(pcm.combineRead(4, planes));
    EXPECT_ASSERTION(pcm.combineRead(1, AnyVector(planes[0])));
  }
}

TEST(Pcm, CopiesAreIndependent) {
  OvPcm source = rampPcm(3, {1, 2, 44100});
  source.meta = 1LL << 40;
  source.grow(2);
  OvPcm copy = noisePcm(9);
  copy = source;
  source.destroy();
  EXPECT_THAT(samplesOf(copy), ElementsAre(1, 2, 3));
  // The copy takes over the spare room too, 3 + 2 = 5, and replaces the noise it held. Destroying
  // the source resets its meta but not its sample rate.
  EXPECT_EQ(std::tuple(copy.capacity, copy.meta, copy.samplerate()), std::tuple(5, 1LL << 40, 44100));
  EXPECT_EQ(std::tuple(source.inited, source.meta, source.samplerate()), std::tuple(false, 0, 44100));
}

TEST(Pcm, MisuseAndImpossibleSizesChangeNothing) {
  OvPcm pcm;
  EXPECT_EQ(pcm.init(-1, 2, 2, 48000), OV_ERR_NO_MEMORY);
  // 2^29 frames of 4 channels and 2 bytes are 2^32 bytes, which would wrap to 0 in 32 bits.
  EXPECT_EQ(pcm.init(1 << 29, 4, 2, 48000), OV_ERR_NO_MEMORY);
  EXPECT_ASSERTION(pcm.addSilence(1), "OvPcm not inited");
  EXPECT_ASSERTION(pcm.bytes(), "OvPcm not inited");

  pcm = pcmOf({1, 2});
  EXPECT_ASSERTION(pcm.ptr(1), "Invalid sample");
  EXPECT_ASSERTION(pcm.ptr(-1), "Invalid sample");
  EXPECT_ASSERTION(pcm.addSilence(INT_MAX));
  EXPECT_ASSERTION(pcm.write(-1, pcm.ptr()));
  EXPECT_EQ(pcm.capacity, 1);
  EXPECT_THAT(samplesOf(pcm), ElementsAre(1, 2));
}

TEST(Pcm, ConversionsTruncateAndDoNotOverflow) {
  const OvPcm pcm = rampPcm(1);
  EXPECT_EQ(pcm.bytes2samples(7), 1);
  // The product 3600000 * 48000 needs more than 32 bits before the division by 1000. In the other
  // direction the 47 extra samples are less than a millisecond and are dropped.
  EXPECT_EQ(pcm.ms2samples(3600000, 48000), 172800000);
  EXPECT_EQ(pcm.samples2ms(172800047, 48000), 3600000);
  EXPECT_EQ(pcm.samples2ms(1, 0), 0);
}

}  // namespace
