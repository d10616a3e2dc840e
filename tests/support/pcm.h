#pragma once

// Sample buffers for tests. Values are signed in the range of their width, with silence at 0 for one-byte samples too.

#include <cstdint>
#include <string>
#include <vector>

#include "core/media/pcm.h"

struct PcmFormat {
  int channels = 2;
  int bytesPerSample = 2;
  int sampleRate = 48000;
};

/// A full buffer of these interleaved values.
OvPcm pcmOf(const std::vector<int32_t>& values, const PcmFormat& format = {});
/// The same in the form that audio filters work in: 32-bit words that hold values of the 24-bit range.
OvPcm workingPcm(const std::vector<int32_t>& values, int channels = 1, int sampleRate = 48000);
/// What `rampPcm` holds at a position of the stream: position + 1 + 1000 * channel, wrapped into the width's range.
int32_t rampValue(int64_t position, int channel, int bytesPerSample);
/// Samples that tell their position and channel, from position `first` on.
OvPcm rampPcm(int frames, const PcmFormat& format = {}, int64_t first = 0);
/// A sine in every channel, rising from 0 at position 0; `amplitude` is a fraction of full scale.
OvPcm tonePcm(int frames, double hertz, double amplitude = 0.5, const PcmFormat& format = {}, int64_t first = 0);
/// Pseudo-random samples over the whole range.
OvPcm noisePcm(int frames, const PcmFormat& format = {}, unsigned seed = 1);

/// The filled samples, interleaved.
std::vector<int32_t> samplesOf(const OvPcm& pcm);
/// The filled samples of one channel.
std::vector<int32_t> channelOf(const OvPcm& pcm, int channel);
/// The filled bytes.
std::string pcmBytes(const OvPcm& pcm);
