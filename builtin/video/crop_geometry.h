#pragma once

#include <array>
#include <cstdint>

#include "core/transcode/filter_modes.h"

constexpr bool isCropMode(int mode) { return mode >= OV_CROP_FREE && mode <= OV_CROP_LETTERBOX; }

/// An index into the pairs below.
enum Axis : int { kHorizontal = 0, kVertical = 1 };

/// The bytes of the cropper's parameter "state".
struct CropSettings {
  std::array<int32_t, 2> start = {0, 0};  ///< Left and top of the box, in the input.
  std::array<int32_t, 2> end = {100, 100};
  OvCropMode mode = OV_CROP_GIVEN_ASPECT;
  int32_t reserved = 0;
  int32_t padTop = 0;
  int32_t padBottom = 0;
  int32_t padLeft = 0;
  int32_t padRight = 0;
  double cropAspect = 1.0;  ///< As displayed.

  bool isUsable() const;
  int size(Axis axis) const { return end[axis] - start[axis]; }
  /// With the padding.
  int outputSize(Axis axis) const;
};
static_assert(sizeof(CropSettings) == 48);

bool isUsableAspect(double aspect);

/// Keeps a crop box inside its input, in steps of four pixels, and at the aspect that its mode asks for.
struct CropGeometry : CropSettings {
  bool keepsAspect() const { return mode == OV_CROP_GIVEN_ASPECT || mode == OV_CROP_INPUT_ASPECT; }
  bool isAdjustable() const { return mode == OV_CROP_FREE || keepsAspect(); }
  int minSize(Axis axis) const;
  int maxSize(Axis axis) const;

  /// The box and the padding that the mode begins with.
  void reset();
  /// The largest box of the mode's aspect, at the top left. Does nothing in a mode without one.
  void fit();
  // Both ignore a value that would take the box beyond its limits.
  void resize(Axis axis, int size);
  void moveTo(int x, int y);

  std::array<int, 2> input = {100, 100};
  double inputFrameAspect = 1.0;

 private:
  double _ratio() const;
  int _room(Axis axis) const { return input[axis] - start[axis]; }
  int _sizeFromOther(Axis axis, int otherSize) const;
  void _follow(Axis axis);
};
