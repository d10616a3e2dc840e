#pragma once

#include "core/base/export.h"
#include "core/media/color.h"
#include "core/value/geometry.h"

class OvFrame;

/// Paints into BGR4, BGRA and ARGB frames; the two plain fills also take BGR3. Other formats assert. Colours are
/// 0xAARRGGBB. A shape that starts outside the frame asserts; what runs over its edges is cut off.
class OV_API OvDraw {
 public:
  /// The colour as one pixel of the format holds it.
  static unsigned int color32(unsigned int color, unsigned int fourcc);
  static void getrgb(unsigned int color, unsigned char* r, unsigned char* g, unsigned char* b);
  /// `a` may be null.
  static void getrgba(unsigned int color, unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* a);

  /// Both ends are drawn.
  static void drawLine(OvFrame* frame, const OvPoint& p0, const OvPoint& p1, unsigned int color);
  static void drawEllipse(OvFrame* frame, OvPoint centre, int rx, int ry, unsigned int color);

  /// Fills every `rowStep`th row. A negative position counts from the right or bottom edge.
  static void fillRect(OvFrame* frame, const Pair& pos, const Pair& size, unsigned int color, int rowStep = 1);
  static void fillRect(OvFrame* frame, const OvRect& rect, unsigned int color, int rowStep = 1);
  /// Mixes the colour in with an opacity from 0 to 1, keeping the pixels' own alpha. Positions as in `fillRect`.
  static void fillTransparent(OvFrame* frame, const OvRect& rect, unsigned int color, double alpha);
  /// Changes colour from top to bottom (`vertical`) or left to right. The rectangle is clamped to the frame, and
  /// its right and bottom edges are drawn too.
  static void fillGradient(OvFrame* frame, const OvRect& rect, const OvColor& from, const OvColor& to, bool vertical);
};
