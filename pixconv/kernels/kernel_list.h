/*
 * Binds each named conversion, filter and blend to a function pointer at compile time. Short
 * aliases wrap a kernel template in `Form` and take its `run`; the groups for vertical and
 * horizontal filters are built from them, and the public table gathers everything. Since the table
 * is a constant, it needs no set-up call and can be shared between threads.
 */
#pragma once

// Every named kernel as an instantiation of the plain templates. A table is made for a `Form`, a class template whose
// `Form<Kernel>::run` gives the same bytes as `Kernel::run`: an instruction set specialises it for the templates that
// it can do faster, and its `run` is null for the others.

#include <cstdint>

#include "pixconv/kernels/column_kernels.h"
#include "pixconv/kernels/horizontal_kernels.h"
#include "pixconv/kernels/kernel_table.h"
#include "pixconv/kernels/pixel_arithmetic.h"
#include "pixconv/kernels/pixel_kernels.h"

namespace pixconv {

// `Form` must accept every kernel template named below, and its `run` must be a RowKernel or null.
// Whoever uses a table other than that of the plain kernels has to expect null entries and take
// another kernel there.
template <template <class> class Form>
class KernelList {
  using u8 = uint8_t;
  using u16 = uint16_t;

  // The arguments are the layout read, the arithmetic and the layout written. Swapping the two
  // layouts still compiles for many formats but reverses the conversion.
  template <class From, class Arithmetic, class To>
  static constexpr RowKernel pixels = Form<PixelKernel<From, Arithmetic, To>>::run;

  // For 4:2:2 layouts, in which two pixels share one Cb and one Cr. The v210 entries do not use
  // it, as that format packs six pixels to a group and has a kernel of its own.
  template <class From, class Arithmetic, class To>
  static constexpr RowKernel pairs = Form<PairKernel<From, Arithmetic, To>>::run;

  // Ranges given to these kernels count samples, not pixels: a four-channel row of 10 pixels runs
  // from 0 to 40.
  template <class Formula>
  static constexpr RowKernel columns = Form<ColumnKernel<Formula>>::run;

  // Here a range counts pixels, each of `Channels` samples. With four channels, x = 3 writes
  // samples 12 to 15.
  template <class Formula, int Channels>
  static constexpr RowKernel filter = Form<HorizontalKernel<Formula, Channels>>::run;

  // A row may be done in several ranges, but `job.count` must stay that of the whole row, since
  // the formulas treat its ends differently. With a count of 8 the half-band inputs run from -1 to
  // 15; output 1 reads -1 to 5, while the wide filter at output 0 would reach back to -3.
  template <class Formula, int Channels>
  static constexpr RowKernel halver = Form<HalvingKernel<Formula, Channels>>::run;

  // The order is 8 to 8, 8 to 16, 16 to 8 and 16 to 16 bits, input first. It is positional, so it
  // must match the fields of DepthKernels; a swap would compile and read rows at the wrong depth.
  template <template <class, class> class Formula>
  static constexpr DepthKernels vertical = {columns<Formula<u8, u8>>, columns<Formula<u8, u16>>,
                                            columns<Formula<u16, u8>>, columns<Formula<u16, u16>>};

  // Half-band halvings form a chain: `hhalf_u8` or `hhalf_u16` adds the extra bits, `hhalf_s16` or
  // `hhalf_s32` keeps them, and an `hnarrow` kernel of the table removes them. A flat row of 100
  // becomes 3200, stays 3200 and ends as 100. The fixed-phase entries are null for four channels;
  // `h8_u8_u8` gives the same bytes wherever they are null.
  template <int Channels>
  static constexpr HorizontalKernels horizontal = {
      .h1_u8 = filter<HorizontalNearest<u8>, Channels>,
      .h1_u16 = filter<HorizontalNearest<u16>, Channels>,
      .h2_u8 = filter<HorizontalTwoTaps<u8>, Channels>,
      .h2_u16 = filter<HorizontalTwoTaps<u16>, Channels>,
      .h8_u8_u8 = filter<HorizontalEightTaps<u8, u8>, Channels>,
      .h8_u8_u16 = filter<HorizontalEightTaps<u8, u16>, Channels>,
      .h8_u16_u16 = filter<HorizontalEightTaps<u16, u16>, Channels>,
      .hhalf3_u8 = halver<TriangleHalver<u8, true>, Channels>,
      .hhalf3_u16 = halver<TriangleHalver<u16, true>, Channels>,
      .hhalf_u8 = halver<HalfBandHalver<u8, int16_t>, Channels>,
      .hhalf_u16 = halver<HalfBandHalver<u16, int32_t>, Channels>,
      .hhalf_s16 = halver<HalfBandHalver<int16_t, int16_t>, Channels>,
      .hhalf_s32 = halver<HalfBandHalver<int32_t, int32_t>, Channels>,
      .hhalf3_inner_u8 = halver<TriangleHalver<u8, false>, Channels>,
      .hhalf3_inner_u16 = halver<TriangleHalver<u16, false>, Channels>,
      .h8_u8_doubling = Channels == 1 ? Form<FixedPhaseKernel<FixedPhases::Doubling>>::run : nullptr,
      .h8_u8_halving = Channels == 1 ? Form<FixedPhaseKernel<FixedPhases::Halving>>::run : nullptr,
  };

