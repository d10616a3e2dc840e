/*
 * Opens the test decoder and passes media through filters, taking the results out at once.
 * Failures are reported as non-fatal expectations, so the test goes on.
 */
#include "tests/support/pipes.h"

#include <gtest/gtest.h>

#include "tests/support/pcm.h"

CodecPtr<OvDecodePipe> testDecoder(const AnyDict& video, const AnyDict& audio) {
  return opened<OvDecodePipe>("testdec",
                              {{"videoStreams", AnyVector(Any(video))}, {"audioStreams", AnyVector(Any(audio))}});
}

std::vector<OvFrame> filterFrame(OvVideoFilter& filter, OvFrame frame) {
  EXPECT_EQ(filter.writeFrame(&frame), OV_OK);
  std::vector<OvFrame> frames;
  for (int ready = filter.framesReady(); ready > 0; --ready) {
    // Copied before `pop` gives the frame up. Each pop must lower the ready count by exactly one.
    frames.push_back(*filter.getFramePtr());
    EXPECT_EQ(filter.pop(), OV_OK);
    EXPECT_EQ(filter.framesReady(), ready - 1);
  }
  return frames;
}

std::vector<int32_t> filterPcm(OvAudioFilter& filter, const OvPcm& pcm) {
  EXPECT_EQ(filter.writePcm(&pcm), OV_OK);
  if (filter.samplesReady() == 0) return {};
  // The values are taken before `consume` releases them.
  const std::vector<int32_t> samples = samplesOf(*filter.getPcmPtr());
  EXPECT_EQ(filter.consume(filter.samplesReady()), OV_OK);
  return samples;
}
