#pragma once

#include <cstdint>
#include <string>

#include "core/base/detail/input_file.h"
#include "core/base/detail/riff.h"

struct WavHeader {
  WaveFormat format;
  uint32_t channelMask = 0;  ///< 0 unless the format is extensible.
  int64_t dataStart = 0;
  int64_t sampleFrames = 0;    ///< Those that the file really holds.
  int64_t declaredFrames = 0;  ///< Those that its data chunk declares; more when the file ends early.
  int64_t declaredSize = 0;    ///< Of the whole file, by its RIFF size.
  /// The data chunk declares 0 bytes but samples follow it, as a recorder that never finished its header leaves them;
  /// they are read to the end of the file, as those of a stream are.
  bool emptySizeRead = false;
  /// What the reader does not take, such as "32-bit float samples", when the result is Unsupported.
  std::string unsupported;
};

enum class WavResult { Ok, Malformed, Unsupported };

/// Finds the format and the samples of a file of integer PCM with 1 to 8 channels of 8, 16, 20 or 24 bits.
WavResult parseWavHeader(InputFile& file, WavHeader& header);
