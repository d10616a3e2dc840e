#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/arch/detail/file_claim.h"
#include "core/base/detail/file_ptr.h"
#include "core/base/format.h"

/// A buffered file whose every write, flush and close is checked. The first failure is remembered and all that follows
/// fails too, so a writer may check each step, or only `close`.
class OutputFile {
 public:
  enum class Mode {
    Truncate,         ///< Creates the file or empties it.
    TruncateAndRead,  ///< The same, for a writer that also reads back.
    Update,           ///< Opens an existing file at its start and keeps its content.
    /// Writes beside the target and takes its place in one rename when `close` succeeds; until then, and after any
    /// failure, the old file is intact. A target that another writer holds is not replaced. Permissions are kept and a
    /// symbolic link is followed. A device or a pipe is written directly.
    Replace,
  };
  // Every mode but Replace holds the file against other writers while it is open (see openClaimed). A held file that
  // another program removes, replaces or cuts short meanwhile makes the next write, or `close`, fail with ESTALE, and
  // the message buffer names it.

  OutputFile() = default;
  /// See `open`; `ok` tells the result.
  explicit OutputFile(const Any& path, Mode mode = Mode::Truncate) { (void)open(path, mode); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { abandon(); }

  /// Abandons the file that was open and forgets earlier failures.
  [[nodiscard]] bool open(const Any& path, Mode mode = Mode::Truncate);
  /// True when all that was written since `open` has reached the file. Calling it again gives the same answer.
  [[nodiscard]] bool close();
  /// Closes without a check. A replacement is deleted and its target stays as it was.
  void abandon();
  /// For a writer that ends a held file with what it holds after a failure, such as a full disk: drops what did not
  /// reach the file and gives the length that did. Nothing for a file that is not held, or that another program
  /// changed.
  std::optional<int64_t> lengthOnDisk();
  /// Cuts a held file to `length`, writes `start` over its first bytes, which needs no new room, and closes it once it
  /// is on the disk. False when any of that failed; an earlier failure is no obstacle, and is still told by `ok`.
  [[nodiscard]] bool endAt(int64_t length, std::span<const uint8_t> start);

  bool isOpen() const { return _file != nullptr; }
  /// False when `path` no longer leads to the file held open, as after another program removed or replaced it. A file
  /// that is not held, such as a device, counts as still there.
  bool isStillAt(const Any& path) const;
  /// False once anything has failed, `open` included.
  bool ok() const { return !_failed; }
  /// The errno of the first failure; 0 while there was none.
  int error() const { return _error; }

  bool write(const void* data, size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  /// Writes numbers in the "C" locale.
  bool print(const char* format, ...) OV_PRINTF(2, 3);
  /// Writes somewhere else, such as a size in a header, and leaves the position where it was.
  bool writeAt(int64_t offset, const void* data, size_t size);
  bool seek(int64_t offset);
  int64_t position() const { return _position; }
  bool flush();
  /// Flushes and waits until all that was written is on the disk.
  bool sync();

  // Reading back needs Mode::Update or Mode::TruncateAndRead.

  /// Returns the bytes read: fewer than `size` at the end of the file, which is no failure.
  [[nodiscard]] size_t readSome(void* buffer, size_t size);
  /// True when all `size` bytes were read. The position is then behind them.
  [[nodiscard]] bool readAt(int64_t offset, void* buffer, size_t size) {
    return seek(offset) && readSome(buffer, size) == size;
  }
  /// The length of the file with all that has been written; 0 after a failure.
  int64_t length();

 private:
  bool _usable() { return _check(isOpen()); }
  bool _check(bool succeeded);
  bool _isAsWritten(bool ending);
  void _refuseHeldTarget();
  void _openReplacement(const Any& path);

  FilePtr _file;
  FileClaim _claim;        // Ends after the file is closed.
  std::string _target;     // What a replacement becomes.
  std::string _temporary;  // Its name until then; empty for a file written in place.
  std::string _heldPath;   // Of a held file, in the system's form.
  int64_t _position = 0;
  int64_t _end = 0;         // The length that the file has with all that was written.
  int64_t _lengthSeen = 0;  // The system's length of a held file when it was last asked.
  bool _failed = false;
  int _error = 0;
};

/// Opens `file` in OutputFile::Mode::TruncateAndRead where what is written can be read back, and in Mode::Truncate
/// where it cannot: a pipe or a device, which a reader of our own would keep from ever failing a write, or a file that
/// may only be written.
[[nodiscard]] bool openWithReadBack(OutputFile& file, const Any& path);

/// Tells the message buffer that another program removed, replaced or cut short an output while it was written.
void reportChangedOutput(const std::string& path);

/// Makes `content` the whole of a file, in OutputFile::Mode::Replace.
[[nodiscard]] bool writeWholeFile(const Any& path, std::string_view content);
