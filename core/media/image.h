#pragma once

#include "core/base/export.h"

class Any;
class OvFrame;

// The formats of `OvImage::saveFrame`.
inline constexpr int OV_IMAGE_PNG = 0;
inline constexpr int OV_IMAGE_BMP = 1;

/// Reads and writes frames as image files. Failures give OV_ERR_FAILED.
class OV_API OvImage {
 public:
  /// Loads a PNG file as BGR4, its size rounded up to even. When the image has alpha, `mask` (if given) receives it
  /// as GRAY; otherwise `mask` stays as it was. `flags` has no effect.
  static int loadFrame(OvFrame& frame, const Any& fileName, OvFrame* mask = nullptr, unsigned int flags = 0);
  /// The size of the image in a PNG file, which must be readable to its end.
  static int getPNGPixels(const Any& fileName, unsigned int& width, unsigned int& height);
  /// Writes OV_IMAGE_BMP, which asserts unless the frame is BGR3, or for any other `format` an 8-bit RGB PNG.
  /// Converting a frame that is not BGR3 needs the library to be started, and at least 4 x 4 pixels.
  static int saveFrame(const OvFrame& frame, const Any& fileName, int format = OV_IMAGE_PNG);
};
