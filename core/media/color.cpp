#include "core/media/color.h"

#include <algorithm>
#include <array>

namespace {

using Triple = std::array<int, 3>;
using Matrix = std::array<Triple, 3>;

constexpr int kOne = 1024;
constexpr int kChromaZero = 128;

constexpr Matrix kToRgb601 = {{{kOne, 0, 1437}, {kOne, -352, -731}, {kOne, 1816, 0}}};
constexpr Matrix kToRgb709 = {{{kOne, 0, 1608}, {kOne, -191, -478}, {kOne, 1931, 0}}};
constexpr Matrix kToYuv601 = {{{306, 601, 117}, {-173, -339, 512}, {512, -429, -83}}};
constexpr Matrix kToYuv709 = {{{227, 733, 74}, {-117, -395, 512}, {514, -467, -47}}};

/// Divides rather than shifts: negative sums are truncated toward zero.
int weigh(const Triple& weights, const Triple& values) {
  return (weights[0] * values[0] + weights[1] * values[1] + weights[2] * values[2] + kOne / 2) / kOne;
}

}  // namespace

OvColor OvColor::yuv(bool bt709) const {
  OvColor result(c0, c1, c2, true);
  if (!isYUV) rgb2yuv(c0, c1, c2, &result.c0, &result.c1, &result.c2, bt709);
  return result;
}

OvColor OvColor::rgb(bool bt709) const {
  OvColor result(c0, c1, c2, false);
  if (isYUV) yuv2rgb(c0, c1, c2, &result.c0, &result.c1, &result.c2, bt709);
  return result;
}

unsigned int OvColor::bgr32(bool bt709) const {
  const OvColor color = rgb(bt709);
  return color.c0 << 16 | color.c1 << 8 | color.c2;
}

void OvColor::yuv2rgb(unsigned char y, unsigned char u, unsigned char v, unsigned char* r, unsigned char* g,
                      unsigned char* b, bool bt709, bool studio) {
  const Matrix& matrix = bt709 ? kToRgb709 : kToRgb601;
  const Triple yuv = {y, u - kChromaZero, v - kChromaZero};
  const auto component = [&](int k) { return std::clamp(weigh(matrix[k], yuv), studio ? 16 : 0, studio ? 235 : 255); };
  *r = component(0);
  *g = component(1);
  *b = component(2);
}

void OvColor::rgb2yuv(unsigned char r, unsigned char g, unsigned char b, unsigned char* y, unsigned char* u,
                      unsigned char* v, bool bt709) {
  const Matrix& matrix = bt709 ? kToYuv709 : kToYuv601;
  const auto component = [&](int k, int zero) { return std::clamp(weigh(matrix[k], {r, g, b}) + zero, 0, 255); };
  *y = component(0, 0);
  *u = component(1, kChromaZero);
  *v = component(2, kChromaZero);
}
