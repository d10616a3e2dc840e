// The two forms of OvFrame::blend.

#include <algorithm>
#include <array>
#include <cstring>

#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/detail/bands.h"
#include "core/base/detail/byte_order.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/base/util.h"
#include "core/media/detail/rows.h"
#include "core/media/detail/vectorised.h"
#include "core/media/frame.h"

namespace {

// The source's share of a blended sample is its weight in 256ths.

constexpr unsigned kFullWeight = 256;

/// One weight for every sample.
struct FixedWeight {
  uint16_t weight;

  uint16_t operator[](int) const { return weight; }
};

/// A weight for each sample, from a mask value that is rounded to the nearest 128th.
struct MaskWeights {
  const uint8_t* mask;

  uint16_t operator[](int i) const { return (mask[i] + 1) & ~1; }
};

template <class Sample, class Weights>
OV_VECTORISED void blendSamples(uint8_t* to, const uint8_t* from, int count, Weights weights) {
  // The narrowest type that holds the sum gives the most lanes to a vector.
  using Sum = std::conditional_t<sizeof(Sample) == 1, uint16_t, uint32_t>;
  for (int i = 0; i < count; ++i) {
    const size_t at = i * sizeof(Sample);
    const Sum below = loadLE<Sample>(to + at);
    const Sum above = loadLE<Sample>(from + at);
    // below * (256 - weight) + above * weight with one multiplication; the terms may wrap, but not the sum.
    const Sum sum = below * kFullWeight + Sum(above - below) * unsigned{weights[i]};
    storeLE<Sample>(to + at, sum >> 8);
  }
}

/// R565 and R555, whose colours are fields of one word. The spare bit of R555 stays.
template <int GreenBits, class Weights>
OV_VECTORISED void blendFields(uint8_t* to, const uint8_t* from, int count, Weights weights) {
  constexpr uint16_t kSpareBit = GreenBits == 5 ? 0x8000 : 0;
  for (int i = 0; i < count; ++i) {
    const uint16_t below = loadLE<uint16_t>(to + 2 * size_t(i));
    const uint16_t above = loadLE<uint16_t>(from + 2 * size_t(i));
    const uint16_t weight = weights[i];
    const auto field = [&](int shift, int bits) {
      const uint16_t max = (1 << bits) - 1;
      const uint16_t sum = (below >> shift & max) * (kFullWeight - weight) + (above >> shift & max) * weight;
      return uint16_t(sum >> 8 << shift);
    };
    const uint16_t colours = field(0, 5) | field(5, GreenBits) | field(5 + GreenBits, 5);
    storeLE<uint16_t>(to + 2 * size_t(i), colours | (below & kSpareBit));
  }
}

/// The samples of a pixel, each of which takes a weight; a word of fields counts as one.
int samplesPerPixel(const OvPixelFormat& format) {
  return format.sampleBytes > 0 ? format.bytesPerPixel / format.sampleBytes : 1;
}

template <class Weights>
void blendPixels(const OvPixelFormat& format, uint8_t* to, const uint8_t* from, int pixels, Weights weights) {
  const int count = pixels * samplesPerPixel(format);
  if (format.sampleBytes == 1) return blendSamples<uint8_t>(to, from, count, weights);
  if (format.sampleBytes == 2) return blendSamples<uint16_t>(to, from, count, weights);
  if (format.fourcc == OV_FCC_R565) return blendFields<6>(to, from, count, weights);
  blendFields<5>(to, from, count, weights);
}

/// Writes every `Step`th mask value `Copies` times.
template <int Copies, int Step>
OV_VECTORISED void spreadMask(uint8_t* to, const uint8_t* mask, int pixels) {
  for (int i = 0; i < pixels; ++i) {
    for (int copy = 0; copy < Copies; ++copy) to[i * Copies + copy] = mask[i * Step];
  }
}

void blendMaskedRow(const OvPixelFormat& format, uint8_t* to, const uint8_t* from, int pixels, const uint8_t* mask,
                    int maskStep) {
  const int samples = samplesPerPixel(format);
  if (samples == 1 && maskStep == 1) return blendPixels(format, to, from, pixels, MaskWeights{mask});

  // With the mask spread to one value per sample, a piece at a time, one simple loop serves every layout.
  constexpr int kPiece = 512;
  constexpr std::array kSpreaders = {spreadMask<1, 2>, spreadMask<2, 1>, spreadMask<3, 1>, spreadMask<4, 1>};
  uint8_t spread[kPiece * kSpreaders.size()];
  for (int x = 0; x < pixels; x += kPiece) {
    const int count = std::min(kPiece, pixels - x);
    const int offset = x * format.bytesPerPixel;
    kSpreaders[samples - 1](spread, mask + x * maskStep, count);
    blendPixels(format, to + offset, from + offset, count, MaskWeights{spread});
  }
}

void clearFourthSamples(uint8_t* row, int pixels) {
  for (int x = 0; x < pixels; ++x) storeLE<uint16_t>(row + 8 * size_t(x) + 6, 0);
}

/// Where an overlay meets a frame in one direction. All three values are even.
struct Overlap {
  Overlap(int position, int frameSize, int sourceSize) {
    const int64_t skipped = std::max<int64_t>(-int64_t{position}, 0);
    const int64_t shared = std::min<int64_t>(frameSize - std::max(position, 0), sourceSize - skipped);
    if (shared < 1) return;
    to = std::max(position, 0) & ~1;
    from = int(skipped) & ~1;
    size = int(shared) & ~1;
  }

