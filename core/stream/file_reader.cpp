/*
 * Serves a file through a read-ahead buffer and can swap the bytes of each 16-bit pair on the way.
 * `request` and `copybytes` both give the buffer `_read` as its source, so swapping and the
 * carried byte are handled in one place. `_consumed` counts what the user has taken, not what has
 * been read ahead.
 */
#include <optional>
#include <span>
#include <utility>

#include "core/base/detail/input_file.h"
#include "core/stream/auxinfo.h"
#include "core/stream/detail/file_buffer.h"
#include "core/stream/detail/slots.h"
#include "core/stream/file_records.h"
#include "core/value/any.h"

namespace {

class FileReader {
 public:
  bool open(const Any& path, uint32_t size) {
    _buffer.allocate(size);
    return _file.open(path.utf8());
  }

  uint32_t usable() { return uint32_t(_buffer.held().size()); }
  uint32_t chunk_size() { return _buffer.capacity(); }

  uint8_t* request(uint32_t count) {
    return _buffer.requestData(count, [this](uint8_t* to, size_t size) { return _read(to, size); });
  }

  uint32_t confirm(uint32_t count) { return _count(_buffer.consume(count)); }

  uint32_t copybytes(uint8_t* data, uint32_t count) {
    return _count(_buffer.copyOut(data, count, [this](uint8_t* to, size_t size) { return _read(to, size); }));
  }

  int32_t auxinfo(uint32_t, uint32_t id, void* info, uint32_t size) {
    if (id == BYTECOUNT_INFO) return answerInfo(info, size, _consumed);
    if (id == FILESIZE_INFO) return answerInfo(info, size, uint64_t(_file.size()));
    // Swapping is switched on once; a repeat must not swap the held bytes back. Those are swapped
    // here, later ones in `_read`, and pairs count from the first byte still held.
    if (id == SWAP_BYTES_16 && !std::exchange(_swapping, true)) _swapPairs(_buffer.held());
    return OV_OK;
  }

  void close(bool) { _file.close(); }

 private:
  uint32_t _count(uint32_t bytes) {
    _consumed += bytes;
    return bytes;
  }

  size_t _read(uint8_t* to, size_t size) {
    // Without room the carried byte must stay where it is, and `size - carried` would wrap around.
    if (size == 0) return 0;
    const size_t carried = _carry ? 1 : 0;
    if (_carry) *to = *std::exchange(_carry, std::nullopt);
    const size_t fresh = _file.readSome(to + carried, size - carried);
    // The carried byte is already in its swapped place, so only the fresh ones are paired.
    if (_swapping) _swapPairs({to + carried, fresh});
    return carried + fresh;
  }

  // `bytes` are the last ones read from the file. An odd one at their end takes its partner from there.
  void _swapPairs(std::span<uint8_t> bytes) {
    for (size_t i = 1; i < bytes.size(); i += 2) std::swap(bytes[i - 1], bytes[i]);
    uint8_t partner = 0;
    // Reading A B C leaves C without a partner, so D is fetched: the caller gets B A D, and C is
    // carried to the front of the next read. At the end of the file an odd last byte stays
    // unswapped.
    if (bytes.size() % 2 != 0 && _file.read(&partner, 1)) _carry = std::exchange(bytes.back(), partner);
  }

  InputFile _file;
  FileBuffer _buffer;
  uint64_t _consumed = 0;
  bool _swapping = false;
  std::optional<uint8_t> _carry;  // The second byte of a swapped pair whose first one ended the last read.
};

}  // namespace

bufstream* bufstream_file_read_new(const Any& path, uint32_t size) { return newRecord<FileReader>(0, path, size); }
