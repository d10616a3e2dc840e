#pragma once

#include <cstdint>
#include <vector>

#include "core/base/export.h"

class OvPcm;

/// The peak levels of an audio stream, one for each group of samples. See OvDecodePipe::getAudioStreamReport.
class OV_API OvAudioStreamReport {
 public:
  static constexpr int OV_GROUP_SAMPLES = 1600;
  static constexpr double OV_SILENCE_DB = -91.0;

  /// Starts a silent report for a stream of that length.
  int init(long long totalSamples, int channels, int samplerate, int bitsPerSample);
  void destroy();
  /// Records the next group from samples of one, two or three bytes; OV_ERR_FAILED when the report is full.
  int processGroup(const OvPcm& pcm);
  /// The highest level, relative to full scale, in the groups that hold the positions `from` to `to`.
  double peakdB(long long from, long long to) const;

  bool isInited() const { return _inited; }
  int64_t totalSamples() const { return _totalSamples; }
  int channels() const { return _channels; }
  int samplerate() const { return _samplerate; }
  int bitsPerSample() const { return _bitsPerSample; }
  int64_t processedSamples() const { return _processedSamples; }

 private:
  static int64_t _groupForSample(int64_t position) { return position / OV_GROUP_SAMPLES; }

  bool _inited = false;
  int64_t _totalSamples = 0;
  int _channels = 0;
  int _samplerate = 0;
  int _bitsPerSample = 0;
  int64_t _processedSamples = 0;
  int64_t _nrGroups = 0;
  std::vector<uint16_t> _peaks;  ///< 32768 is full scale. Ends with the last group that was recorded.
};
