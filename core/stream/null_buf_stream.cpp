/*
 * Stands in for an output whose bytes nobody needs. `request` lends the same scratch buffer each
 * time, `confirm` adds to a total, and a BYTECOUNT_INFO query reads that total back.
 * `OvNullBufStream` makes the record in `init` and gives it up in `destroy`.
 */
#include "core/stream/null_buf_stream.h"

#include <memory>
#include <utility>

#include "core/base/exception.h"
#include "core/stream/auxinfo.h"
#include "core/stream/detail/slots.h"
#include "core/stream/file_buf_stream.h"
#include "core/stream/file_records.h"

namespace {

class NullWriter {
 public:
  bool open(uint32_t size) {
    // Left uninitialised, as the contents are not read here.
    _scratch = std::make_unique_for_overwrite<uint8_t[]>(size);
    _size = size;
    return true;
  }

  // Confirmed bytes take up no room, so the full size stays free.
  uint32_t usable() { return _size; }
  uint32_t chunk_size() { return _size; }
  uint8_t* request(uint32_t count) { return count <= _size ? _scratch.get() : nullptr; }

  uint32_t confirm(uint32_t count) {
    // Kept in 64 bits, so the total can pass 4 GiB although a single count cannot.
    _taken += count;
    return count;
  }

  uint32_t copybytes(uint8_t*, uint32_t count) { return confirm(count); }

  int32_t auxinfo(uint32_t, uint32_t id, void* info, uint32_t size) {
    return id == BYTECOUNT_INFO ? answerInfo(info, size, _taken) : OV_OK;
  }

  int32_t split(uint32_t, uint32_t, void*) { return OV_OK; }
  void close(bool) {}

 private:
  std::unique_ptr<uint8_t[]> _scratch;
  uint32_t _size = 0;
  uint64_t _taken = 0;
};

}  // namespace

bufstream* bufstream_null_new(uint32_t size) { return newRecord<NullWriter>(OV_BUFSTREAM_WRITABLE, size); }

OvNullBufStream::~OvNullBufStream() { OvNullBufStream::destroy(0); }

int OvNullBufStream::init(const AnyDict& params) {
  OvBufStream::init(params);
  const int size = _paramOrDefault("size", OV_FILE_BUFFER_DEFAULT_SIZE);
  // A negative size would become a huge unsigned one, so no record is made for it.
  if (size >= 0) _record = bufstream_null_new(size);
  OV_ASSERT(_record, "File open failed");
  _inited = true;
  return OV_OK;
}

void OvNullBufStream::destroy(int abort) {
  bufstream_close_release(std::exchange(_record, nullptr), abort);
  _inited = false;
}
