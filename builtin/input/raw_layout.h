#pragma once

#include <cstdint>
#include <vector>

#include "core/base/detail/input_file.h"
#include "core/media/frame.h"

// Layouts that only files have. Both are delivered as BGR3.
inline constexpr uint32_t kFccBgr48 = ovFourCC("BGR6");        ///< 16 bits for each component; rows are not padded.
inline constexpr uint32_t kFccBgrUnpadded = ovFourCC("BGRU");  ///< BGR3 without the padding of its rows.

/// How the frames of a raw file are stored.
struct RawLayout {
  uint32_t fileFourcc = OV_FCC_BGR4;
  int width = 320;
  int height = 240;
  int64_t offset = 0;  ///< The bytes before the first frame.
  int invert = 0;      ///< Unless 0, the rows of every plane run bottom-up.
  int fieldOrder = OV_PROGRESSIVE;
  bool fieldsApart = false;  ///< An interlaced frame is stored as one field after the other.

  bool operator==(const RawLayout&) const = default;

  /// The format of the frames that are read.
  uint32_t fourcc() const {
    return fileFourcc == kFccBgr48 || fileFourcc == kFccBgrUnpadded ? OV_FCC_BGR3 : fileFourcc;
  }
  bool hasFields() const { return fieldsApart && fieldOrder != OV_PROGRESSIVE && height > 1; }
  /// Two fields make an even number of rows.
  int frameHeight() const { return hasFields() ? height / 2 * 2 : height; }
  /// The bytes in the file of a picture with that many rows.
  int64_t pictureBytes(int rows) const;
  int64_t frameBytes() const { return hasFields() ? 2 * pictureBytes(height / 2) : pictureBytes(height); }
};

/// Reads frames of any layout, and keeps the memory that it needs for that from one to the next.
class RawFrameLoader {
 public:
  /// Reads from the file's position into a frame that has the layout's shape. False when bytes are missing.
  bool load(InputFile& file, const RawLayout& layout, OvFrame& frame);

 private:
  bool _loadPicture(InputFile& file, const RawLayout& layout, OvFrame& picture);
  bool _unpackPicture(InputFile& file, const RawLayout& layout, OvFrame& picture);

  OvFrame _top;
  OvFrame _bottom;
  std::vector<uint8_t> _packed;
};
