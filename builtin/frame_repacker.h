#pragma once

#include <cstdint>

#include "core/base/exception.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/video_filter.h"
#include "core/media/frame.h"

/// Converts frames to one format at their own size. Unlike OvColorConverter it lends its result instead of copying it.
class FrameRepacker {
 public:
  explicit FrameRepacker(uint32_t fourcc) : _fourcc(fourcc) {}

  /// The result, lent until the next call; null when the frame cannot be converted.
  OvFrame* convert(OvFrame& frame) {
    if (!_scaler) _scaler = createCodec<OvVideoFilter>("colorconv");
    OV_ASSERT(_scaler, "Invalid input four cc given");
    const OvFrame* last = result();
    if (!last || !last->hasShape(_fourcc, frame.width(), frame.height())) {
      _scaler->close();
      _scaler->setParamDict(AnyDict("outWidth", frame.width(), "outHeight", frame.height(), "FOURCC", _fourcc));
      if (_scaler->open() != OV_OK) return nullptr;
    }
    return _scaler->writeFrame(&frame) == OV_OK ? result() : nullptr;
  }

  /// The last result, or null.
  OvFrame* result() const { return _scaler ? _scaler->getFramePtr() : nullptr; }
  void release() { _scaler.reset(); }

 private:
  const uint32_t _fourcc;
  CodecPtr<OvVideoFilter> _scaler;
};
