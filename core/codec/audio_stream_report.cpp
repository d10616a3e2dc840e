#include "core/codec/audio_stream_report.h"

#include <algorithm>
#include <cmath>

#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/media/detail/samples.h"
#include "core/media/pcm.h"

namespace {

constexpr int kFullScale = 32768;
constexpr int kMaxSampleBytes = 3;

uint16_t peakOf(const OvPcm& pcm) {
  const unsigned char* samples = pcm.ptr();
  OV_ASSERT(pcm.bytesPerSample <= kMaxSampleBytes);
  const int64_t count = int64_t{pcm.count} * pcm.channels;
  return withSampleWidth(pcm.bytesPerSample, [&](auto width) {
    int64_t peak = 0;
    for (int64_t i = 0; i < count; ++i)
      peak = std::max(peak, std::abs(int64_t{loadSample<width>(samples + i * width)}));
    return static_cast<uint16_t>(peak * kFullScale / -int64_t{sampleMin(width)});
  });
}

}  // namespace

int OvAudioStreamReport::init(long long totalSamples, int channels, int samplerate, int bitsPerSample) {
  _totalSamples = totalSamples;
  _channels = channels;
  _samplerate = samplerate;
  _bitsPerSample = bitsPerSample;
  _processedSamples = 0;
  _nrGroups = _groupForSample(totalSamples) + 1;
  // The length comes from a file, so the peaks grow only with the samples that really arrive.
  _peaks.clear();
  _inited = true;
  return OV_OK;
}

void OvAudioStreamReport::destroy() {
  _inited = false;
  _nrGroups = 0;
  _peaks = std::vector<uint16_t>();
}

int OvAudioStreamReport::processGroup(const OvPcm& pcm) {
  const int64_t group = _groupForSample(_processedSamples);
  if (group >= _nrGroups) return OV_ERR_FAILED;
  const uint16_t peak = peakOf(pcm);
  _peaks.resize(group + 1);
  _peaks[group] = peak;
  _processedSamples += pcm.count;
  return OV_OK;
}

double OvAudioStreamReport::peakdB(long long from, long long to) const {
  const int64_t first = std::max<int64_t>(_groupForSample(from), 0);
  const int64_t last = std::min<int64_t>(_groupForSample(to), std::ssize(_peaks) - 1);
  uint16_t peak = 0;
  for (int64_t group = first; group <= last; ++group) peak = std::max(peak, _peaks[group]);
  return peak == 0 ? OV_SILENCE_DB : 20.0 * std::log10(static_cast<double>(peak) / kFullScale);
}
