#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/detail/input_file.h"

/// Reads the big-endian numbers of an MXF file. Nothing moves beyond the end of the file, and a number that does not
/// lie wholly inside it is 0.
class MxfReader {
 public:
  /// Fails for a file without a byte.
  [[nodiscard]] bool open(const Any& path);

  int64_t position() const { return _position; }
  /// Also after a read error.
  bool atEnd() const { return _position >= _size; }
  /// The position `length` bytes further on, or the end of the file.
  int64_t positionAfter(int64_t length) const;
  void seek(int64_t position) { _position = position; }
  void skip(int64_t length) { seek(positionAfter(length)); }

  /// The next one to eight bytes as a number.
  uint64_t peek(int bytes);
  uint64_t read(int bytes);
  int32_t readInt32() { return static_cast<int32_t>(read(4)); }
  /// A BER length; nothing when it is cut off or needs more than 63 bits.
  std::optional<int64_t> readLength();

 private:
  bool _fillWindow(int bytes);

  InputFile _file;
  int64_t _size = 0;
  int64_t _position = 0;
  std::vector<uint8_t> _window;
  int64_t _windowStart = 0;
};
