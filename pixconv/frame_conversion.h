#pragma once

#include <cstdint>

class OvFrame;

namespace pixconv {

/// A frame as SRScaler is to see it.
struct FrameAs {
  const OvFrame& frame;
  uint32_t fourcc;
};

/// SRScaler between two frames, with their real planes and strides. False when it refuses, with nothing written.
[[nodiscard]] bool convertFrame(FrameAs source, FrameAs destination, uint32_t mode, uint32_t flags = 0,
                                const int32_t* windows = nullptr);

}  // namespace pixconv
