#pragma once

#include <cstdint>

#include "core/base/export.h"

class OvPcm;

struct OvPcmFormat {
  int32_t samplerate = 0;
  int32_t channels = 0;
  int32_t bitsPerSample = 0;
};
static_assert(sizeof(OvPcmFormat) == 12);

/// The short sound clips that the library carries, numbered from 0. An id out of range raises an assertion.
class OV_API OvSoundBytes {
 public:
  static int nrSounds();
  /// The length in sample frames and the format; either pointer may be null. Returns OV_OK.
  static int getInfo(int id, long long* samples, OvPcmFormat* format);
  /// The whole clip in a buffer that the caller deletes; null when it cannot be unpacked.
  static OvPcm* create(int id);
};
