/*
 * Writes a BGR3 frame as a 24-bit BMP: a header, then the rows from the bottom up, each padded to
 * a multiple of four bytes. The header's sizes are computed before anything is written, so the
 * file is written straight through.
 */
#include "core/base/detail/output_file.h"
#include "core/base/exception.h"
#include "core/media/detail/image_formats.h"
#include "core/media/frame.h"

namespace {

constexpr uint32_t kHeaderBytes = 54;
constexpr int32_t kPixelsPerMetre = 2835;  // 72 to the inch.

/// The file header and the information header.
struct [[gnu::packed]] BmpHeader {
  char signature[2] = {'B', 'M'};
  uint32_t fileBytes;
  uint32_t reserved = 0;
  uint32_t pixelsOffset = kHeaderBytes;
  uint32_t infoBytes = 40;
  int32_t width;
  int32_t height;  // Positive: the last row comes first.
  uint16_t planes = 1;
  uint16_t bitsPerPixel = 24;
  uint32_t compression = 0;
  uint32_t pixelBytes;
  int32_t horizontalResolution = kPixelsPerMetre;
  int32_t verticalResolution = kPixelsPerMetre;
  uint32_t coloursUsed = 0;
  uint32_t coloursImportant = 0;
};
// Without the packing, two bytes would follow `signature` to align `fileBytes`, and each later
// field would be misplaced in the file.
static_assert(sizeof(BmpHeader) == kHeaderBytes);

}  // namespace

bool writeBmp(OutputFile& file, const OvFrame& frame) {
  OV_ASSERT(frame.four_cc() == OV_FCC_BGR3);
  // The default stride of BGR3 is the padded row of a BMP file.
  const uint32_t fileRowBytes = uint32_t(frame.format().defaultStride(frame.width()));
  const uint32_t pixelBytes = fileRowBytes * frame.height();
  // At 5 x 2 pixels a row is 15 bytes padded to 16, so there are 32 pixel bytes and 86 in the
  // file.
  const BmpHeader header = {.fileBytes = kHeaderBytes + pixelBytes,
                            .width = frame.width(),
                            .height = frame.height(),
                            .pixelBytes = pixelBytes};
  file.write(&header, sizeof header);

  constexpr uint8_t kPadding[3] = {};
  for (int y = frame.height() - 1; y >= 0 && file.ok(); --y) {
    file.write(frame.row(y), frame.rowBytes());
    // The difference is 0 to 3 bytes, which is as much as `kPadding` holds.
    file.write(kPadding, fileRowBytes - frame.rowBytes());
  }
  return file.ok();
}
