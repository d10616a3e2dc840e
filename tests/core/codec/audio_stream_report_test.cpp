/*
 * Feeds groups of samples to a report and checks the decibels it gives back for a range of
 * samples. A group is silent but for its last value, so that one number decides its peak. Groups
 * have to go in before the peaks are asked for.
 */
#include "core/codec/audio_stream_report.h"

#include "core/base/status.h"
#include "tests/support/assertions.h"
#include "tests/support/pcm.h"

namespace {

constexpr double kHalfScaleDb = -6.0206;

// The peak sits in the last sample of the second channel, so a scan that stops early or skips a
// channel misses it.
OvPcm groupWithPeak(int32_t peak, int bytesPerSample = 2) {
  std::vector<int32_t> values(2 * OvAudioStreamReport::OV_GROUP_SAMPLES);
  values.back() = peak;
  return pcmOf(values, {.bytesPerSample = bytesPerSample});
}

TEST(AudioStreamReport, PeaksOfEveryWidthShareOneScale) {
  // In 3 bytes, 255 is less than one step of a 16-bit sample (256) and reads as silence, -91 dB.
  const struct {
    int bytes;
    int32_t peak;
    double dB;
  } cases[] = {{1, -128, 0.0},     {1, 64, kHalfScaleDb},       {2, -32768, 0.0}, {2, 16384, kHalfScaleDb},
               {3, -8388608, 0.0}, {3, -4194304, kHalfScaleDb}, {3, 255, -91.0},  {1, 0, -91.0}};
  OvAudioStreamReport report;
  for (auto [bytes, peak, dB] : cases) {
    report.init(1600, 2, 48000, 8 * bytes);
    EXPECT_EQ(report.processGroup(groupWithPeak(peak, bytes)), OV_OK);
    EXPECT_NEAR(report.peakdB(0, 1599), dB, 1e-4) << bytes << " bytes, peak " << peak;
  }
  EXPECT_ASSERTION(report.processGroup(groupWithPeak(1, 4)));
}

TEST(AudioStreamReport, ARangeCoversWholeGroupsAndIsCutToTheStream) {
  OvAudioStreamReport report;
  report.init(3200, 2, 48000, 16);
  // 3200 samples take three groups of 1600; the fourth is refused.
  for (int peak : {0, 16384, -32768}) EXPECT_EQ(report.processGroup(groupWithPeak(peak)), OV_OK);
  EXPECT_EQ(report.processGroup(groupWithPeak(1)), OV_ERR_FAILED);

  const OvAudioStreamReport copy = report;
  report.destroy();
  EXPECT_EQ(report.peakdB(0, 9999), -91.0);
  EXPECT_EQ(copy.peakdB(-5000, 1599), -91.0);
  // Samples 1599 and 1600 touch groups 0 and 1, so the peak at sample 3199 counts.
  EXPECT_NEAR(copy.peakdB(1599, 1600), kHalfScaleDb, 1e-4);
  EXPECT_EQ(copy.peakdB(3200, 1LL << 50), 0.0);
  EXPECT_EQ(copy.peakdB(4800, 9999), -91.0);
  EXPECT_EQ(copy.peakdB(3200, 0), -91.0);
}

}  // namespace
