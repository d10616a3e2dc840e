// The operations of OvFrame on the two fields of a picture.

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/base/dbg_log.h"
#include "core/base/detail/bands.h"
#include "core/base/detail/byte_order.h"
#include "core/base/status.h"
#include "core/media/detail/rows.h"
#include "core/media/detail/vectorised.h"
#include "core/media/frame.h"

namespace {

/// Gives `frame` the format, width and metadata of `src`, at that height.
int takeAfter(OvFrame& frame, const OvFrame& src, int height) {
  const int status = frame.reshape(src.four_cc(), src.width(), height);
  frame.copyMeta(src);
  return status;
}

/// The height of one field, in whole chroma rows.
int fieldHeight(const OvFrame& frame) { return frame.is420() ? frame.height(1) & ~1 : frame.height(1); }

int sharedBytes(const OvFrame& a, const OvFrame& b, int plane) { return std::min(a.stride(plane), b.stride(plane)); }

/// Fills a row at the top or bottom edge from the nearest row of its field, if the plane has one.
void repeatFieldRow(OvFrame& frame, int plane, bool top) {
  const int rows = frame.planeRows(plane);
  if (rows < 3) return;
  std::memcpy(frame.row(top ? 0 : rows - 1, plane), frame.row(top ? 2 : rows - 3, plane), frame.stride(plane));
}

bool checkSameShape(const OvFrame& first, const OvFrame& second) {
  if (first.four_cc() == second.four_cc() && first.width() == second.width() && first.height() == second.height()) {
    return true;
  }
  ov_dbg()->error("top and bottom fields different");
  return false;
}

/// Rounds up within whole blocks of 16 bytes and down in the rest of the row.
template <class Sample>
OV_VECTORISED void averageSamples(uint8_t* to, const uint8_t* a, const uint8_t* b, int bytes) {
  constexpr int kBlockBytes = 16;
  const size_t inBlocks = bytes / kBlockBytes * kBlockBytes / sizeof(Sample);
  const auto average = [=](size_t i, int rounding) {
    const size_t at = i * sizeof(Sample);
    storeLE<Sample>(to + at, (loadLE<Sample>(a + at) + loadLE<Sample>(b + at) + rounding) >> 1);
  };
  for (size_t i = 0; i < inBlocks; ++i) average(i, 1);
  for (size_t i = inBlocks; i < bytes / sizeof(Sample); ++i) average(i, 0);
}

/// Averages all the bit fields of a word at once, rounding down. `LowBits` has the lowest bit of each field set:
/// those are dropped before halving, so that none slips into the field below.
template <class Word, Word LowBits>
OV_VECTORISED void averageFields(uint8_t* to, const uint8_t* a, const uint8_t* b, int bytes) {
  for (size_t i = 0; i < bytes / sizeof(Word); ++i) {
    const size_t at = i * sizeof(Word);
    const Word x = loadLE<Word>(a + at);
    const Word y = loadLE<Word>(b + at);
    storeLE<Word>(to + at, (x & y) + (Word((x ^ y) & ~LowBits) >> 1));
  }
}

using RowAverager = void (*)(uint8_t* to, const uint8_t* a, const uint8_t* b, int bytes);

RowAverager rowAverager(const OvPixelFormat& format) {
  if (format.sampleBytes == 1) return averageSamples<uint8_t>;
  if (format.sampleBytes == 2) return averageSamples<uint16_t>;
  if (format.fourcc == OV_FCC_R565) return averageFields<uint16_t, 1 | 1 << 5 | 1 << 11>;
  if (format.fourcc == OV_FCC_R555) return averageFields<uint16_t, 1 | 1 << 5 | 1 << 10 | 1 << 15>;
  return averageFields<uint32_t, 1 | 1 << 10 | 1 << 20 | 1 << 30>;
}

}  // namespace

int OvFrame::copyShifted(const OvFrame& src) {
  if (const int status = takeAfter(*this, src, src.height()); status != OV_OK) return status;
  for (int i = 0; i < planes(); ++i) {
    const int rows = planeRows(i);
    if (rows == 0) continue;
    const int bytes = sharedBytes(*this, src, i);
    copyRows(rowsOf(*this, i), rowsOf(src, i, 1), bytes, rows - 1);
    // A plane too low to repeat a row keeps the last one of the source.
    copyRows(rowsOf(*this, i, rows - 1), rowsOf(src, i, rows - 1), bytes, 1);
    repeatFieldRow(*this, i, false);
  }
  framerate.reverseDominance();
  return OV_OK;
}

