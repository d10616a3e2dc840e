#pragma once

#include <array>
#include <memory>
#include <vector>

#include "core/base/export.h"
#include "core/media/color_converter.h"
#include "core/media/frame.h"
#include "core/value/geometry.h"

/// Measures how the values of a frame are distributed, and paints the result. Each calculation clears all earlier
/// results; a format that cannot be measured leaves them at 0. Measuring YUV frames as RGB, or the reverse, needs the
/// library to be started.
class OV_API OvHistogram {
 public:
  OvHistogram();
  ~OvHistogram();

  // Each reads the frame, which stays the caller's, on the calling thread; one object is used by one thread at a time.

  void calculateRGB(const OvFrame& frame);
  void calculateYUV(const OvFrame& frame);
  void calculateUVPlane(const OvFrame& frame);

  /// These blend a picture into `rect` of a BGR4 or BGRA frame. Below 5 x 12 pixels they draw nothing.
  void drawRGBHistogram(OvFrame* target, const OvRect& rect, double alpha) const;
  void drawYUVHistogram(OvFrame* target, const OvRect& rect, double alpha) const;
  void drawUVPlane(OvFrame* target, const OvRect& rect, double alpha) const;

  /// For each of the 256 levels, the fraction of samples that have it.
  const double* r() const { return _bgr[2].data(); }
  const double* g() const { return _bgr[1].data(); }
  const double* b() const { return _bgr[0].data(); }
  const double* y() const { return _yuv[0].data(); }
  const double* u() const { return _yuv[1].data(); }
  const double* v() const { return _yuv[2].data(); }
  /// At U * 256 + V, the highest luma seen with that chroma; 0 when none was.
  const unsigned char* uv() const { return _uv.data(); }

 private:
  using Histograms = std::array<std::array<double, 256>, 3>;

  void _resetHistograms();
  const OvFrame* _converted(const OvFrame& frame, unsigned int fourcc);

  std::unique_ptr<OvColorConverter> _converter;
  unsigned int _converterFourcc = 0;
  OvFrame _work;
  Histograms _bgr{};
  Histograms _yuv{};
  std::vector<unsigned char> _uv;
};
