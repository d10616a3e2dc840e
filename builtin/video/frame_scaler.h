#pragma once

#include <cstdint>

#include "core/codec/codec_ptr.h"
#include "core/codec/video_filter.h"
#include "core/media/frame.h"

/// Brings pictures into the size and format in which a filter works, with one scaler for as long as those stay the
/// same.
class FrameScaler {
 public:
  /// Without a `matrix` the result has the usual one for its height.
  int scale(const OvFrame& picture, uint32_t fourcc, int width, int height, OvYUVMatrix matrix = OV_YUV_MATRIX_NONE);
  /// Changes the format only: the result fits the metadata of `picture`, whatever matrix that names.
  int convert(const OvFrame& picture, uint32_t fourcc) {
    return scale(picture, fourcc, picture.width(), picture.height(), picture.YUVMatrix());
  }
  /// After a call that succeeded; lent until the next call.
  OvFrame& result() { return *_scaler->getFramePtr(); }
  void release() { _scaler.reset(); }

 private:
  CodecPtr<OvVideoFilter> _scaler;
  uint32_t _fourcc = 0;
  int _width = 0;
  int _height = 0;
  OvYUVMatrix _matrix = OV_YUV_MATRIX_NONE;
};
