#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/captions/subtitle_render.h"
#include "core/value/framerate.h"

/// Draws the test generator's picture into RGB frames of one size. Whatever does not fit is cut off.
class TestPattern {
 public:
  /// Asserts when the font cannot be loaded.
  TestPattern(int width, int height);

  /// Covers the frame with eleven grays from black to white.
  void drawGrayBars(OvFrame& frame) const;
  /// Covers the frame with all that stays the same from frame to frame.
  void drawStill(OvFrame& frame, const OvFramerate& rate, double frameAspect, double pixelAspect);
  /// Adds what tells the frame's own number, at its own rate, and its view, counted from 1.
  void drawCounters(OvFrame& frame, int view);

 private:
  void _drawGrid(OvFrame& frame, double pixelAspect) const;
  void _drawFieldOrderBox(OvFrame& frame) const;
  void _drawInformation(OvFrame& frame, const OvFramerate& rate, double frameAspect, double pixelAspect);
  void _drawColorBars(OvFrame& frame) const;
  void _drawCircle(OvFrame& frame, double pixelAspect) const;
  /// A `width` of 0 fits the box to its longest line.
  void _drawTextBox(OvFrame& frame, OvPoint corner, int width, uint32_t color,
                    std::initializer_list<std::string> lines);
  /// The cell of one frame of the second, in the strip along the bottom.
  OvRect _stripCell(const OvFramerate& rate, int index) const;

  // The layout counts in sixteenths of the picture.
  const int _width;
  const int _height;
  const int _unitX = _width / 16;
  const int _unitY = _height / 16;
  const int _margin = _unitY / 2;
  OvSubtitleRender _text;
};
