#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "core/base/detail/output_file.h"

/// The buffer between a record's user and its file. It holds either bytes that wait to be written or bytes read ahead.
///
/// A Source is called as `size_t source(uint8_t* to, size_t count)` and returns the bytes that it has read.
class FileBuffer {
 public:
  void allocate(uint32_t capacity) {
    _data = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    _capacity = capacity;
  }

  uint32_t capacity() const { return _capacity; }
  /// Where the unread bytes begin.
  uint32_t begin() const { return _begin; }
  /// The bytes that are waiting, or unread.
  std::span<uint8_t> held() const { return {_data.get() + _begin, _end - _begin}; }
  uint32_t room() const { return _capacity - _end; }
  void clear() { _begin = _end = 0; }

  /// Writes the waiting bytes through to the file. They are gone even when that fails.
  bool writeOut(OutputFile& file) {
    const uint32_t waiting = _end;
    clear();
    return waiting == 0 || (file.write(_data.get(), waiting) && file.flush());
  }

  uint8_t* requestRoom(uint32_t count, OutputFile& file) {
    if (count > _capacity || (count > room() && !writeOut(file))) return nullptr;
    return _data.get() + _end;
  }

  uint32_t commit(uint32_t count) {
    count = std::min(count, room());
    _end += count;
    return count;
  }

  template <class Source>
  uint8_t* requestData(uint32_t count, Source source) {
    if (held().size() < count) {
      if (held().empty() || count > _capacity - _begin) _moveToStart();
      _end += uint32_t(source(_data.get() + _end, room()));
    }
    return held().size() >= count ? held().data() : nullptr;
  }

  uint32_t consume(uint32_t count) {
    count = std::min(count, _end - _begin);
    _begin += count;
    return count;
  }

  /// Hands out the unread bytes, and the rest straight from the source.
  template <class Source>
  uint32_t copyOut(uint8_t* to, uint32_t count, Source source) {
    const uint8_t* unread = held().data();
    const uint32_t buffered = consume(count);
    std::copy_n(unread, buffered, to);
    return buffered == count ? count : buffered + uint32_t(source(to + buffered, count - buffered));
  }

 private:
  void _moveToStart() {
    std::memmove(_data.get(), held().data(), held().size());
    _end -= _begin;
    _begin = 0;
  }

  std::unique_ptr<uint8_t[]> _data;
  uint32_t _capacity = 0;
  uint32_t _begin = 0;
  uint32_t _end = 0;
};
