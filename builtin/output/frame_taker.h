#pragma once

#include <cstdint>
#include <span>

/// A muxer of frames of one size that takes them straight from the raw video encoder. That spares each frame the copies
/// into its input stream and out of it again; the unit's description still goes through the stream.
class FrameTaker {
 public:
  /// The frame is lent for the call. OV_ERR_STATE when it has another size; any thread may call.
  virtual int takeFrame(std::span<const uint8_t> frame) = 0;

 protected:
  ~FrameTaker() = default;
};
