/*
 * Fills sample buffers from a function of frame and channel, and reads them back as integers. The
 * makers of ramps, tones, noise and given values all go through generate(), which differs for them
 * only in that function.
 */
#include "tests/support/pcm.h"

#include <cmath>
#include <new>
#include <numbers>
#include <random>

#include "core/base/status.h"
#include "core/media/detail/samples.h"

namespace {

// Asks for values frame by frame and, within a frame, channel by channel. Noise depends on this
// order to be repeatable for a seed.
template <class Generator>
OvPcm generate(int frames, const PcmFormat& format, Generator valueAt) {
  OvPcm pcm;
  if (pcm.init(frames, format.channels, format.bytesPerSample, format.sampleRate) != OV_OK) throw std::bad_alloc();
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < format.channels; ++c) {
      storeSample(pcm.ptr(i) + c * format.bytesPerSample, format.bytesPerSample, valueAt(i, c));
    }
  }
  pcm.count = frames;
  return pcm;
}

}  // namespace

OvPcm pcmOf(const std::vector<int32_t>& values, const PcmFormat& format) {
  // The division drops an incomplete last frame: five values in two channels make two frames.
  return generate(int(values.size()) / format.channels, format,
                  [&](int i, int c) { return values[i * format.channels + c]; });
}

OvPcm workingPcm(const std::vector<int32_t>& values, int channels, int sampleRate) {
  return pcmOf(values, {channels, 4, sampleRate});
}

int32_t rampValue(int64_t position, int channel, int bytesPerSample) {
  // Shifting up and back down by these bits keeps the low bits and extends their sign. In one
  // byte, position 126 of channel 0 gives 127, position 127 gives -128 and position 255 gives 0.
  // Four-byte samples are not shifted.
  const int unusedBits = 32 - 8 * bytesPerSample;
  return int32_t(uint32_t(position + 1 + 1000 * channel) << unusedBits) >> unusedBits;
}

OvPcm rampPcm(int frames, const PcmFormat& format, int64_t first) {
  return generate(frames, format, [&](int i, int c) { return rampValue(first + i, c, format.bytesPerSample); });
}

OvPcm tonePcm(int frames, double hertz, double amplitude, const PcmFormat& format, int64_t first) {
  return generate(frames, format, [&](int i, int) {
    // The angle follows the position in the stream, so a buffer whose `first` is the end of the
    // one before continues its wave. For 1000 Hz at 48000 samples a second, position 12 is at a
    // quarter turn, the peak.
    const double angle = 2 * std::numbers::pi * hertz * double(first + i) / format.sampleRate;
    const double value = amplitude * sampleMax(format.bytesPerSample) * std::sin(angle);
    return clampSample(std::llround(value), format.bytesPerSample);
  });
}

OvPcm noisePcm(int frames, const PcmFormat& format, unsigned seed) {
  std::mt19937 random(seed);
  return generate(frames, format, [&](int, int) { return int32_t(random()); });
}

std::vector<int32_t> samplesOf(const OvPcm& pcm) {
  std::vector<int32_t> values;
  // Steps through the buffer without regard to frames, `count` times `channels` samples in all.
  for (int i = 0; i < pcm.count * pcm.channels; ++i) {
    values.push_back(loadSample(pcm.buffer + i * pcm.bytesPerSample, pcm.bytesPerSample));
  }
  return values;
}

std::vector<int32_t> channelOf(const OvPcm& pcm, int channel) {
  std::vector<int32_t> values;
  for (int i = 0; i < pcm.count; ++i) {
    values.push_back(loadSample(pcm.ptr(i) + channel * pcm.bytesPerSample, pcm.bytesPerSample));
  }
  return values;
}

std::string pcmBytes(const OvPcm& pcm) { return {reinterpret_cast<const char*>(pcm.buffer), size_t(pcm.bytes())}; }
