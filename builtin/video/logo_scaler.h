#pragma once

#include <cstdint>

#include "core/codec/codec_ptr.h"
#include "core/codec/video_filter.h"

/// Brings the pictures of a logo into the size and format in which they are blended, with one scaler for as long as
/// those stay the same.
class LogoScaler {
 public:
  int scale(OvFrame& picture, uint32_t fourcc, int width, int height);
  /// After a `scale` that succeeded; lent until the next call.
  const OvFrame& result() { return *_scaler->getFramePtr(); }
  void release() { _scaler.reset(); }

 private:
  CodecPtr<OvVideoFilter> _scaler;
  uint32_t _fourcc = 0;
  int _width = 0;
  int _height = 0;
};
