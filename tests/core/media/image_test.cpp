/*
 * Checks how OvImage loads PNG files and saves PNG and BMP files. PNG input is built in memory
 * with libpng, written to a temporary folder and loaded, so that colour type, depth, interlacing
 * and damage are under the test's control. Failures are judged by the status, the log and what
 * stays untouched: the caller's frame on a load, the old file on a save. All but the last test run
 * with the engine started by the fixture.
 */
#include "core/media/image.h"

#include <gmock/gmock.h>
#include <png.h>
#include <zlib.h>

#include "core/base/detail/byte_order.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/log_capture.h"

namespace {

using testing::ElementsAre;
using ImageTest = EngineTest;

/// A PNG file of 3 x 3 pixels in which every row has these bytes. Its palette is a clear red and an opaque blue.
std::string pngOf(int colorType, int depth, std::vector<uint8_t> row, int interlace = PNG_INTERLACE_NONE) {
  std::string file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const auto append = [](png_structp png, png_bytep data, size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(data, data + size);
  };
  // The empty flush function is needed: given none, libpng would use its own, which treats the io
  // pointer as a FILE, and here it is a string.
  png_set_write_fn(png, &file, append, [](png_structp) {});
  png_set_IHDR(png, info, 3, 3, depth, colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    const png_color palette[] = {{200, 0, 0}, {0, 0, 100}};
    const png_byte alpha[] = {9};
    png_set_PLTE(png, info, palette, 2);
    // One alpha value covers only palette entry 0; entries without a value are opaque.
    png_set_tRNS(png, info, alpha, 1, nullptr);
  }
  // All three rows point at the same buffer, which must hold a full packed row: 12 bytes for RGBA
  // of 8 bits, a single byte for gray of 1 bit.
  png_bytep rows[] = {row.data(), row.data(), row.data()};
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

TEST_F(ImageTest, EveryKindOfPngLoadsAsBgr4OfEvenSize) {
  // The last pixel is given as B, G, R. Gray of 16 bits is stored high byte first and keeps only
  // that byte: 77, 255 is 19967, which gives 77, where scaling by 1/257 would round to 78. In the
  // row 0x20 only the third bit is set, so only the last pixel is white.
  const struct {
    std::string file;
    std::array<int, 3> lastPixel;
    int alpha;  // -1: none.
  } cases[] = {
      {pngOf(PNG_COLOR_TYPE_RGB, 8, {0, 0, 0, 0, 0, 0, 1, 2, 3}), {3, 2, 1}, -1},
      {pngOf(PNG_COLOR_TYPE_RGBA, 8, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}, PNG_INTERLACE_ADAM7), {3, 2, 1}, 4},
      {pngOf(PNG_COLOR_TYPE_GRAY, 16, {0, 0, 0, 0, 77, 255}), {77, 77, 77}, -1},
      {pngOf(PNG_COLOR_TYPE_GRAY, 1, {0x20}), {255, 255, 255}, -1},
      {pngOf(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 0, 0, 0, 5, 6}), {5, 5, 5}, 6},
      {pngOf(PNG_COLOR_TYPE_PALETTE, 8, {1, 1, 0}), {0, 0, 200}, 9},
  };
  for (const auto& c : cases) {
    const std::string path = dir.write("image.png", c.file);
    // The frame starts with noise and another height, so the load must both reshape it and blank
    // the column and row that round 3 x 3 up to 4 x 4.
    OvFrame frame = noiseFrame(OV_FCC_BGR4, 4, 6);
    OvFrame mask;
    ASSERT_EQ(OvImage::loadFrame(frame, path, &mask), OV_OK);
    ASSERT_TRUE(frame.hasShape(OV_FCC_BGR4, 4, 4));
    EXPECT_EQ(colourAt(frame, 2, 1), c.lastPixel);
    // Alpha goes to the mask alone; the fourth byte stays 0 even where the file has an alpha of 4.
    EXPECT_EQ(frame.pixelPtr(2, 1)[3], 0);
    EXPECT_THAT(colourAt(frame, 3, 1), ElementsAre(0, 0, 0));
    EXPECT_EQ(rowOf(frame, 3), std::string(16, '\0'));
    ASSERT_EQ(mask.hasShape(OV_FCC_GRAY, 4, 4), c.alpha >= 0);
    if (c.alpha >= 0) {
      EXPECT_EQ(std::pair(sampleAt(mask, 0, 2, 1), sampleAt(mask, 0, 3, 1)), std::pair(c.alpha, 0));
    }

    unsigned int width = 0, height = 0;
    // The size reported here is that of the file, not the size rounded up to even.
    EXPECT_EQ(OvImage::getPNGPixels(path, width, height), OV_OK);
    EXPECT_EQ(std::pair(width, height), std::pair(3u, 3u));
  }
}