  int to = 0;
  int from = 0;
  int size = 0;
};

/// The part of one plane that an overlay covers.
struct Patch {
  int plane;
  Rows to;
  Rows from;
  int sourceX;
  int sourceY;
  int width;
  int height;
};

template <class Visitor>
void forEachPatch(OvFrame& frame, int x, int y, const OvFrame& src, Visitor visit) {
  OV_ASSERT(frame.four_cc() != OV_FCC_I422, "OvFrame.blend: I422 not supported");
  const Overlap across(x, frame.width(), src.width());
  const Overlap down(y, frame.height(), src.height());
  if (across.size == 0 || down.size == 0 || frame.four_cc() == OV_FCC_V210) return;

  for (int plane = 0; plane < frame.planes(); ++plane) {
    const int shift = plane > 0;
    const int sourceX = across.from >> shift;
    const int sourceY = down.from >> shift;
    visit(Patch{plane, rowsOf(frame, plane, down.to >> shift, 1, (across.to >> shift) * frame.bytes(plane)),
                rowsOf(src, plane, sourceY, 1, sourceX * src.bytes(plane)), sourceX, sourceY, across.size >> shift,
                down.size >> shift});
  }
}

bool checkSameFormat(const OvFrame& frame, const OvFrame& src) {
  if (OvUtil::equalFcc(frame.four_cc(), src.four_cc())) return true;
  ov_dbg()->error("Can not blend - FOURCC must match");
  return false;
}

bool checkMasks(const OvFrame& src, const OvFrame* mask, const OvFrame* chromaMask) {
  const bool lumaFits = !mask || mask->hasShape(OV_FCC_GRAY, src.width(), src.height());
  const bool chromaFits = !chromaMask || (chromaMask->four_cc() == OV_FCC_GRAY && chromaMask->width() >= src.width(1) &&
                                          chromaMask->height() >= src.height(1));
  if (lumaFits && chromaFits) return true;
  ov_dbg()->error("invalid blend mask, wrong dimensions or FCC");
  return false;
}

}  // namespace

int OvFrame::blend(int x, int y, const OvFrame& src, double alpha) {
  if (&src == this) return blend(x, y, OvFrame(src), alpha);
  if (!checkSameFormat(*this, src)) return OV_ERR_FAILED;

  const FixedWeight weight{uint16_t(std::clamp(truncateTo<int>(alpha * 255.0 + 0.5), 0, 255))};
  forEachPatch(*this, x, y, src, [&](const Patch& patch) {
    forEachBand(patch.height, [&](int first, int end) {
      for (int row = first; row < end; ++row) {
        blendPixels(*_format, patch.to[row], patch.from[row], patch.width, weight);
        if (four_cc() == OV_FCC_B64A) clearFourthSamples(patch.to[row], patch.width);
      }
    });
  });
  return OV_OK;
}

int OvFrame::blend(int x, int y, const OvFrame& src, const OvFrame* mask, const OvFrame* chromaMask) {
  if (&src == this) return blend(x, y, OvFrame(src), mask, chromaMask);
  if (!checkSameFormat(*this, src) || !checkMasks(src, mask, chromaMask)) return OV_ERR_FAILED;

  forEachPatch(*this, x, y, src, [&](const Patch& patch) {
    const OvFrame* planeMask = patch.plane > 0 && chromaMask ? chromaMask : mask;
    if (!planeMask) return copyRows(patch.to, patch.from, patch.width * bytes(patch.plane), patch.height);

    const int step = patch.plane > 0 && !chromaMask ? 2 : 1;
    const Rows maskRows = rowsOf(*planeMask, 0, patch.sourceY * step, step, patch.sourceX * step);
    forEachBand(patch.height, [&](int first, int end) {
      for (int row = first; row < end; ++row) {
        blendMaskedRow(*_format, patch.to[row], patch.from[row], patch.width, maskRows[row], step);
      }
    });
  });
  return OV_OK;
}
