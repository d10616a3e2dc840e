#pragma once

#include <cstdint>

/// The bytes of a picture with default strides, also where no frame can hold them, as a complaint about a size would
/// give them; 0 for an unknown format or a negative size.
int64_t ovFrameBytesBeyondLimit(uint32_t fourcc, int width, int height);
