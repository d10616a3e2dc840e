// OvFrame::clip and the fills.

#include <algorithm>
#include <cstring>

#include "core/base/detail/byte_order.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/media/detail/rows.h"
#include "core/media/frame.h"

namespace {

/// Repeats `word` over as many whole words as `bytes` holds.
template <class Word>
void fillWords(uint8_t* to, int bytes, Word word) {
  // A tail shorter than one word keeps what it held: 4-byte words over 10 bytes are written at 0
  // and 4, and the last 2 bytes stay as the memset in fillBlackRow() left them.
  for (int at = 0; at + int(sizeof word) <= bytes; at += sizeof word) storeLE<Word>(to + at, word);
}

/// Writes `bytes` of a black row: zeros, with chroma at its middle.
void fillBlackRow(const OvFrame& frame, int plane, uint8_t* row, int bytes) {
  constexpr uint8_t kMiddle8 = 0x80;
  constexpr uint16_t kMiddle16 = 0x8000;
  const OvPixelFormat& format = frame.format();
  std::memset(row, plane > 0 && format.sampleBytes == 1 ? kMiddle8 : 0, bytes);
  if (plane > 0 && format.sampleBytes == 2) fillWords(row, bytes, kMiddle16);
  if (frame.isPlanar()) return;

  // One word is a pair of pixels, or half a v210 group.
  const int pixelBytes = frame.rowBytes();
  // The constants are stored low byte first, so 0x8000'8000 becomes 00 80 00 80, with chroma in
  // the odd bytes, and the UYVY value puts it in the even ones. For v210, 0x20000200 holds 512, 0,
  // 512 in its three 10-bit fields and 0x00080000 holds 0, 512, 0. Formats without a case keep the
  // zeros.
  switch (format.fourcc) {
    case OV_FCC_YUYV:
    case OV_FCC_YUY2:
      return fillWords<uint32_t>(row, pixelBytes, 0x8000'8000);
    case OV_FCC_UYVY:
      return fillWords<uint32_t>(row, pixelBytes, 0x0080'0080);
    case OV_FCC_Y216:
      return fillWords<uint64_t>(row, pixelBytes, 0x8000'0000'8000'0000);
    case OV_FCC_V210:
      return fillWords<uint64_t>(row, pixelBytes, 0x00080000'20000200);
  }
}

}  // namespace

int OvFrame::clip(const OvFrame& src, int srcX, int srcY, int dstX, int dstY, int width, int height) {
  if (&src == this) return clip(OvFrame(src), srcX, srcY, dstX, dstY, width, height);
  OV_ASSERT(src.four_cc() == four_cc());
  OV_ASSERT(four_cc() != OV_FCC_V210, "Clip not supported for v210 colorspace");
  OV_ASSERT(std::min({srcX, srcY, dstX, dstY, width, height}) >= 0);

  // The rectangle holds whole chroma samples.
  const OvPixelFormat& f = format();
  // The shift doubles as the mask: with 1, an x of 5 becomes 4 and a width of 1 becomes 0; with 0
  // nothing changes. Position and size are rounded separately, before the bounds are checked.
  for (int* value : {&srcX, &dstX, &width}) *value &= ~f.chromaShiftX;
  for (int* value : {&srcY, &dstY, &height}) *value &= ~f.chromaShiftY;
  // Subtracting from the frame size cannot overflow, as the values are known not to be negative;
  // `srcX + width` could.
  OV_ASSERT(width <= src.width() - srcX && height <= src.height() - srcY);
  OV_ASSERT(width <= this->width() - dstX && height <= this->height() - dstY);

  for (int i = 0; i < planes(); ++i) {
    // The number of rows above `dstY`, and of bytes left of `dstX`, is also the place in the plane
    // where the copy starts.
    copyRows(rowsOf(*this, i, f.planeRows(i, dstY), 1, f.rowBytes(i, dstX)),
             rowsOf(src, i, f.planeRows(i, srcY), 1, f.rowBytes(i, srcX)), int(f.rowBytes(i, width)),
             f.planeRows(i, height));
  }

  framerate = src.framerate;
  // Rows that change parity swap the fields. Without a chroma shift, 3 ^ 4 = 7 is odd and reverses
  // the dominance; with a shift of 1, rows 2 and 4 give 6 >> 1 = 3, which does too.
  if ((srcY ^ dstY) >> f.chromaShiftY & 1) framerate.reverseDominance();
  return OV_OK;
}

void OvFrame::setRGB(unsigned char r, unsigned char g, unsigned char b) {
  if (!isRGB() || _format->sampleBytes != 1) return;
  const auto [blue, green, red] = _format->components;
  const int pixelBytes = bytes();
  for (int y = 0; y < height(); ++y) {
    // The end excludes the stride's padding. In a pixel of 4 bytes, the one outside the three
    // components is kept.
    for (uint8_t *pixel = row(y), *end = pixel + rowBytes(); pixel != end; pixel += pixelBytes) {
      pixel[blue.offset] = b;
      pixel[green.offset] = g;
      pixel[red.offset] = r;
    }
  }
}

void OvFrame::setBlack() { setBlackRows(height()); }

void OvFrame::setBlackRows(int rows) {
  const int shift = format().chromaShiftY;
  rows = std::clamp(rows, 0, height());
  for (int i = 0; i < planes(); ++i) {
    // Rounds up, so a chroma row that is only partly covered is cleared as well: 5 rows with a
    // shift of 1 give 3. The sum is 64 bits wide so that it cannot overflow.
    const int count = i == 0 ? rows : int((int64_t{rows} + shift) >> shift);
    for (int y = 0; y < count; ++y) {
      // The last row may be the half that ends a chroma plane of odd height.
      fillBlackRow(*this, i, row(y, i), std::min(stride(i), plane_bytes(i) - y * stride(i)));
    }
  }
}
