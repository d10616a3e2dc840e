#pragma once

// What WAV and AVI files share. A RIFF chunk is a four-character id, a 32-bit size and that many bytes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/base/detail/byte_order.h"
#include "core/base/fourcc.h"

inline constexpr uint32_t kChunkHeaderBytes = 8;
/// The greatest value of a size or a count, which also stands for every greater one.
inline constexpr uint32_t kRiffMaxValue = 0xFFFFFFFF;

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
/// What the extensible format adds: valid bits, channel mask and sub-format.
inline constexpr uint16_t kWaveExtensionBytes = 22;
inline constexpr std::array<uint8_t, 16> kWavePcmSubFormat = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr uint32_t riffValue(int64_t value) { return uint32_t(std::clamp<int64_t>(value, 0, kRiffMaxValue)); }

/// Integer samples, interleaved, each in the least number of whole bytes.
struct WaveFormat {
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;

  constexpr int bytesPerSample() const { return int((int64_t{bitsPerSample} + 7) / 8); }
  constexpr int64_t blockAlign() const { return int64_t{channels} * bytesPerSample(); }
  constexpr int64_t bytesPerSecond() const { return blockAlign() * sampleRate; }
  /// Whether a sample frame has bytes, and the 16-bit fields of a header can describe it.
  constexpr bool isStorable() const {
    return channels > 0 && bitsPerSample > 0 && blockAlign() <= UINT16_MAX && bytesPerSample() <= UINT16_MAX / 8;
  }
};

/// Puts the fields of chunks together in memory.
class RiffBuilder {
 public:
  RiffBuilder& u8(uint8_t value) { return _put(value); }
  RiffBuilder& u16(uint16_t value) { return _put(value); }
  /// A value that does not fit becomes the nearest that does.
  RiffBuilder& u32(int64_t value) { return _put(riffValue(value)); }
  RiffBuilder& u64(uint64_t value) { return _put(value); }
  RiffBuilder& id(const char (&code)[5]) { return _put(ovFourCC(code)); }

  // Inlined, the growth of the vector draws a false overflow warning from GCC 12.
  [[gnu::noinline]] RiffBuilder& zeros(size_t count) {
    _bytes.resize(_bytes.size() + count);
    return *this;
  }

  /// A chunk around the fields that `fill` adds, which must be of an even size.
  template <class Fill>
  void chunk(uint32_t code, Fill fill) {
    u32(code).u32(0);
    const size_t start = size();
    fill();
    storeLE<uint32_t>(_bytes.data() + start - sizeof(uint32_t), uint32_t(size() - start));
  }

  template <class Fill>
  void list(const char (&type)[5], Fill fill) {
    chunk(ovFourCC("LIST"), [&] {
      id(type);
      fill();
    });
  }

  /// The fields that begin every wave format.
  RiffBuilder& waveFormat(uint16_t tag, const WaveFormat& format, int storedBits) {
    u16(tag).u16(format.channels).u32(format.sampleRate);
    return u32(format.bytesPerSecond()).u16(format.blockAlign()).u16(storedBits);
  }

  /// The fields that follow them in the extensible format.
  RiffBuilder& waveExtension(const WaveFormat& format, uint32_t channelMask) {
    u16(kWaveExtensionBytes).u16(format.bitsPerSample).u32(channelMask);
    for (const uint8_t byte : kWavePcmSubFormat) u8(byte);
    return *this;
  }

  size_t size() const { return _bytes.size(); }
  std::span<const uint8_t> bytes() const { return _bytes; }

 private:
  template <class T>
  RiffBuilder& _put(T value) {
    zeros(sizeof value);
    storeLE<T>(_bytes.data() + size() - sizeof value, value);
    return *this;
  }

  std::vector<uint8_t> _bytes;
};
