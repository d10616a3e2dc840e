#pragma once

#include "core/media/frame.h"

/// The matrix that a picture of that height is taken to have when nothing says otherwise.
constexpr OvYUVMatrix usualMatrix(int height) {
  constexpr int kFirstHdHeight = 720;
  return height < kFirstHdHeight ? OV_YUV_MATRIX_BT601 : OV_YUV_MATRIX_BT709;
}
