#pragma once

// BT.601 and BT.709 as the standards define them.

#include <array>

using Triple = std::array<double, 3>;

struct Standard {
  double kr, kb;

  /// B, G, R from 0 to 1 to Y, Cb, Cr in 8-bit video levels.
  Triple toYuv(Triple bgr) const {
    const auto [b, g, r] = bgr;
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    return {16 + 219 * y, 128 + 112 * (b - y) / (1 - kb), 128 + 112 * (r - y) / (1 - kr)};
  }

  Triple toRgb(Triple yuv) const {
    const double y = (yuv[0] - 16) / 219;
    const double b = y + (yuv[1] - 128) / 112 * (1 - kb);
    const double r = y + (yuv[2] - 128) / 112 * (1 - kr);
    return {b, (y - kr * r - kb * b) / (1 - kr - kb), r};
  }
};

inline Standard standard(bool bt709) { return bt709 ? Standard{0.2126, 0.0722} : Standard{0.299, 0.114}; }

inline Triple changeStandard(Triple yuv, bool toBt709) {
  return standard(toBt709).toYuv(standard(!toBt709).toRgb(yuv));
}