TEST_F(ImageTest, ADamagedPngIsAnErrorAndLeavesTheFrame) {
  const std::string good = pngOf(PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3});
  std::vector<std::string> damaged;
  for (size_t i = 0; i < good.size(); ++i) damaged.push_back(good.substr(0, i));
  damaged.push_back(good);
  // The end chunk takes the last 12 bytes and the checksum of the image data the 4 before it, so
  // this flips a bit within the compressed data and the checksum no longer matches.
  damaged.back()[good.size() - 20] ^= 1;
  // A header with a valid checksum that announces far more than the file can hold.
  std::string& huge = damaged.emplace_back(good);
  // Width and height are big-endian words at offsets 16 and 20, written here as one 64-bit number.
  // The checksum at offset 29 covers the 17 bytes from 12 on: 4 of chunk type and 13 of header.
  storeBE<uint64_t>(&huge[16], 20000ULL << 32 | 20000);
  storeBE<uint32_t>(&huge[29], crc32(0, reinterpret_cast<const Bytef*>(&huge[12]), 17));

  OvFrame frame = noiseFrame(OV_FCC_BGR4, 4, 4);
  for (const std::string& file : damaged) {
    const std::string path = dir.write("image.png", file);
    unsigned int size;
    EXPECT_EQ(OvImage::loadFrame(frame, path), OV_ERR_FAILED) << file.size();
    // Asking for the size must fail too, also for files cut long after the header, so reading the
    // header alone is not enough.
    EXPECT_EQ(OvImage::getPNGPixels(path, size, size), OV_ERR_FAILED);
  }
  EXPECT_TRUE(samePixels(frame, noiseFrame(OV_FCC_BGR4, 4, 4)));

  const LogCapture log;
  const std::string missing = dir / "missing.png";
  EXPECT_EQ(OvImage::loadFrame(frame, missing), OV_ERR_FAILED);
  EXPECT_THAT(log.lines(OV_LOG_ERROR),
              ElementsAre("Can not open " + missing + " for reading", missing + " is not a png file"));
}

TEST_F(ImageTest, ASavedPngReadsBackEqual) {
  for (uint32_t fourcc : {OV_FCC_BGR3, OV_FCC_BGRA, OV_FCC_ARGB}) {
    const OvFrame frame = noiseFrame(fourcc, 22, 10, 1, 7);
    ASSERT_EQ(OvImage::saveFrame(frame, dir / "out.png"), OV_OK);
    OvFrame loaded;
    ASSERT_EQ(OvImage::loadFrame(loaded, dir / "out.png"), OV_OK);
    EXPECT_TRUE(nearPixels(loaded, frame, 0));
  }

  OvFrame loaded;
  ASSERT_EQ(OvImage::saveFrame(flatFrame(OV_FCC_I420, 8, 8, {65, 100, 212}), dir / "out.png"), OV_OK);
  OvImage::loadFrame(loaded, dir / "out.png");
  // The way through 8-bit YUV rounds, hence a tolerance of 2, where the RGB formats above must
  // match exactly.
  EXPECT_TRUE(nearPixels(loaded, flatFrame(OV_FCC_BGR4, 8, 8, {0, 0, 191}), 2));
}

TEST_F(ImageTest, ABmpHasPaddedRowsFromTheBottomUpAtAnyStride) {
  const OvFrame frame = noiseFrame(OV_FCC_BGR3, 3, 2, 1, 9);
  ASSERT_EQ(OvImage::saveFrame(frame, dir / "out.bmp", OV_IMAGE_BMP), OV_OK);

  // These 13 words follow the two letters "BM", which makes 54 bytes. Planes and bit depth are
  // 16-bit fields packed into one word. A row of 3 pixels takes 9 bytes and is padded to 12, so
  // two rows give 24.
  const uint32_t fields[] = {54 + 24, 0, 54, 40, 3, 2, 1 | 24 << 16, 0, 24, 2835, 2835, 0, 0};
  const std::string padding(3, '\0');
  EXPECT_EQ(readFile(dir / "out.bmp"), "BM" + std::string(reinterpret_cast<const char*>(fields), sizeof fields) +
                                           rowOf(frame, 1) + padding + rowOf(frame, 0) + padding);
  EXPECT_ASSERTION(OvImage::saveFrame(blankFrame(OV_FCC_BGR4, 4, 4), dir / "out.bmp", OV_IMAGE_BMP));
}

TEST_F(ImageTest, AFailedSaveIsAnErrorAndKeepsTheOldFile) {
  const LogCapture log;
  const std::string path = dir.write("out", "old");
  // The small picture fails only when the file is closed.
  for (int size : {8, 400}) {
    for (int format : {OV_IMAGE_PNG, OV_IMAGE_BMP}) {
      const FileSizeLimit limit(40);
      EXPECT_EQ(OvImage::saveFrame(noiseFrame(OV_FCC_BGR3, size, size), path, format), OV_ERR_FAILED);
    }
  }
  EXPECT_EQ(log.count("Can not write file", OV_LOG_ERROR), 4);
  EXPECT_EQ(OvImage::saveFrame(blankFrame(OV_FCC_XYZ, 8, 8), path), OV_ERR_FAILED);
  EXPECT_EQ(OvImage::saveFrame(noiseFrame(OV_FCC_BGR4, 2, 8), path), OV_ERR_FAILED);
  EXPECT_EQ(OvImage::saveFrame(noiseFrame(OV_FCC_BGR4, 8, 2), path), OV_ERR_FAILED);
  // The failed saves were allowed 40 bytes each, yet the 3 old bytes survive: a save must not
  // touch the target before the new content is complete.
  EXPECT_EQ(readFile(path), "old");

  EXPECT_EQ(OvImage::saveFrame(blankFrame(OV_FCC_BGR3, 8, 8), dir / "no/out.png"), OV_ERR_FAILED);
  EXPECT_TRUE(log.contains("[Save image] Can not open " + dir / "no/out.png" + " for writing."));
}

// This test does without the fixture because that would start the library. BGR3 can be saved as it
// is, while I420 would first need a conversion.
TEST(Image, OnlyBgr3CanBeSavedBeforeTheLibraryIsStarted) {
  const TempDir dir;
  EXPECT_EQ(OvImage::saveFrame(blankFrame(OV_FCC_BGR3, 8, 8), dir / "out.png"), OV_OK);
  EXPECT_EQ(OvImage::saveFrame(blankFrame(OV_FCC_I420, 8, 8), dir / "out.png"), OV_ERR_FAILED);
}

}  // namespace
