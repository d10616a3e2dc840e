#pragma once

#include <cstdint>

// What "testdec" decodes.

/// Every byte of a frame has this value.
constexpr uint8_t testPixel(int64_t frame) { return static_cast<uint8_t>(16 + frame % 220); }

/// A rising ramp on the 16-bit scale; samples of other widths are the same, shifted.
constexpr int16_t testSample(int64_t position, int channel) {
  return static_cast<int16_t>((position + 1000 * channel) % 32768);
}