int OvFrame::changeDominance(bool up) {
  for (int i = 0; i < planes(); ++i) {
    if (planeRows(i) == 0) continue;
    copyRows(rowsOf(*this, i, up ? 0 : 1), rowsOf(*this, i, up ? 1 : 0), stride(i), planeRows(i) - 1);
    repeatFieldRow(*this, i, !up);
  }
  framerate.reverseDominance();
  return OV_OK;
}

int OvFrame::copySwitched(const OvFrame& src) {
  if (&src == this) return copySwitched(OvFrame(src));
  if (const int status = takeAfter(*this, src, src.height()); status != OV_OK) return status;
  for (int i = 0; i < planes(); ++i) {
    const int rows = planeRows(i);
    const int bytes = sharedBytes(*this, src, i);
    for (int y = 0; y < rows; ++y) std::memmove(row(y, i), src.row(std::min(y ^ 1, rows - 1), i), bytes);
  }
  framerate.reverseDominance();
  return OV_OK;
}

int OvFrame::interlace(const OvFrame& first, const OvFrame& second) {
  if (&first == this || &second == this) return interlace(OvFrame(first), OvFrame(second));
  if (!checkSameShape(first, second)) return OV_ERR_FAILED;
  if (first.height() > std::numeric_limits<int>::max() / 2) return OV_ERR_NO_MEMORY;
  if (const int status = takeAfter(*this, first, 2 * first.height()); status != OV_OK) return status;
  // Fields of one row have no chroma to give.
  if (is420() && first.height() == 1) setBlack();

  for (int i = 0; i < planes(); ++i) {
    const int bytes = std::min(sharedBytes(first, second, i), stride(i));
    for (int y = 0; y < planeRows(i) / 2 * 2; ++y) {
      std::memmove(row(y, i), (y & 1 ? second : first).row(y / 2, i), bytes);
    }
    if (planeRows(i) & 1) repeatFieldRow(*this, i, false);
  }
  framerate.setInterlaced(OV_BOTTOM_FIELD_FIRST);
  return OV_OK;
}

int OvFrame::combineFields(const OvFrame& first, const OvFrame& second) {
  if (!checkSameShape(first, second)) return OV_ERR_FAILED;
  if (const int status = takeAfter(*this, first, first.height()); status != OV_OK) return status;
  for (int i = 0; i < planes(); ++i) {
    const int bytes = std::min(sharedBytes(first, second, i), stride(i));
    for (int y = 0; y < planeRows(i); ++y) std::memmove(row(y, i), (y & 1 ? second : first).row(y, i), bytes);
  }
  framerate.setInterlaced(OV_PROGRESSIVE);
  return OV_OK;
}

int OvFrame::copyDeinterlaced(const OvFrame& src, bool firstField) {
  if (&src == this) return copyDeinterlaced(OvFrame(src), firstField);
  if (const int status = takeAfter(*this, src, fieldHeight(src)); status != OV_OK) return status;
  for (int i = 0; i < planes() && height() > 0; ++i) {
    copyRows(rowsOf(*this, i), rowsOf(src, i, firstField ? 0 : 1, 2), sharedBytes(*this, src, i), planeRows(i));
  }
  framerate.setInterlaced(OV_PROGRESSIVE);
  return OV_OK;
}

int OvFrame::copyBob(const OvFrame& src) {
  if (&src == this) return copyBob(OvFrame(src));
  if (const int status = takeAfter(*this, src, fieldHeight(src)); status != OV_OK) return status;
  const RowAverager average = rowAverager(format());
  for (int i = 0; i < planes(); ++i) {
    const int bytes = sharedBytes(*this, src, i);
    forEachBand(planeRows(i), [&](int first, int end) {
      for (int y = first; y < end; ++y) average(row(y, i), src.row(2 * y, i), src.row(2 * y + 1, i), bytes);
    });
  }
  framerate.setInterlaced(OV_PROGRESSIVE);
  return OV_OK;
}
