#pragma once

// The constants of the colour arithmetic. They define the output bytes and must not be derived afresh: the BT.601
// integer weights are those of Kr 0.2989 and Kb 0.1145, and several rounding terms are not powers of two.

#include <cstdint>

namespace pixconv {

/// Q15.
struct LumaWeights {
  int16_t red, green, blue, rounding;
};

struct RgbToYuvBlock {
  LumaWeights luma;
  int16_t cbScale, crScale;  ///< Of B - Y and R - Y. Q14 for full-range RGB, Q15 for video-range RGB.
};

/// One 16-bit chroma sample from full-range RGB: the Q15 weights of its colour and of luma, and a constant.
struct WideChromaWeights {
  int16_t colour, luma;
  int32_t constant;
};

/// Q14. For full-range RGB `cbToBlue` holds half its value, so that it fits.
struct YuvToRgbBlock {
  int16_t cbToBlue, cbToGreen, crToGreen, crToRed;
};

struct FloatRgbToYuvBlock {
  float red, green, blue, cbScale, crScale;
};

struct FloatYuvToRgbBlock {
  float cbToBlue, crToGreen, cbToGreen, crToRed;
};

/// All that converts between RGB and the YUV of one standard.
struct ColourMatrix {
  RgbToYuvBlock fromFullRange, fromVideoRange;
  WideChromaWeights wideCb, wideCr;
  YuvToRgbBlock toFullRange, toVideoRange;
  FloatRgbToYuvBlock fromFloat;
  FloatYuvToRgbBlock toFloat;
};

inline constexpr ColourMatrix kBt601 = {
    .fromFullRange = {{8412, 16508, 3222, 16375}, 8127, 10264},
    .fromVideoRange = {{9794, 19222, 3752, 16380}, 18925, 23902},
    .wideCb = {16254, -18926, -87539712},
    .wideCr = {20528, -23903, -110575616},
    .toFullRange = {16516, -6448, -13326, 26153},
    .toVideoRange = {28368, -5537, -11445, 22461},
    .fromFloat = {0.299f, 0.587f, 0.114f, 32361.173828125f, 40901.5703125f},
    .toFloat = {3.090122845605947e-05f, 1.2453548151825089e-05f, 6.001260771881789e-06f, 2.444894016662147e-05f},
};

inline constexpr ColourMatrix kBt709 = {
    .fromFullRange = {{5985, 20126, 2031, 16375}, 7756, 9140},
    .fromVideoRange = {{6969, 23434, 2365, 16384}, 18062, 21285},
    .wideCb = {15512, -18062, -83542016},
    .wideCr = {18280, -21285, -98451456},
    .toFullRange = {17305, -3493, -8734, 29369},
    .toVideoRange = {29725, -3000, -7501, 25223},
    .fromFloat = {0.2126f, 0.7152f, 0.0722f, 30903.2109375f, 36413.51171875f},
    .toFloat = {3.2359097531298175e-05f, 8.163439815689344e-06f, 3.266676003477187e-06f, 2.746233258221764e-05f},
};

inline constexpr int kFullRangeWeightSum = 28142;  ///< 219/255 in Q15.
inline constexpr int kLumaReexpansion = 10775;     ///< 255/219 - 1 in Q16.
inline constexpr int kLumaGain = 19077;            ///< 255/219 in Q14.
inline constexpr int kFullRangeRounding = 8220;    ///< Of every channel of full-range RGB.
inline constexpr int kVideoGreenRounding = 8188;   ///< Of 8-bit video-range green; all others round with 8192.

/// The weights of centred Cb and Cr in the amount that is added to one component.
struct ChromaWeights {
  int16_t cb, cr, rounding;
};

/// A change between the two standards. Its direction lies wholly in these values, so both share their kernels.
struct MatrixChange {
  ChromaWeights cb, cr;    ///< Q11.
  ChromaWeights luma;      ///< Q9, always of the BT.709 chroma.
  bool lumaFromNewChroma;  ///< The BT.709 chroma is the result, not the input.
};

inline constexpr MatrixChange kBt601To709 = {{38, 235, 1024}, {154, 52, 1024}, {-51, -98, 255}, true};
inline constexpr MatrixChange kBt709To601 = {{-21, -227, 1023}, {-149, -34, 1023}, {51, 98, 256}, false};

}  // namespace pixconv
