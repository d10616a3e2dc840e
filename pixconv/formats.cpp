/*
 * Turns a FourCC into a description of how its pixels are stored. An alias is first replaced by
 * the code that it stands for, then the catalogue is searched in order, where a W entry also
 * matches the codes of its lower bit depths. The result points into the constant table, so it
 * stays valid for the whole run, and formats compare equal when they share an entry and a depth.
 */
#include "pixconv/formats.h"

#include <algorithm>
#include <iterator>

#include "core/base/fourcc.h"

namespace pixconv {
namespace {

using enum ColourModel;
using enum Format;
using enum Storage;

// The first number is a shift: 1 means two luma samples for each chroma sample, 2 means four.
constexpr Subsampling kHalf = {1, false};
constexpr Subsampling kHalfCentred = {1, true};
constexpr Subsampling kQuarter = {2, false};
constexpr Subsampling kQuarterCentred = {2, true};

struct CatalogueEntry {
  uint32_t fourcc;
  srs_format_desc desc;
};

// Fields left out take the defaults of srs_format_desc: one pixel in a unit and full chroma
// resolution. Codes are compared as whole numbers, so case and the leading space of " Y16" count.
constexpr CatalogueEntry kCatalogue[] = {
    {ovFourCC("BGRA"), {BGRA, Rgb, PackedBottomUp, 4}},
    {ovFourCC("BGR4"), {BGR4, Rgb, PackedBottomUp, 4}},
    {ovFourCC("BGR3"), {BGR3, Rgb, PackedBottomUp, 3}},
    {ovFourCC("R32A"), {R32A, Rgb, PackedBottomUp, 4}},
    {ovFourCC("R32C"), {R32C, Rgb, PackedBottomUp, 4}},
    {ovFourCC("R24C"), {R24C, Rgb, PackedBottomUp, 3}},
    {ovFourCC("R565"), {R565, Rgb, PackedBottomUp, 2}},
    {ovFourCC("R555"), {R555, Rgb, PackedBottomUp, 2}},
    {ovFourCC("b64a"), {B64A, Rgb, PackedBottomUp, 8}},
    {ovFourCC("r64a"), {R64A, Rgb, PackedBottomUp, 8}},
    {ovFourCC("VUYA"), {VUYA, Yuv, PackedBottomUp, 4}},
    {ovFourCC("VUY4"), {VUY4, Yuv, PackedBottomUp, 4}},
    {ovFourCC("YUYV"), {YUYV, Yuv, PackedTopDown, 4, 2, kHalf, {}, {0, 2}}},
    {ovFourCC("UYVY"), {UYVY, Yuv, PackedTopDown, 4, 2, kHalf, {}, {1, 3}}},
    {ovFourCC("I444"), {I444, Yuv, CbFirst, 1}},
    {ovFourCC("I422"), {I422, Yuv, CbFirst, 1, 1, kHalf}},
    {ovFourCC("I411"), {I411, Yuv, CbFirst, 1, 1, kQuarter}},
    {ovFourCC("I420"), {I420, Yuv, CbFirst, 1, 1, kHalf, kHalfCentred}},
    {ovFourCC("YV24"), {YV24, Yuv, CrFirst, 1}},
    {ovFourCC("YV16"), {YV16, Yuv, CrFirst, 1, 1, kHalf}},
    {ovFourCC("YV12"), {YV12, Yuv, CrFirst, 1, 1, kHalf, kHalfCentred}},
    {ovFourCC("YVU9"), {YVU9, Yuv, CrFirst, 1, 1, kQuarterCentred, kQuarterCentred}},
    {ovFourCC("GRAY"), {GRAY, Grey, OnePlane, 1}},
    {ovFourCC(" Y16"), {Y16, Grey, OnePlane, 2}},
    {ovFourCC("v210"), {v210, Yuv, PackedTopDown, 16, 6, kHalf}},
    {ovFourCC("v216"), {v216, Yuv, PackedTopDown, 8, 2, kHalf, {}, {1, 3}}},
    {ovFourCC("v410"), {v410, Yuv, PackedTopDown, 4}},
    {ovFourCC("P210"), {P210, Yuv, TwoPlanes, 2, 1, kHalf}},
    {ovFourCC("P216"), {P216, Yuv, TwoPlanes, 2, 1, kHalf}},
    {ovFourCC("Y210"), {Y210, Yuv, PackedTopDown, 8, 2, kHalf, {}, {0, 2}}},
    {ovFourCC("Y216"), {Y216, Yuv, PackedTopDown, 8, 2, kHalf, {}, {0, 2}}},
    {ovFourCC("Y410"), {Y410, Yuv, PackedBottomUp, 4}},
    {ovFourCC("Y416"), {Y416, Yuv, PackedBottomUp, 8}},
    {ovFourCC("W016"), {W0XX, Yuv, CrFirst, 2, 1, kHalf, kHalfCentred}},
    {ovFourCC("W216"), {W2XX, Yuv, CrFirst, 2, 1, kHalf}},
    {ovFourCC("W416"), {W4XX, Yuv, CrFirst, 2}},
    {ovFourCC("B32F"), {B32F, Rgb, PackedBottomUp, 16}},
    {ovFourCC("Y32F"), {Y32F, Yuv, PackedBottomUp, 16}},
};

// Replaced only once, so a meaning has to be a catalogue code and not another alias. The result
// does not tell which of the two codes was asked for.
constexpr struct Alias {
  uint32_t fourcc, meaning;
} kAliases[] = {
    {ovFourCC("AYUV"), ovFourCC("VUYA")}, {ovFourCC("YUY2"), ovFourCC("YUYV")}, {ovFourCC("YUNV"), ovFourCC("YUYV")},
    {ovFourCC("UYNV"), ovFourCC("UYVY")}, {ovFourCC("HDYC"), ovFourCC("UYVY")},
};

/// The last two characters of a W FourCC, indexed by its spare bits.
constexpr char kDepthDigits[][3] = {"16", "15", "14", "13", "12", "11", "10", "09"};

// Keeps the first two characters, which lie in the low 16 bits, and replaces the others: W216 with
// 6 spare bits becomes W210.
uint32_t withDepth(uint32_t fourcc, int spareBits) {
  return (fourcc & 0xFFFF) | kDepthDigits[spareBits][0] << 16 | kDepthDigits[spareBits][1] << 24;
}

}  // namespace

std::optional<PixelFormat> srs_fourcc_to_format(uint32_t fourcc) {
  if (const Alias* alias = std::ranges::find(kAliases, fourcc, &Alias::fourcc); alias != std::end(kAliases)) {
    fourcc = alias->meaning;
  }
  for (const CatalogueEntry& entry : kCatalogue) {
    if (entry.fourcc == fourcc) return PixelFormat{&entry.desc};
    // Relies on the three W formats standing next to each other in Format; one placed between them
    // would be given depths too.
    if (entry.desc.format < W0XX || entry.desc.format > W4XX) continue;
    // Starts at 1 because the comparison above has covered 16 bits. The depths end at 9, so W008
    // is not found.
    for (int spareBits = 1; spareBits < std::ssize(kDepthDigits); ++spareBits) {
      if (withDepth(entry.fourcc, spareBits) == fourcc) return PixelFormat{&entry.desc, spareBits};
    }
  }
  return std::nullopt;
}

}  // namespace pixconv
