/*
 * Squeezes full-range luma into the studio range: the constructor works out the curve once as
 * lookup tables, and `correct` replaces each 16-bit luma sample by its entry.
 */
#include "core/transcode/y_swing_correct.h"

#include <span>

#include "core/base/detail/byte_order.h"
#include "core/base/fourcc.h"
#include "core/base/status.h"
#include "core/media/frame.h"

namespace {

// The studio range of 8-bit luma.
constexpr int kBlack = 16;
constexpr int kWhite = 235;

template <class Sample>
void fillTable(std::span<Sample> table) {
  const double scale = table.size() / 256;
  for (size_t i = 0; i < table.size(); ++i) {
    // Adding 0.5 rounds to the nearest value. In the 8-bit table 0 becomes 16 and 255 becomes 235;
    // in the 16-bit one `scale` is 256, so the ends are 4096 and 60160.
    table[i] = static_cast<Sample>(i * (kWhite - kBlack) * scale / (table.size() - 1) + kBlack * scale + 0.5);
  }
}

}  // namespace

YSwingCorrect::YSwingCorrect() : _table16(UINT16_MAX + 1) {
  fillTable<uint8_t>(_table8);
  fillTable<uint16_t>(_table16);
}

int YSwingCorrect::correct(OvFrame& frame) const {
  if (frame.four_cc() != OV_FCC_Y216) return OV_OK;
  const int width = frame.width();
  const int pixelBytes = frame.bytes();
  for (int y = 0; y < frame.height(); ++y) {
    unsigned char* luma = frame.row(y);
    // Stepping by whole pixels leaves the chroma between the luma samples untouched.
    for (int x = 0; x < width; ++x, luma += pixelBytes) storeLE<uint16_t>(luma, _table16[loadLE<uint16_t>(luma)]);
  }
  return OV_OK;
}
