/*
 * Passes pictures through a scaler that is built again when the format, size or matrix asked for
 * differs from the last call.
 */
#include "builtin/video/frame_scaler.h"

#include "core/transcode/detail/pipe_filters.h"

int FrameScaler::scale(const OvFrame& picture, uint32_t fourcc, int width, int height, OvYUVMatrix matrix) {
  if (!_scaler || fourcc != _fourcc || width != _width || height != _height || matrix != _matrix) {
    _scaler = requireCodec<OvVideoFilter>(
        "scaler", {{"FOURCC", fourcc}, {"outWidth", width}, {"outHeight", height}, {"outITU", matrix}});
    _fourcc = fourcc;
    _width = width;
    _height = height;
    _matrix = matrix;
    if (const int status = _scaler->open()) {
      // Otherwise the next call with the same values would match the remembered ones and write to
      // a scaler that never opened.
      release();
      return status;
    }
  }
  // The scaler only reads its input.
  return _scaler->writeFrame(const_cast<OvFrame*>(&picture));
}
