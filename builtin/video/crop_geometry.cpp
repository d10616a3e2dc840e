/*
 * Works out the position, size and padding of a crop box from the mode and the input's size and
 * display aspect. reset and fit place the box anew, while resize and moveTo adjust it and leave it
 * as it was when a value does not fit. In the modes that keep an aspect, one side is chosen first
 * and _follow derives the other from it.
 */
#include "builtin/video/crop_geometry.h"

#include <algorithm>
#include <cmath>

#include "core/base/detail/arithmetic.h"
#include "core/base/exception.h"

namespace {

constexpr int kMinSide = 32;
// Keeps a size that is whole but for rounding error from being truncated to the one below.
constexpr double kRoundingSlack = 1e-6;

// Rounds towards zero to a multiple of four, so 103 becomes 100 and 3 becomes 0.
constexpr int wholeSteps(int size) { return size / 4 * 4; }

constexpr Axis across(Axis axis) { return axis == kHorizontal ? kVertical : kHorizontal; }

}  // namespace

bool isUsableAspect(double aspect) { return std::isfinite(aspect) && aspect > 0; }

bool CropSettings::isUsable() const {
  return isCropMode(mode) && isUsableAspect(cropAspect) &&
         std::min({start[kHorizontal], start[kVertical], padTop, padBottom, padLeft, padRight}) >= 0 &&
         end[kHorizontal] > start[kHorizontal] && end[kVertical] > start[kVertical];
}

int CropSettings::outputSize(Axis axis) const {
  const int64_t padding = axis == kHorizontal ? int64_t{padLeft} + padRight : int64_t{padTop} + padBottom;
  return saturateTo<int>(size(axis) + padding);
}

// With a fixed aspect the shorter side may go below kMinSide: at a ratio of 2 the width may shrink
// to 32 and the height to 16.
int CropGeometry::minSize(Axis axis) const {
  return mode == OV_CROP_FREE ? kMinSide : std::min(_sizeFromOther(axis, kMinSide), kMinSide);
}

int CropGeometry::maxSize(Axis axis) const {
  const int room = wholeSteps(_room(axis));
  return mode == OV_CROP_FREE ? room : std::min(_sizeFromOther(axis, _room(across(axis))), room);
}

void CropGeometry::reset() {
  start = {0, 0};
  end = {input[kHorizontal], input[kVertical]};
  // The padding adds a third to the height: an input of 480 lines gets 80 above and 80 below.
  padTop = padBottom = mode == OV_CROP_LETTERBOX ? input[kVertical] / 6 : 0;
  padLeft = padRight = 0;
  if (mode == OV_CROP_MIDDLE) {
    // Leaves out about an eighth at each side: a width of 720 gives a box from 90 to 630.
    start[kHorizontal] = input[kHorizontal] / 8;
    end[kHorizontal] = start[kHorizontal] + wholeSteps(input[kHorizontal] - 2 * start[kHorizontal]);
  }
  fit();
}

void CropGeometry::fit() {
  if (!keepsAspect()) return;
  // If the full height would need more width than there is, the width is filled instead. At
  // 720x480 and a ratio of 1 the height is filled and the width becomes 480.
  const Axis filled = _ratio() * input[kVertical] > input[kHorizontal] ? kHorizontal : kVertical;
  start = {0, 0};
  end[filled] = input[filled];
  _follow(across(filled));
}

void CropGeometry::resize(Axis axis, int size) {
  const auto allowed = [&](Axis along, int length) { return length >= minSize(along) && length <= maxSize(along); };
  size = wholeSteps(size);
  // Both sides are checked before either changes, so a refused size leaves the box whole.
  if (!allowed(axis, size) || (keepsAspect() && !allowed(across(axis), _sizeFromOther(across(axis), size)))) return;
  end[axis] = start[axis] + size;
  if (keepsAspect()) _follow(across(axis));
}

void CropGeometry::moveTo(int x, int y) {
  const std::array<int32_t, 2> corner = {x / 2 * 2, y / 2 * 2};
  const auto fits = [&](Axis axis) { return corner[axis] >= 0 && corner[axis] <= input[axis] - size(axis); };
  if (!fits(kHorizontal) || !fits(kVertical)) return;
  end = {corner[kHorizontal] + size(kHorizontal), corner[kVertical] + size(kVertical)};
  start = corner;
}

// The box's width over its height, in pixels.
double CropGeometry::_ratio() const {
  // The pixels' own shape has to be divided out: 720x480 shown at 4:3 has pixels of 0.889, so a
  // crop aspect of 16:9 needs a box twice as wide as high.
  const double pixelAspect = input[kVertical] * inputFrameAspect / input[kHorizontal];
  return (mode == OV_CROP_INPUT_ASPECT ? inputFrameAspect : cropAspect) / pixelAspect;
}

int CropGeometry::_sizeFromOther(Axis axis, int otherSize) const {
  const double exact = axis == kHorizontal ? otherSize * _ratio() : otherSize / _ratio();
  return wholeSteps(truncateTo<int>(exact + kRoundingSlack));
}

// Gives the box the size along `axis` that belongs to its other side.
void CropGeometry::_follow(Axis axis) {
  const int length = _sizeFromOther(axis, size(across(axis)));
  // fit chooses the side to fill so that this holds, and resize has checked the length against
  // maxSize.
  OV_ASSERT(length <= _room(axis));
  end[axis] = start[axis] + length;
}
