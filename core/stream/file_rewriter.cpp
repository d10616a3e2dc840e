/*
 * Lets one file be written, read back, repositioned and patched through a single buffer. In write
 * mode the buffer holds bytes waiting for the file, in read mode bytes read ahead of the user.
 * Seeks, mode changes and patches therefore go through `_moveTo`, which settles the buffer before
 * the file's position changes. `_position` is where the user stands, which may differ from the
 * file's own position. Once the file has failed, data and commands that touch it are refused.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "core/base/detail/output_file.h"
#include "core/stream/auxinfo.h"
#include "core/stream/detail/file_buffer.h"
#include "core/stream/detail/slots.h"
#include "core/stream/file_records.h"
#include "core/value/any.h"

namespace {

class FileRewriter {
 public:
  bool open(const Any& path, uint32_t size, bool readMode, bool* failed) {
    _failed = failed;
    _readMode = readMode;
    _buffer.allocate(size);
    const auto mode = readMode ? OutputFile::Mode::Update : OutputFile::Mode::TruncateAndRead;
    if (!_file.open(path.utf8(), mode)) return false;
    // In write mode the file starts empty, so 0 is right there.
    if (readMode) _highest = _file.length();
    return _file.ok();
  }

  uint32_t usable() { return _readMode ? _buffer.capacity() - _buffer.begin() : _buffer.room(); }
  uint32_t chunk_size() { return _buffer.capacity(); }

  uint8_t* request(uint32_t count) {
    if (!_working()) return nullptr;
    uint8_t* block = _readMode ? _buffer.requestData(count, Source{_file}) : _buffer.requestRoom(count, _file);
    // Making room can write waiting bytes, so the file is checked again before the block is handed
    // out.
    return _checkFile() ? block : nullptr;
  }

  uint32_t confirm(uint32_t count) {
    return _working() ? _advance(_readMode ? _buffer.consume(count) : _buffer.commit(count)) : 0;
  }

  uint32_t copybytes(uint8_t* data, uint32_t count) {
    if (!_working()) return 0;
    if (_readMode) return _advance(_buffer.copyOut(data, count, Source{_file}));
    // The data bypasses the buffer, so the waiting bytes must go first to keep the order. The
    // count is then all or nothing, while in read mode it may be short.
    if (_buffer.writeOut(_file) && _file.write(data, count)) _file.flush();
    return _checkFile() ? _advance(count) : 0;
  }

  int32_t auxinfo(uint32_t param, uint32_t id, void* info, uint32_t size) {
    switch (id) {
      case BUF_SEEK_POSITION:
        return _status(_seek(param, readInfo<int64_t>(info, size)));
      case BUF_MODE_WRITE:
      case BUF_MODE_READ:
        return _status(_setMode(id == BUF_MODE_READ));
      case BUF_SEEK_INFO:
        return _status(_patch(readInfo<OvAuxPatch>(info, size)));
      case BYTECOUNT_INFO:
        return answerInfo(info, size, _position);
      case FILESIZE_INFO:
        // The highest position reached, waiting bytes included, so it can be ahead of the file on
        // disk.
        return answerInfo(info, size, _highest);
      default:
        return OV_OK;
    }
  }

  void close(bool abort) {
    if (!_file.isOpen()) return;
    if (!abort) _writeOut();
    if (!_file.close() && _failed) *_failed = true;
  }

 private:
  struct Source {
    OutputFile& file;
    size_t operator()(uint8_t* to, size_t size) const { return file.readSome(to, size); }
  };

  bool _working() const { return _file.isOpen() && _file.ok(); }

  bool _checkFile() {
    if (!_file.ok() && _failed) *_failed = true;
    return _file.ok();
  }

  // The file is checked first so that a failed write sets the flag. A request refused for its
  // arguments, such as a seek to before the start, returns an error but leaves the flag alone.
  int32_t _status(bool succeeded) { return _checkFile() && succeeded ? OV_OK : OV_ERR_FAILED; }

  uint32_t _advance(uint32_t count) {
    _position += count;
    _highest = std::max(_highest, _position);
    return count;
  }

  // In read mode the buffer holds bytes that came from the file, and there is nothing to store.
  bool _writeOut() { return _readMode || _buffer.writeOut(_file); }

  bool _moveTo(int64_t position) {
    // The waiting bytes belong at the old position and must be written before the seek.
    if (!_writeOut() || !_file.seek(position)) return false;
    _buffer.clear();
    _position = position;
    return true;
  }

  bool _seek(uint32_t origin, std::optional<int64_t> offset) {
    // Writing out first lets the file's length, used for a seek from the end, include the waiting
    // bytes.
    if (!_working() || !offset || origin > OV_SEEK_FROM_END || !_writeOut()) return false;
    // Reading ahead has moved the file's own position.
    const int64_t from = origin == OV_SEEK_FROM_START ? 0 : origin == OV_SEEK_FROM_CURRENT ? _position : _file.length();
    int64_t target = 0;
    // From position 1000, an offset of -200 leads to 800; -1200 is refused and the position stays
    // at 1000. A target beyond the end is not refused here.
    return !__builtin_add_overflow(from, *offset, &target) && target >= 0 && _moveTo(target);
  }

  bool _setMode(bool readMode) {
    // Moving to the current position is not idle: after reading to 100 with 4096 bytes read ahead,
    // it brings the file back to 100, where the next write belongs. Setting the mode already in
    // force changes nothing.
    if (!_working() || (readMode != _readMode && !_moveTo(_position))) return false;
    _readMode = readMode;
    return true;
  }

  bool _patch(const std::optional<OvAuxPatch>& patch) {
    if (!_working() || !patch || !patch->bytes) return false;
    const auto position = int64_t(patch->position);
    // Waiting bytes go out first, or they could later overwrite the patch. Bytes read ahead are
    // dropped, as they may show the old content.
    if (!_moveTo(_position) || !_file.writeAt(position, patch->bytes, patch->size) || !_file.flush()) return false;
    // A patch of 20 bytes at 990 raises a highest position of 1000 to 1010. An empty one raises
    // nothing.
    if (patch->size > 0) _highest = std::max(_highest, position + patch->size);
    return true;
  }

  OutputFile _file;
  FileBuffer _buffer;
  int64_t _position = 0;  // With the waiting bytes, without those read ahead.
  int64_t _highest = 0;
  bool _readMode = false;
  bool* _failed = nullptr;
};

}  // namespace

bufstream* bufstream_rw_new(const Any& path, uint32_t size, bool readMode, bool* failed) {
  return newRecord<FileRewriter, FreedBy::Release>(OV_BUFSTREAM_WRITABLE, path, size, readMode, failed);
}
