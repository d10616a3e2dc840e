/*
 * Keeps one opened scaler and rebuilds it when the requested format or size changes.
 */
#include "builtin/video/logo_scaler.h"

#include "core/transcode/detail/pipe_filters.h"

int LogoScaler::scale(OvFrame& picture, uint32_t fourcc, int width, int height) {
  if (!_scaler || fourcc != _fourcc || width != _width || height != _height) {
    _scaler = requireCodec<OvVideoFilter>("scaler", {{"FOURCC", fourcc}, {"outWidth", width}, {"outHeight", height}});
    _fourcc = fourcc;
    _width = width;
    _height = height;
    if (const int status = _scaler->open()) {
      // Dropping the scaler makes the next call with the same values build a new one instead of
      // using one that failed to open.
      release();
      return status;
    }
  }
  return _scaler->writeFrame(&picture);
}
