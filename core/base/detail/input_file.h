#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/detail/file_ptr.h"

/// Whether the path names a pipe, which has no length and cannot seek.
bool isPipe(const Any& path);
/// Why a reader that seeks must not open the path: "it is a pipe", whose opening would wait for a writer, or "it is not
/// a regular file" for a folder, a device or a socket. Empty for a regular file, and for a path that names nothing,
/// whose opening then fails.
std::string whyNotSeekable(const Any& path);

/// A buffered binary file that knows its size and position.
class InputFile {
 public:
  /// Readers that seek refuse pipes: they could not read one, and opening it would wait for a writer.
  enum class Pipes { Read, Refuse };

  InputFile() = default;
  /// See `open`; `isOpen` tells the result.
  explicit InputFile(const Any& path) { (void)open(path); }

  /// Closes the file that was open. Fails for a folder, and at once for a refused pipe.
  [[nodiscard]] bool open(const Any& path, Pipes pipes = Pipes::Read);
  void close() { *this = InputFile(); }
  bool isOpen() const { return _file != nullptr; }

  /// The length when the file was opened; 0 for a pipe.
  int64_t size() const { return _size; }
  int64_t position() const { return _position; }
  int64_t remaining() const { return _position < _size ? _size - _position : 0; }
  /// Whether the range lies inside the file. Ask before allocating a size that was read from the file.
  bool holds(uint64_t offset, uint64_t length) const {
    return offset <= uint64_t(_size) && length <= uint64_t(_size) - offset;
  }

  /// Fails, and stays where it is, for a position before the start or past the end.
  [[nodiscard]] bool seek(int64_t offset);
  [[nodiscard]] bool skip(uint64_t bytes) { return holds(_position, bytes) && seek(_position + int64_t(bytes)); }

  /// Returns the bytes read: fewer than `size` at the end of the file or after an error.
  [[nodiscard]] size_t readSome(void* buffer, size_t size);
  /// True when all `size` bytes were read.
  [[nodiscard]] bool read(void* buffer, size_t size) { return readSome(buffer, size) == size; }
  [[nodiscard]] bool readAt(int64_t offset, void* buffer, size_t size) { return seek(offset) && read(buffer, size); }
  /// Tells a read error from the end of the file.
  bool failed() const { return _file && std::ferror(_file.get()); }

 private:
  FilePtr _file;
  int64_t _size = 0;
  int64_t _position = 0;
};

/// The bytes of a file; nothing when it cannot be opened or read to its end.
std::optional<std::string> readWholeFile(const Any& path);
