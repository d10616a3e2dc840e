#pragma once

#include <cstdint>

#include "core/base/detail/byte_order.h"
#include "core/media/detail/rows.h"
#include "core/media/frame.h"

/// The samples of one colour component of a frame whose samples are whole bytes or words.
struct ComponentSamples {
  /// `k` counts as in OvPixelFormat::components. A packed 4:2:2 row has only its whole pairs of pixels.
  ComponentSamples(const OvFrame& frame, int k) {
    const OvPixelFormat& format = frame.format();
    const auto [plane, offset, samplesApart] = format.components[k];
    const int chromaWidth = frame.width() >> format.chromaShiftX;
    const int lumaWidth = frame.isPlanar() ? frame.width() : chromaWidth << format.chromaShiftX;
    rows = rowsOf(frame, plane, 0, 1, offset * format.sampleBytes);
    step = samplesApart * format.sampleBytes;
    width = k == 0 ? lumaWidth : chromaWidth;
    height = frame.planeRows(plane);
  }

  template <class Sample = uint8_t>
  Sample at(int x, int y) const {
    return loadLE<Sample>(rows[y] + ptrdiff_t{x} * step);
  }

  template <class Sample, class Visitor>
  void forEach(Visitor visit) const {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) visit(at<Sample>(x, y));
    }
  }

  Rows rows;
  int step;  ///< In bytes.
  int width;
  int height;
};
