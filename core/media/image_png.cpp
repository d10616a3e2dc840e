/*
 * Decodes PNG files to 8-bit rows of blue, green, red and perhaps alpha, and encodes BGR3 frames,
 * with libpng reading and writing through the file objects. Since libpng leaves a failed call by a
 * long jump, its calls that can fail run in groups inside `succeeds`, while whatever has a
 * destructor lives in the function around them. Reading takes three groups, for header, layout and
 * pixels; the size is checked after the first and the buffer allocated after the second.
 */
#include <png.h>

#include <new>

#include "core/base/detail/input_file.h"
#include "core/base/detail/output_file.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/exception.h"
#include "core/media/detail/image_formats.h"
#include "core/media/frame.h"

namespace {

constexpr int kSignatureBytes = 8;

/// Runs `calls`, and returns false when libpng reports an error. It does so by jumping here, over `calls`, which must
/// therefore hold no object with a destructor.
template <class Calls>
[[gnu::noinline]] bool succeeds(png_structp png, const Calls& calls) {
  // `setjmp` gives 0 at first and 1 when `onError` jumps back. Being kept out of line, this
  // function has no locals that change in between, which the jump could leave indeterminate.
  if (setjmp(png_jmpbuf(png))) return false;
  calls();
  return true;
}

// The handlers of libpng itself would print to the host's standard error stream.

[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep data, size_t size) {
  // `png_error` does not return: it ends in `onError`, so a short read makes the surrounding
  // `succeeds` false.
  if (!static_cast<InputFile*>(png_get_io_ptr(png))->read(data, size)) png_error(png, "read failed");
}

void writeBytes(png_structp png, png_bytep data, size_t size) {
  if (!static_cast<OutputFile*>(png_get_io_ptr(png))->write(data, size)) png_error(png, "write failed");
}

// It must exist although it does nothing: given a null flush function, libpng uses its own, which
// takes the I/O pointer for a `FILE*`.
void flushOnClose(png_structp) {}

/// Whether a file of that length can hold the image that its header announces, and a frame can too.
bool isPlausible(png_structp png, png_infop info, int64_t fileSize) {
  constexpr int kBestDeflateRatio = 1032;
  const int width = int(png_get_image_width(png, info));
  const int height = int(png_get_image_height(png, info));
  const int64_t rawBytes = int64_t(png_get_rowbytes(png, info)) * height;
  // A 20000 x 20000 RGB image has 1,200,000,000 raw bytes, so a file shorter than 1,162,790 bytes
  // is refused before any pixel memory is allocated.
  return rawBytes / kBestDeflateRatio <= fileSize && ovFrameLayout(*ovFindPixelFormat(OV_FCC_BGR4), width, height);
}

}  // namespace

bool readPngSignature(InputFile& file) {
  png_byte signature[kSignatureBytes];
  return file.read(signature, kSignatureBytes) && png_sig_cmp(signature, 0, kSignatureBytes) == 0;
}

std::optional<DecodedImage> readPng(InputFile& file) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  png_infop info = png_create_info_struct(png);
  const ScopeExit release([&] { png_destroy_read_struct(&png, &info, nullptr); });
  // `png_create_info_struct` gives null for a null `png`, so this one test covers both
  // allocations.
  if (!info) return std::nullopt;

  const auto readHeader = [&] {
    png_set_read_fn(png, &file, readBytes);
    // The caller has already consumed the signature; without this call libpng would look for it in
    // the first chunk.
    png_set_sig_bytes(png, kSignatureBytes);
    png_read_info(png, info);
  };
  if (!succeeds(png, readHeader) || !isPlausible(png, info, file.size())) return std::nullopt;

  int passes = 0;
  const auto chooseLayout = [&] {
    png_set_strip_16(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    passes = png_set_interlace_handling(png);
    // Makes the sizes queried below those of the converted rows. A 1-bit grey row of 10 pixels,
    // for instance, grows from 2 bytes to 30.
    png_read_update_info(png, info);
  };
  if (!succeeds(png, chooseLayout)) return std::nullopt;

  DecodedImage image = {
      int(png_get_image_width(png, info)), int(png_get_image_height(png, info)), png_get_channels(png, info), {}};
  OV_ASSERT(image.channels >= 3 && png_get_rowbytes(png, info) == size_t(image.width) * image.channels);
  try {
    image.pixels.resize(png_get_rowbytes(png, info) * image.height);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }

  const auto readPixels = [&] {
    // An interlaced image takes 7 passes, others 1. Each pass adds its pixels to what the earlier
    // ones left, so it must get the same rows again.
    for (int pass = 0; pass < passes; ++pass) {
      for (int y = 0; y < image.height; ++y) png_read_row(png, image.row(y), nullptr);
    }
    // Reads on to the end of the image data stream, so a file cut off after its last row fails
    // too.
    png_read_end(png, info);
  };
  if (!succeeds(png, readPixels)) return std::nullopt;
  return image;
}

bool writePng(OutputFile& file, const OvFrame& frame) {
  OV_ASSERT(frame.four_cc() == OV_FCC_BGR3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  png_infop info = png_create_info_struct(png);
  const ScopeExit release([&] { png_destroy_write_struct(&png, &info); });

  return info && succeeds(png, [&] {
           png_set_write_fn(png, &file, writeBytes, flushOnClose);
           png_set_IHDR(png, info, frame.width(), frame.height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
           png_write_info(png, info);
           // The frame's pixels start with blue, while PNG stores red first.
           png_set_bgr(png);
           for (int y = 0; y < frame.height(); ++y) png_write_row(png, frame.row(y));
           png_write_end(png, info);
         });
}
