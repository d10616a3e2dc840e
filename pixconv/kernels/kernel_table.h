#pragma once

// The one place through which the engine reaches its row kernels. kernel_list.h says what each of them is.

#include "pixconv/kernels/row_job.h"

namespace pixconv {

/// One filter for each pair of input and output depths.
struct DepthKernels {
  RowKernel u8_u8, u8_u16, u16_u8, u16_u16;

  RowKernel pick(bool wideIn, bool wideOut) const {
    return wideIn ? (wideOut ? u16_u16 : u16_u8) : (wideOut ? u8_u16 : u8_u8);
  }
};

/// The kernels for rows of one channel count. The digit is the number of taps.
struct HorizontalKernels {
  RowKernel h1_u8, h1_u16, h2_u8, h2_u16, h8_u8_u8, h8_u8_u16, h8_u16_u16;
  RowKernel hhalf3_u8, hhalf3_u16, hhalf_u8, hhalf_u16, hhalf_s16, hhalf_s32;
  /// hhalf3_u8 and hhalf3_u16 with the whole triangle at either end too, for the halvings before the last of a chain.
  RowKernel hhalf3_inner_u8, hhalf3_inner_u16;
  /// h8_u8_u8 where the filter has fixed phases (planar rows only; null for four channels).
  RowKernel h8_u8_doubling, h8_u8_halving;
};

/// In the names p444 and p422 are planar rows, and pc44 is p422 with a luma correction. A prefix such as r8p16 gives
/// the depths of the two sides where one is deeper than its name suggests.
struct KernelTable {
  // Among the 8-bit RGB layouts and ranges.
  RowKernel BGR3_to_BGR4, BGR4_to_BGR3, R555_to_BGR4, BGR4_to_R555, R565_to_BGR4, BGR4_to_R565;
  RowKernel R32A_to_BGRA, R32C_to_BGR3, R24C_to_BGR4, BGRA_to_R32A, BGR3_to_R32C, BGR4_to_R24C;

  // RGB to YUV.
  RowKernel BGRA_to_p444, BGR4_to_p444, BGR3_to_p444, R565_to_p444, R555_to_p444;
  RowKernel R32A_to_p444, R32C_to_p444, R24C_to_p444;
  RowKernel r8p16_BGRA_to_p444, r8p16_R32C_to_p444, r16p16_BGR_to_p444, r16p16_R32C_to_p444;

  // YUV to RGB.
  RowKernel p444_to_BGRA, p444_to_BGR3, p444_to_R565, p444_to_R555, p444_to_R32C, p444_to_R24C;
  RowKernel p16r16_p444_to_BGR, p16r16_p444_to_R32C;

  // Packed 8-bit YUV.
  RowKernel VUYA_to_p444, VUY4_to_p444, YUYV_to_p422, UYVY_to_p422, p444_to_VUY4, p422_to_YUYV, p422_to_UYVY;

  // Deeper YUV.
  RowKernel Y416_to_p444, Y410_to_p444, v410_to_p444, Y210_to_p422, P210_to_p422, v216_to_p422, v210_to_p422;
  RowKernel p444_to_Y416, p444_to_Y410, p444_to_v410, p422_to_Y210, p422_to_Y216, p422_to_P210, p422_to_P216;
  RowKernel p422_to_v216, p422_to_v210, W_to_plane, plane_to_W;

  // Floating point.
  RowKernel f32p16_Y32F_to_p444, f32p16_B32F_to_p444, p16f32_p444_to_Y32F, p16f32_p444_to_B32F;

  // Between BT.601 and BT.709, in the direction of the stage's constants.
  RowKernel rematrix_VUYA_to_VUYA, rematrix_VUY4_to_VUYA, rematrix_VUYA_to_p444, rematrix_VUY4_to_p444;
  RowKernel rematrix_p444_to_VUY4, rematrix_p444_to_p444;

  // The same with a deferred luma correction.
  RowKernel rematrix_YUYV_to_pc44, rematrix_UYVY_to_pc44, pc44_to_YUYV, pc44_to_UYVY;
  RowKernel rematrix_p8_to_pc8, rematrix_p8_to_pc16, rematrix_p16_to_pc16, merge_u8_u8, merge_u16_u8, merge_u16_u16;

  RowKernel blend_source_over, blend_destination_over;

  // Scaling.
  RowKernel row_u8_to_u16, row_u16_to_u8, hnarrow_s16_u8, hnarrow_s32_u8, hnarrow_s32_u16;
  HorizontalKernels planar, fourChannels;
  DepthKernels v2, v8, v3h, v7h;
};

/// The reference for all others, and all that a processor without SSE4 uses.
const KernelTable& plainKernels();

/// The kernels for this processor. Every conversion asks, and a kept plan is reused only with its own table.
const KernelTable& activeKernels();

}  // namespace pixconv