 public:
  // An entry left out of this list becomes null without an error unless its field has a default,
  // and the entries must keep the field order of KernelTable. In `Then` the first step runs first:
  // colours are premultiplied before the change to YUV. `hnarrow_s32_u8` drops the extra bits and
  // the lower byte in one shift of 13, so it rounds once: 100 widened to 25600 is 819200 in the
  // chain and comes out as 100.
  static constexpr KernelTable kTable = {
      .BGR3_to_BGR4 = pixels<Bgr, Unchanged, Bgra>,
      .BGR4_to_BGR3 = pixels<Bgra, Unchanged, Bgr>,
      .R555_to_BGR4 = pixels<Rgb555, Unchanged, Bgra>,
      .BGR4_to_R555 = pixels<Bgra, Unchanged, Rgb555>,
      .R565_to_BGR4 = pixels<Rgb565, Unchanged, Bgra>,
      .BGR4_to_R565 = pixels<Bgra, Unchanged, Rgb565>,
      .R32A_to_BGRA = pixels<Bgra, ToFullRange, Bgra>,
      .R32C_to_BGR3 = pixels<Bgra, ToFullRange, Bgr>,
      .R24C_to_BGR4 = pixels<Bgr, ToFullRange, Bgra>,
      .BGRA_to_R32A = pixels<Bgra, ToVideoRange, Bgra>,
      .BGR3_to_R32C = pixels<Bgr, ToVideoRange, Bgra>,
      .BGR4_to_R24C = pixels<Bgra, ToVideoRange, Bgr>,

      .BGRA_to_p444 = pixels<Bgra, Then<PremultiplyRgb<0>, FullRgbToYuv8>, Planar444<u8>>,
      .BGR4_to_p444 = pixels<Bgra, FullRgbToYuv8, Planar444<u8>>,
      .BGR3_to_p444 = pixels<Bgr, FullRgbToYuv8, Planar444<u8>>,
      .R565_to_p444 = pixels<Rgb565, FullRgbToYuv8, Planar444<u8>>,
      .R555_to_p444 = pixels<Rgb555, FullRgbToYuv8, Planar444<u8>>,
      .R32A_to_p444 = pixels<Bgra, Then<PremultiplyRgb<kBlack>, VideoRgbToYuv8>, Planar444<u8>>,
      .R32C_to_p444 = pixels<Bgra, VideoRgbToYuv8, Planar444<u8>>,
      .R24C_to_p444 = pixels<Bgr, VideoRgbToYuv8, Planar444<u8>>,
      .r8p16_BGRA_to_p444 = pixels<Bgra, Then<WidenRgb, FullRgbToYuv16>, Planar444<u16>>,
      .r8p16_R32C_to_p444 = pixels<Bgra, Then<WidenRgb, VideoRgbToYuv16>, Planar444<u16>>,
      .r16p16_BGR_to_p444 = pixels<Bgra16, FullRgbToYuv16, Planar444<u16>>,
      .r16p16_R32C_to_p444 = pixels<Bgra16, VideoRgbToYuv16, Planar444<u16>>,

      .p444_to_BGRA = pixels<Planar444<u8>, YuvToFullRgb<u8>, Bgra>,
      .p444_to_BGR3 = pixels<Planar444<u8>, YuvToFullRgb<u8>, Bgr>,
      .p444_to_R565 = pixels<Planar444<u8>, YuvToFullRgb<u8>, Rgb565>,
      .p444_to_R555 = pixels<Planar444<u8>, YuvToFullRgb<u8>, Rgb555>,
      .p444_to_R32C = pixels<Planar444<u8>, YuvToVideoRgb<u8>, Bgra>,
      .p444_to_R24C = pixels<Planar444<u8>, YuvToVideoRgb<u8>, Bgr>,
      .p16r16_p444_to_BGR = pixels<Planar444<u16>, YuvToFullRgb<u16>, Bgra16>,
      .p16r16_p444_to_R32C = pixels<Planar444<u16>, YuvToVideoRgb<u16>, Bgra16>,

      .VUYA_to_p444 = pixels<Vuya, PremultiplyYuv, Planar444<u8>>,
      .VUY4_to_p444 = pixels<Vuy4, Unchanged, Planar444<u8>>,
      .YUYV_to_p422 = pairs<Yuyv<u8>, Unchanged, Planar422<u8>>,
      .UYVY_to_p422 = pairs<Uyvy<u8>, Unchanged, Planar422<u8>>,
      .p444_to_VUY4 = pixels<Planar444<u8>, Unchanged, Vuya>,
      .p422_to_YUYV = pairs<Planar422<u8>, LimitLuma, Yuyv<u8>>,
      .p422_to_UYVY = pairs<Planar422<u8>, LimitLuma, Uyvy<u8>>,

      .Y416_to_p444 = pixels<Uyva16, Unchanged, Planar444<u16>>,
      .Y410_to_p444 = pixels<Y410Word, Unchanged, Planar444<u16>>,
      .v410_to_p444 = pixels<V410Word, Unchanged, Planar444<u16>>,
      .Y210_to_p422 = pairs<Yuyv<u16>, Unchanged, Planar422<u16>>,
      .P210_to_p422 = pairs<SemiPlanar422, Unchanged, Planar422<u16>>,
      .v216_to_p422 = pairs<Uyvy<u16>, Unchanged, Planar422<u16>>,
      .v210_to_p422 = Form<V210Kernel<V210Unpacker>>::run,
      .p444_to_Y416 = pixels<Planar444<u16>, Unchanged, Uyva16>,
      .p444_to_Y410 = pixels<Planar444<u16>, Unchanged, Y410Word>,
      .p444_to_v410 = pixels<Planar444<u16>, Unchanged, V410Word>,
      .p422_to_Y210 = pairs<Planar422<u16>, RoundToUpperTenBits, Yuyv<u16>>,
      .p422_to_Y216 = pairs<Planar422<u16>, Unchanged, Yuyv<u16>>,
      .p422_to_P210 = pairs<Planar422<u16>, RoundToUpperTenBits, SemiPlanar422>,
      .p422_to_P216 = pairs<Planar422<u16>, Unchanged, SemiPlanar422>,
      .p422_to_v216 = pairs<Planar422<u16>, Unchanged, Uyvy<u16>>,
      .p422_to_v210 = Form<V210Kernel<V210Packer>>::run,
      .W_to_plane = columns<VariableDepth<false>>,
      .plane_to_W = columns<VariableDepth<true>>,

      .f32p16_Y32F_to_p444 = pixels<PackedFloats, FloatYuvToYuv, Planar444<u16>>,
      .f32p16_B32F_to_p444 = pixels<PackedFloats, FloatRgbToYuv, Planar444<u16>>,
      .p16f32_p444_to_Y32F = pixels<Planar444<u16>, YuvToFloatYuv, PackedFloats>,
      .p16f32_p444_to_B32F = pixels<Planar444<u16>, YuvToFloatRgb, PackedFloats>,

      .rematrix_VUYA_to_VUYA = pixels<Vuya, Rematrix8, Vuya>,
      .rematrix_VUY4_to_VUYA = pixels<Vuy4, Rematrix8, Vuya>,
      .rematrix_VUYA_to_p444 = pixels<Vuya, Then<PremultiplyYuv, Rematrix8>, Planar444<u8>>,
      .rematrix_VUY4_to_p444 = pixels<Vuy4, Rematrix8, Planar444<u8>>,
      .rematrix_p444_to_VUY4 = pixels<Planar444<u8>, Rematrix8, Vuya>,
      .rematrix_p444_to_p444 = pixels<Planar444<u8>, Rematrix8, Planar444<u8>>,

      .rematrix_YUYV_to_pc44 = pairs<Yuyv<u8>, Rematrix8, Corrected422>,
      .rematrix_UYVY_to_pc44 = pairs<Uyvy<u8>, Rematrix8, Corrected422>,
      .pc44_to_YUYV = pairs<Corrected422, Unchanged, Yuyv<u8>>,
      .pc44_to_UYVY = pairs<Corrected422, Unchanged, Uyvy<u8>>,
      .rematrix_p8_to_pc8 = pixels<ChromaPlanes<u8>, Rematrix8, ChromaPlanes<u8>>,
      .rematrix_p8_to_pc16 = pixels<ChromaPlanes<u8>, Rematrix<u8, u16>, ChromaPlanes<u16>>,
      .rematrix_p16_to_pc16 = pixels<ChromaPlanes<u16>, Rematrix<u16, u16>, ChromaPlanes<u16>>,
      .merge_u8_u8 = columns<MergeLuma<u8, u8>>,
      .merge_u16_u8 = columns<MergeLuma<u16, u8>>,
      .merge_u16_u16 = columns<MergeLuma<u16, u16>>,

      .blend_source_over = Form<BlendKernel<true>>::run,
      .blend_destination_over = Form<BlendKernel<false>>::run,

      .row_u8_to_u16 = columns<Rescale<u8, u16, -8>>,
      .row_u16_to_u8 = columns<Rescale<u16, u8, 8>>,
      .hnarrow_s16_u8 = columns<Rescale<int16_t, u8, kHalvingExtraBits>>,
      .hnarrow_s32_u8 = columns<Rescale<int32_t, u8, kHalvingExtraBits + 8>>,
      .hnarrow_s32_u16 = columns<Rescale<int32_t, u16, kHalvingExtraBits>>,
      .planar = horizontal<1>,
      .fourChannels = horizontal<4>,
      .v2 = vertical<VerticalTwoTaps>,
      .v8 = vertical<VerticalEightTaps>,
      .v3h = vertical<VerticalTriangle>,
      .v7h = vertical<VerticalHalfBand>,
  };
};

}  // namespace pixconv
