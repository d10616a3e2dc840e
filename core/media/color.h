#pragma once

#include "core/base/export.h"

/// A colour as R, G, B or as full-range Y, U, V. Packed colours are 0xRRGGBB.
class OV_API OvColor {
 public:
  constexpr OvColor() = default;
  constexpr OvColor(unsigned int rgb) : c0(rgb >> 16 & 0xFF), c1(rgb >> 8 & 0xFF), c2(rgb & 0xFF) {}
  constexpr OvColor(unsigned char c0, unsigned char c1, unsigned char c2, bool isYUV = false)
      : c0(c0), c1(c1), c2(c2), isYUV(isYUV) {}

  OvColor yuv(bool bt709 = false) const;
  OvColor rgb(bool bt709 = false) const;
  unsigned int bgr32(bool bt709 = false) const;

  /// With `studio` the results are clamped to 16..235.
  static void yuv2rgb(unsigned char y, unsigned char u, unsigned char v, unsigned char* r, unsigned char* g,
                      unsigned char* b, bool bt709 = false, bool studio = false);
  static void rgb2yuv(unsigned char r, unsigned char g, unsigned char b, unsigned char* y, unsigned char* u,
                      unsigned char* v, bool bt709 = false);

  unsigned char c0 = 0;
  unsigned char c1 = 0;
  unsigned char c2 = 0;
  bool isYUV = false;
};
