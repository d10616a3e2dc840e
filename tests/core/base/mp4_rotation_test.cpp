/*
 * Builds small MP4 files byte by byte and checks the rotation that is read back from them. The
 * helpers nest: box puts a size and a type before a payload, mvhd and trak wrap a matrix in
 * headers, and rotationOf writes the bytes to a file and asks for its angle. Two tables then vary
 * the matrices, box sizes and nesting, and the last test puts a movie far into a large file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "core/base/detail/byte_order.h"
#include "core/base/status.h"
#include "core/base/util.h"
#include "core/value/any.h"
#include "tests/support/files.h"

namespace {

constexpr int32_t kOne = 0x10000;

template <class Integer>
std::string bigEndian(Integer value) {
  std::string bytes(sizeof value, '\0');
  storeBE<Integer>(bytes.data(), value);
  return bytes;
}

// The bytes are not zero, so a reader that takes a field from a wrong offset meets 0x55 and not a
// zero that might pass for a valid value.
std::string filler(size_t size) { return std::string(size, '\x55'); }
std::string start(uint32_t size, const char* type) { return bigEndian(size) + type; }
// A 32-bit size of 1 says that the real size follows the type in 64 bits. That size includes the
// 16 header bytes, so 4 bytes of payload need longStart(20, type).
std::string longStart(int64_t size, const char* type) { return start(1, type) + bigEndian(size); }
std::string box(const char* type, const std::string& payload) { return start(payload.size() + 8, type) + payload; }

std::string matrix(int32_t a, int32_t c) {
  std::string bytes;
  for (int32_t value : {a, -c, 0, c, a, 0, 0, 0, 0x40000000}) bytes += bigEndian(value);
  return bytes;
}

std::string mvhd(int32_t a = kOne, int32_t c = 0, char version = 0) {
  return box("mvhd", version + filler(3 + (version ? 28 : 16) + 4 + 2 + 10) + matrix(a, c) + filler(24 + 4));
}

// Version 1 has 12 more bytes before the matrix: the tkhd payload is 84 bytes in version 0 and 96
// in version 1.
std::string trak(int32_t a, int32_t c, char version = 0) {
  const std::string tkhd = version + filler(3 + (version ? 32 : 20) + 8 + 6 + 2) + matrix(a, c) + filler(8);
  return box("trak", box("tkhd", tkhd) + box("mdia", filler(5)));
}

std::string nestedIn(int containers, std::string boxes) {
  for (int i = 0; i < containers; ++i) boxes = box("moov", boxes);
  return boxes;
}

int rotationOf(const std::string& content) { return OvUtil::getMp4Rotation(TempDir().write("a.mp4", content)); }

TEST(Mp4Rotation, TheAngleOfAMatrixDoesNotDependOnItsScale) {
  // The angle follows from -c and a, so 0 and -kOne give 90. The square of 46341 no longer fits a
  // signed 32-bit integer, a c of 1 beside kOne rounds to 0 degrees, and an all-zero matrix counts
  // as not rotated.
  const struct {
    int32_t a, c;
    int degrees;
  } cases[] = {{kOne, 0, 0},       {0, -kOne, 90},   {-kOne, 0, 180},       {0, kOne, 270}, {0, -kOne / 2, 90},
               {0, 2 * kOne, 270}, {2 * kOne, 0, 0}, {-46341, -46341, 135}, {kOne, 1, 0},   {0, 0, 0}};
  for (const auto& [a, c, degrees] : cases) {
    for (char version : {0, 1}) {
      EXPECT_EQ(rotationOf(box("moov", mvhd(a, c, version))), degrees) << a << ' ' << c;
      EXPECT_EQ(rotationOf(box("moov", mvhd() + trak(a, c, version))), degrees) << a << ' ' << c;
    }
  }
}

TEST(Mp4Rotation, WalksSoundBoxesAndRefusesFalseSizes) {
  const std::string headers = mvhd() + trak(0, -kOne) + trak(kOne, 0);
  const std::string moov = box("moov", headers);
  // The angles of movie and tracks add up without a wrap at 360, and a second movie adds nothing:
  // moov gives 0 + 90 + 0. Boxes behind the movie are still walked, so a false size there fails
  // the file, though media data may be cut short.
  const struct {
    const char* what;
    std::string content;
    int result;
  } cases[] = {
      {"a plain sum", box("moov", trak(-kOne, 0) + box("trak", "") + mvhd(-kOne, 0)), 360},
      {"two movies", moov + box("moov", mvhd(-kOne, 0)), 90},
      {"64-bit sizes", longStart(20, "mdat") + filler(4) + longStart(16 + headers.size(), "moov") + headers, 90},
      {"a box to the end", box("ftyp", "isom") + start(0, "moov") + headers, 90},
      {"cut media data", moov + start(1000, "mdat") + filler(4), 90},
      {"32 levels", moov + nestedIn(32, ""), 90},
      {"33 levels", moov + nestedIn(33, ""), OV_ERR_SYNTAX},
      {"empty", "", OV_ERR_SYNTAX},
      {"text", "this is no movie at all", OV_ERR_SYNTAX},
      {"no movie header", box("moov", trak(0, -kOne)) + moov, OV_ERR_SYNTAX},
      {"type 0", moov + bigEndian(8) + bigEndian(0), OV_ERR_SYNTAX},
      {"size below the header", start(4, "free") + moov, OV_ERR_SYNTAX},
      {"64-bit size 0", moov + longStart(0, "mdat"), OV_ERR_SYNTAX},
      {"negative size", moov + longStart(-8, "mdat"), OV_ERR_SYNTAX},
      {"overflowing end", moov + longStart(INT64_MAX, "mdat"), OV_ERR_SYNTAX},
      {"cut box header", moov + start(1, "mdat") + filler(3), OV_ERR_SYNTAX},
      {"cut file", moov.substr(0, 100), OV_ERR_SYNTAX},
      {"short track header", box("moov", box("trak", box("tkhd", filler(83))) + mvhd()), OV_ERR_SYNTAX},
      {"track beyond its movie", box("moov", mvhd() + start(16, "trak")) + box("free", ""), OV_ERR_SYNTAX},
  };
  for (const auto& [what, content, result] : cases) EXPECT_EQ(rotationOf(content), result) << what;
  EXPECT_EQ(OvUtil::getMp4Rotation(TempDir() / "missing.mp4"), OV_ERR_FILE_READ);
}

TEST(Mp4Rotation, FindsTheMovieBehindThreeGigabytes) {
  constexpr uint32_t kSize = 3000000000;
  const TempDir dir;
  std::ofstream file(dir / "sparse.mp4", std::ios::binary);
  file << start(kSize, "mdat");
  // Seeking past the end leaves a hole, so the file need not take up its full length on file
  // systems with sparse files. The offset exceeds a signed 32-bit integer. The flush is needed
  // because the stream is still open when the file is read.
  file.seekp(kSize) << box("moov", mvhd(0, kOne)) << std::flush;
  EXPECT_EQ(OvUtil::getMp4Rotation(dir / "sparse.mp4"), 270);
}

}  // namespace
