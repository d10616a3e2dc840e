/*
 * Gathers what an encoder writes in a ring and turns it into queue records. Bytes come in through
 * `request` and `confirm` or through `copybytes`; an `auxinfo` call with the description of a
 * video or audio unit then moves that unit's bytes from the front of the ring into one record. A
 * unit's bytes must therefore be written before its description, and descriptions must follow the
 * order of the bytes. `init` builds the writer from the queue and size kept as parameters, so the
 * queue has to be set first.
 */
#include "core/stream/mem_out_stream.h"

#include <algorithm>

#include "core/base/dbg_log.h"
#include "core/base/detail/byte_order.h"
#include "core/base/status.h"
#include "core/stream/auxinfo.h"
#include "core/stream/buf_stream_fifo.h"
#include "core/stream/fifo.h"

namespace {

constexpr uint32_t kIgnoredIds[] = {ID_PICTURE_START_CODE, ID_SEQ_START_CODE, ID_SEQ_END_CODE, ID_GOP_START_CODE,
                                    ID_ISO_END_CODE,       VIDEO_STREAM_INFO, VIDEO_AU_INFO,   AUDIO_STREAM_INFO,
                                    AUDIO_AU_INFO,         STATISTIC_INFO,    CPB_FULLNESS,    AUDIO_SYNC_CODE};

}  // namespace

/// Gathers the bytes of a unit in a ring until its description arrives.
class BufMemOut final : public Bufstream {
 public:
  // The ring may come out null. Ask `hasRing` before other calls, since `chunk_size` reads through
  // the pointer.
  BufMemOut(uint32_t capacity, OvAuxinfoQueue& queue)
      : _ring(fifo_create(capacity, OV_FIFO_DEFAULT_CHUNK, 1)), _queue(queue) {}
  ~BufMemOut() { fifo_destroy(_ring); }

  bool hasRing() const { return _ring != nullptr; }
  uint32_t usable() override { return fifo_free_space(_ring); }
  uint32_t chunk_size() override { return _ring->margin; }
  void close(int32_t) override {}

  uint8_t* request(uint32_t count) override {
    uint8_t* block = fifo_write_request(_ring, count);
    ov_dbg()->debug("%p fifow_request numSamples=%d, ret=%p, empty=%d", static_cast<void*>(_ring), count,
                    static_cast<void*>(block), usable());
    return block;
  }

  uint32_t confirm(uint32_t count) override { return _logged("confirm", count, fifo_write_confirm(_ring, count)); }

  uint32_t copybytes(uint8_t* data, uint32_t count) override {
    return _logged("copybytes", count, fifo_write_copy(_ring, data, count));
  }

  int32_t auxinfo(uint32_t, uint32_t id, void* info, uint32_t size) override {
    ov_dbg()->debug("%p fifow_auxinfo id=%d (%s) size=%d", static_cast<void*>(_ring), id, auxinfo_id_name(id), size);
    if (id == VIDEO_AU_CODE || id == AUDIO_AU_CODE) return _deliverUnit(id, info, size);
    if (std::ranges::count(kIgnoredIds, id) > 0) return OV_OK;
    _queue.pushData(OvAuxinfoData(id, info, info ? size : 0, nullptr, 0));
    // The host has the record, but a command among these has not been carried out.
    return OV_ERR_FAILED;
  }

 private:
  // The ring operation is evaluated as an argument, before this logs, so `empty` shows the space
  // left afterwards.
  uint32_t _logged(const char* operation, uint32_t count, uint32_t taken) {
    ov_dbg()->debug("%p fifow_%s numSamples=%d, ret=%d, empty=%d", static_cast<void*>(_ring), operation, count, taken,
                    usable());
    return taken;
  }

  int32_t _deliverUnit(uint32_t id, const void* description, uint32_t size) {
    if (!description || size < sizeof(uint32_t)) return OV_ERR_FAILED;
    const auto length = loadLE<uint32_t>(description);
    // Checked before anything is read, so a refused unit leaves the ring as it was. With 9000
    // bytes gathered, a description that starts with the bytes 10 27 00 00 asks for 10000 and
    // fails.
    if (length > fifo_used(_ring)) return OV_ERR_FAILED;

    // Made with a length but no source: the bytes go from the ring straight into the record's
    // payload.
    const OvAuxinfoData unit(id, description, size, nullptr, length);
    fifo_read_copy(_ring, unit.payload(), length);
    // A ring that starts over takes a unit of its full size, and in one piece.
    if (fifo_used(_ring) == 0 && _ring->pendingCount == 0) _ring->readPos = _ring->writePos = _ring->margin;
    return _queue.pushData(unit);
  }

  fifo* const _ring;
  OvAuxinfoQueue& _queue;
};

OvMemOutStream::OvMemOutStream(OvCodec* owner) : OvBufStream(owner) {}

OvMemOutStream::~OvMemOutStream() = default;

void OvMemOutStream::setOutputQueue(OvAuxinfoQueue* queue) { _params.set("outputQueue", Any::pointer(queue)); }

int OvMemOutStream::init(const AnyDict& params) {
  destroy();
  // Kept in `_params`, so that a later `init` without a size uses it again.
  if (const Any& asked = params.get("size"); asked.isValid()) _params.set("size", asked);
  OvAuxinfoQueue* queue = _queue();
  if (!queue) return OV_ERR_STATE;

  const int capacity = std::max(_params.get("size").asInt32(), OV_FIFO_DEFAULT_SIZE);
  auto writer = std::make_unique<BufMemOut>(capacity, *queue);
  // `_writer` is still null here because of the `destroy` above, so `input` gives null after a
  // failed `init`.
  if (!writer->hasRing()) return OV_ERR_NO_MEMORY;
  writer->initRecord();
  _writer = std::move(writer);
  _inited = true;
  return OV_OK;
}

int OvMemOutStream::resize(int size, int chunk) {
  const int status = OvBufStream::resize(size, chunk);
  // Without a queue `init` can only answer OV_ERR_STATE, which is no failure of a resize.
  return _queue() ? status : OV_OK;
}

void OvMemOutStream::destroy() {
  _writer.reset();
  _inited = false;
}

bufstream* OvMemOutStream::input() { return _writer ? _writer->record() : nullptr; }

OvAuxinfoQueue* OvMemOutStream::_queue() const { return _params.get("outputQueue").asPointer<OvAuxinfoQueue>(); }
