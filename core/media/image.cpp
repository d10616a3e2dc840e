/*
 * Turns PNG files into frames and reports their size. Both entry points check the signature first,
 * because the decoder goes on from the byte after it, and then take a fully decoded image whose
 * colour bytes are already in blue, green, red order. Loading gives the frame, and the mask if one
 * applies, its size before any pixel is copied.
 */
#include "core/media/image.h"

#include <cstring>

#include "core/base/detail/input_file.h"
#include "core/base/exception.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/media/detail/image_formats.h"
#include "core/media/frame.h"

namespace {

/// Gives the frame the size of the image, rounded up to even; black if that makes it new.
bool fitTo(OvFrame& frame, unsigned int fourcc, const DecodedImage& image) {
  // Adding 1 and clearing the lowest bit turns 5 into 6 and leaves 6 as it is.
  const int width = (image.width + 1) & ~1;
  const int height = (image.height + 1) & ~1;
  if (frame.hasShape(fourcc, width, height)) return true;
  if (frame.init(fourcc, width, height) != OV_OK) return false;
  frame.setBlack();
  return true;
}

}  // namespace

int OvImage::loadFrame(OvFrame& frame, const Any& fileName, OvFrame* mask, unsigned int) {
  InputFile file(fileName);
  if (!file.isOpen()) ov_log()->error("Can not open %s for reading", fileName.utf8().c_str());
  if (!file.isOpen() || !readPngSignature(file)) {
    ov_log()->error("%s is not a png file", fileName.utf8().c_str());
    return OV_ERR_FAILED;
  }

  std::optional<DecodedImage> image = readPng(file);
  if (!image) return OV_ERR_FAILED;
  OV_ASSERT(mask != &frame);
  // With three channels, `from[3]` below would belong to the next pixel. Dropping the mask here
  // also keeps it from being resized.
  if (image->channels < 4) mask = nullptr;
  if (!fitTo(frame, OV_FCC_BGR4, *image) || (mask && !fitTo(*mask, OV_FCC_GRAY, *image))) return OV_ERR_FAILED;

  for (int y = 0; y < image->height; ++y) {
    const uint8_t* from = image->row(y);
    uint8_t* to = frame.row(y);
    for (int x = 0; x < image->width; ++x, from += image->channels, to += 4) {
      std::memcpy(to, from, 3);
      to[3] = 0;
      if (mask) mask->row(y)[x] = from[3];
    }
  }
  return OV_OK;
}

int OvImage::getPNGPixels(const Any& fileName, unsigned int& width, unsigned int& height) {
  InputFile file(fileName);
  if (!file.isOpen() || !readPngSignature(file)) return OV_ERR_FAILED;
  const std::optional<DecodedImage> image = readPng(file);
  if (!image) return OV_ERR_FAILED;
  width = image->width;
  height = image->height;
  return OV_OK;
}
