// Walks the boxes of an ISO base media file as far as the matrices of its movie and track headers.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "core/base/dbg_log.h"
#include "core/base/detail/byte_order.h"
#include "core/base/detail/input_file.h"
#include "core/base/fourcc.h"
#include "core/base/status.h"
#include "core/base/util.h"

namespace {

constexpr uint32_t kMovie = ovFourCC("moov");
constexpr uint32_t kTrack = ovFourCC("trak");

// Values of the 32-bit size that are no sizes.
constexpr uint32_t kSizeToEndOfFile = 0;
constexpr uint32_t kSizeFollows = 1;

constexpr int kMaxNesting = 32;

/// The payload of a movie or track header in version 0.
struct HeaderLayout {
  uint32_t type;
  int matrixOffset;
  int size;
};

constexpr HeaderLayout kMovieHeader = {ovFourCC("mvhd"), 36, 100};
constexpr HeaderLayout kTrackHeader = {ovFourCC("tkhd"), 40, 84};
// Version 1 widens three times before the matrix from 32 to 64 bits.
constexpr int kVersion1Growth = 12;

struct Box {
  uint32_t type;
  int64_t payload;
  int64_t end;
};

/// What the direct children of a container say. Of several boxes of one type the first counts, except for tracks.
struct Rotations {
  std::optional<int> movieHeader;
  std::optional<int> trackHeader;
  int64_t tracks = 0;
  bool hasMovie = false;
  std::optional<int64_t> movie;
};

/// From 0 to 359, whatever the scale. The matrix is stored as a, b, u, c, ...
int matrixDegrees(const uint8_t* matrix) {
  const double a = loadBE<int32_t>(matrix);
  const double c = loadBE<int32_t>(matrix + 3 * sizeof(int32_t));
  return static_cast<int>(std::lround(std::atan2(-c, a) * 180.0 / std::numbers::pi) + 360) % 360;
}

std::optional<Box> readBox(InputFile& file, int64_t start) {
  uint8_t bytes[8];
  if (!file.readAt(start, bytes, sizeof bytes)) return std::nullopt;
  const uint32_t shortSize = loadBE<uint32_t>(bytes);
  const uint32_t type = loadLE<uint32_t>(bytes + 4);
  int64_t size = shortSize == kSizeToEndOfFile ? file.size() - start : shortSize;
  if (shortSize == kSizeFollows) {
    if (!file.read(bytes, sizeof bytes)) return std::nullopt;
    size = loadBE<int64_t>(bytes);
  }
  const int64_t payload = file.position();
  if (type == 0 || size < payload - start || size > std::numeric_limits<int64_t>::max() - start) return std::nullopt;
  return Box{type, payload, start + size};
}

/// False when the header is cut short. `degrees` keeps a value that it already has.
bool readHeader(InputFile& file, const Box& box, const HeaderLayout& layout, std::optional<int>& degrees) {
  std::array<uint8_t, kMovieHeader.size + kVersion1Growth> bytes;
  if (!file.readAt(box.payload, bytes.data(), 1)) return false;
  const int growth = bytes[0] == 1 ? kVersion1Growth : 0;
  const int size = layout.size + growth;
  if (box.end - box.payload < size || !file.readAt(box.payload, bytes.data(), size)) return false;
  if (!degrees) degrees = matrixDegrees(bytes.data() + layout.matrixOffset + growth);
  return true;
}

bool readChildren(InputFile& file, const Box& parent, int nesting, Rotations& found);

bool readContainer(InputFile& file, const Box& box, int nesting, Rotations& found) {
  Rotations inner;
  if (nesting > kMaxNesting || !readChildren(file, box, nesting, inner)) return false;
  if (box.type == kTrack) {
    found.tracks += inner.trackHeader.value_or(0);
  } else if (!found.hasMovie) {
    found.hasMovie = true;
    if (inner.movieHeader) found.movie = *inner.movieHeader + inner.tracks;
  }
  return true;
}

bool readChildren(InputFile& file, const Box& parent, int nesting, Rotations& found) {
  for (int64_t next = parent.payload; next < parent.end;) {
    const std::optional<Box> box = readBox(file, next);
    if (!box) return false;
    if (box->type == kMovieHeader.type && !readHeader(file, *box, kMovieHeader, found.movieHeader)) return false;
    if (box->type == kTrackHeader.type && !readHeader(file, *box, kTrackHeader, found.trackHeader)) return false;
    if (box->type == kMovie || box->type == kTrack) {
      // What a container takes in beyond its parent's end would be read again at every level, in exponential time.
      if (nesting > 0 && box->end > parent.end) return false;
      if (!readContainer(file, *box, nesting + 1, found)) return false;
    }
    next = box->end;
  }
  return true;
}

}  // namespace

int OvUtil::getMp4Rotation(const Any& path) {
  if (const std::string why = whyNotSeekable(path); !why.empty()) {
    ov_dbg()->error("[OvUtil] Cannot read the rotation of %s: %s", path.utf8().c_str(), why.c_str());
    return OV_ERR_FILE_READ;
  }
  InputFile file(path);
  if (!file.isOpen()) return OV_ERR_FILE_READ;
  Rotations found;
  const bool intact = readChildren(file, Box{0, 0, file.size()}, 0, found);
  if (file.failed()) return OV_ERR_FILE_READ;
  if (!intact || !found.movie || *found.movie > std::numeric_limits<int>::max()) return OV_ERR_SYNTAX;
  return static_cast<int>(*found.movie);
}
