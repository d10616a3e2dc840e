/*
 * Serves big-endian numbers from a window of up to 64 KiB over the file. Seeking and skipping only
 * move the position; the file is read when peek() wants bytes that the window lacks, and read() is
 * a peek() followed by a skip().
 */
#include "core/packages/detail/mxf_reader.h"

#include <algorithm>
#include <limits>

#include "core/base/dbg_log.h"

namespace {

constexpr size_t kWindowBytes = 64 * 1024;
constexpr int kLongForm = 0x80;

}  // namespace

bool MxfReader::open(const Any& path) {
  if (!_file.open(path, InputFile::Pipes::Refuse)) return false;
  _size = _file.size();
  if (_fillWindow(1)) return true;
  ov_dbg()->debug("BITS - init_getbits() Unable to read from file %s", path.utf8().c_str());
  return false;
}

// The length is limited before it is added, so that even one near the 63-bit maximum cannot
// overflow the sum.
int64_t MxfReader::positionAfter(int64_t length) const { return _position + std::min(length, _size - _position); }

bool MxfReader::_fillWindow(int bytes) {
  if (_position >= _windowStart && _position + bytes <= _windowStart + std::ssize(_window)) return true;
  if (_position + bytes > _size) return false;
  _windowStart = _position;
  _window.resize(kWindowBytes);
  _window.resize(_file.seek(_position) ? _file.readSome(_window.data(), kWindowBytes) : 0);
  // A short or failed read becomes the new end of the file, so loops that wait for atEnd() finish
  // instead of retrying.
  if (_window.size() < kWindowBytes) _size = _windowStart + std::ssize(_window);
  return std::ssize(_window) >= bytes;
}

uint64_t MxfReader::peek(int bytes) {
  if (!_fillWindow(bytes)) return 0;
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | _window[_position - _windowStart + i];
  return value;
}

uint64_t MxfReader::read(int bytes) {
  const uint64_t value = peek(bytes);
  skip(bytes);
  return value;
}

std::optional<int64_t> MxfReader::readLength() {
  if (atEnd()) return std::nullopt;
  const int first = static_cast<int>(read(1));
  if (first < kLongForm) return first;

  // Without a count of bytes, the length goes on up to two zero bytes.
  const int count = first - kLongForm;
  int64_t length = 0;
  // In the long form the low seven bits of the first byte count the bytes that follow: 82 01 00
  // gives 256.
  for (int i = 0; count > 0 ? i < count : peek(2) != 0; ++i) {
    // Tested before the shift, which then cannot push the length beyond 63 bits.
    if (atEnd() || length > std::numeric_limits<int64_t>::max() >> 8) return std::nullopt;
    length = length << 8 | static_cast<int64_t>(read(1));
  }
  return length;
}
