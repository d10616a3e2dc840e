#pragma once

#include <cstdint>

#include "core/base/export.h"

class AnyVector;

/// Interleaved little-endian integer samples in a buffer that grows on demand. One-byte samples are unsigned, with
/// silence at 128; wider ones are signed. Counts and positions are in sample frames: one sample of every channel.
/// Copies are deep. One thread uses a buffer at a time; use before `init` asserts "OvPcm not inited".
class OV_API OvPcm {
 public:
  OvPcm() = default;
  OvPcm(const OvPcm& src);
  OvPcm& operator=(const OvPcm& src);
  ~OvPcm();

  /// Makes a new, empty buffer of zero bytes. OV_ERR_NO_MEMORY for a size that is negative or cannot be had.
  int init(int capacity, int channels, int bytesPerSample, int samplerate);
  /// Frees the buffer and resets everything but the sample rate.
  void destroy();
  /// Copies the sample rate and `meta`.
  void copyMeta(const OvPcm& src);

  /// Adds `n` frames to the capacity and returns it; asserts, changing nothing, when the memory cannot be had.
  int grow(int n);
  /// Removes the first `n` frames, or all when there are no more.
  int erase(int n);
  /// Appends `n` frames from outside this buffer. Like the other appends it grows by exactly the shortfall.
  int write(int n, const unsigned char* data);
  int addSilence(int n);
  /// Appends `n` frames from separate channels: `planes` holds a Generic pointer for each.
  int combineWrite(int n, const AnyVector& planes);
  /// Copies the first `n` frames out to separate channels; they stay in the buffer.
  int combineRead(int n, const AnyVector& planes) const;
  /// Zeroes every byte of the capacity (which is not silence for one-byte samples); the count stays.
  void clear();

  /// The address of frame `i`; asserts "Invalid sample" unless 0 <= i < capacity.
  unsigned char* ptr(int i = 0);
  const unsigned char* ptr(int i = 0) const;

  // Conversions in this buffer's layout. They truncate toward zero and saturate; a zero rate or layout gives 0.

  int samples2bytes(int n) const;
  int bytes2samples(int bytes) const;
  int ms2samples(int ms, int rate) const;
  int samples2ms(int n, int rate) const;
  int bytes() const { return samples2bytes(count); }
  int sizeBytes() const { return samples2bytes(capacity); }
  int samplerate() const { return sampleRate; }

  int count = 0;  ///< Frames filled, at most `capacity`; producers that fill the buffer in place set it.
  int capacity = 0;
  int channels = 0;
  int bytesPerSample = 0;
  unsigned char* buffer = nullptr;  ///< Owned; it may move when the buffer grows.
  int64_t meta = 0;                 ///< Travels with the samples; usually their position in the stream.
  bool inited = false;
  int sampleRate = 0;

 private:
  void _checkInited() const;
  unsigned char* _append(int n);
};
