#include "core/stream/fifo_stream.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "core/arch/thread.h"
#include "core/base/status.h"
#include "core/base/threads.h"
#include "core/stream/auxinfo.h"

namespace {

class PlainFifo : public fifo_stream {
 public:
  PlainFifo(bufstream_aux_callback auxCallback, void* context)
      : fifo_stream{}, _context(context), _auxCallback(auxCallback) {}
  PlainFifo(const PlainFifo&) = delete;
  PlainFifo& operator=(const PlainFifo&) = delete;
  virtual ~PlainFifo() { fifo_destroy(ring); }

  virtual uint8_t* writeRequest(uint32_t count) { return fifo_write_request(ring, count); }
  virtual uint32_t writeConfirm(uint32_t count) { return fifo_write_confirm(ring, count); }
  virtual uint32_t writeCopy(uint8_t* data, uint32_t count) { return fifo_write_copy(ring, data, count); }
  virtual uint8_t* readRequest(uint32_t count) { return fifo_read_request(ring, count); }
  virtual uint32_t readConfirm(uint32_t count) { return fifo_read_confirm(ring, count); }
  virtual uint32_t readCopy(uint8_t* data, uint32_t count) { return fifo_read_copy(ring, data, count); }

  // Through the output's slot, which a reader may have replaced with its own function.
  virtual int32_t auxinfo(uint32_t param, uint32_t id, void* info, uint32_t size) {
    if (_auxCallback) _auxCallback(_context, param, id, info, size);
    return output.auxinfo(&output, param, id, info, size);
  }

 protected:
  void* const _context;

 private:
  const bufstream_aux_callback _auxCallback;
};

class CallbackFifo : public PlainFifo {
 public:
  CallbackFifo(bufstream_progress_callback progress, bufstream_aux_callback auxCallback, void* context,
               int32_t threshold)
      : PlainFifo(auxCallback, context), _progress(progress), _threshold(threshold) {}

  uint8_t* writeRequest(uint32_t count) override { return _stopped ? nullptr : PlainFifo::writeRequest(count); }
  uint32_t writeConfirm(uint32_t count) override { return _count(PlainFifo::writeConfirm(count)); }
  uint32_t writeCopy(uint8_t* data, uint32_t count) override {
    return _stopped ? 0 : _count(PlainFifo::writeCopy(data, count));
  }

  void stop() { _stopped = true; }

 private:
  uint32_t _count(uint32_t written) {
    _unreported += written;
    if (_unreported >= _threshold) {
      const auto bytes = int32_t(std::min<int64_t>(_unreported, INT32_MAX));
      _unreported = 0;
      if (_progress) _progress(_context, bytes);
    }
    return written;
  }

  const bufstream_progress_callback _progress;
  const int32_t _threshold;
  int64_t _unreported = 0;
  std::atomic<bool> _stopped = false;
};

OvThreadId currentThread() {
  OvThreadId id = 0;
  ov_arch_thread_self_id(&id);
  return id;
}

class DebugFifo : public PlainFifo {
 public:
  DebugFifo() : PlainFifo(nullptr, nullptr) {}

  uint8_t* writeRequest(uint32_t count) override {
    _requestThread = currentThread();
    const auto guard = _enter();
    return PlainFifo::writeRequest(count);
  }

  uint32_t writeConfirm(uint32_t count) override {
    _confirmThread = currentThread();
    const auto guard = _enter();
    return PlainFifo::writeConfirm(count);
  }

  uint32_t writeCopy(uint8_t* data, uint32_t count) override {
    const auto guard = _enter();
    return PlainFifo::writeCopy(data, count);
  }

  uint8_t* readRequest(uint32_t count) override {
    const auto guard = _enter();
    return PlainFifo::readRequest(count);
  }

  uint32_t readConfirm(uint32_t count) override {
    const auto guard = _enter();
    return PlainFifo::readConfirm(count);
  }

  uint32_t readCopy(uint8_t* data, uint32_t count) override {
    const auto guard = _enter();
    return PlainFifo::readCopy(data, count);
  }

  int32_t auxinfo(uint32_t param, uint32_t id, void* info, uint32_t size) override {
    const auto guard = _enter();
    if (trace) {
      char text[256];
      std::snprintf(text, sizeof text, "TID %d TID_R %d TID_W %d: fifow_auxinfo id=%d (%s) size=%d",
                    int(currentThread()), int(_requestThread), int(_confirmThread), int(id), auxinfo_id_name(id),
                    int(size));
      trace(text);
    }
    return PlainFifo::auxinfo(param, id, info, size);
  }

  OVThreads::OvCriticalSection* lock = nullptr;
  bufstream_trace_function trace = nullptr;

 private:
  using Guard = std::optional<OVThreads::OvLock>;
  Guard _enter() const { return lock ? Guard(std::in_place, lock) : Guard(); }

  // Set before the lock is taken, so that a trace names a writer that is waiting for it.
  std::atomic<OvThreadId> _requestThread = 0;
  std::atomic<OvThreadId> _confirmThread = 0;
};

PlainFifo* fifoOf(bufstream* head) { return static_cast<PlainFifo*>(static_cast<fifo_stream*>(head->priv)); }

template <auto member, class Result, class... Args>
Result callFifo(bufstream* head, Args... args) {
  return (fifoOf(head)->*member)(args...);
}

void connectHeads(fifo_stream& stream) {
  for (bufstream* head : {&stream.input, &stream.output}) {
    head->chunk_size = [](bufstream* self) { return fifoOf(self)->ring->margin; };
    head->close = [](bufstream*, int32_t) {};
    head->priv = &stream;
  }
  stream.input.usable = [](bufstream* self) { return fifo_free_space(fifoOf(self)->ring); };
  stream.input.request = callFifo<&PlainFifo::writeRequest>;
  stream.input.confirm = callFifo<&PlainFifo::writeConfirm>;
  stream.input.copybytes = callFifo<&PlainFifo::writeCopy>;
  stream.input.auxinfo = callFifo<&PlainFifo::auxinfo>;
  stream.input.flags = OV_BUFSTREAM_WRITABLE;

  stream.output.usable = [](bufstream* self) { return fifo_used(fifoOf(self)->ring); };
  stream.output.request = callFifo<&PlainFifo::readRequest>;
  stream.output.confirm = callFifo<&PlainFifo::readConfirm>;
  stream.output.copybytes = callFifo<&PlainFifo::readCopy>;
  stream.output.auxinfo = [](bufstream*, uint32_t, uint32_t, void*, uint32_t) { return OV_OK; };
}

template <class Variant, class... Args>
fifo_stream* newFifo(uint32_t size, uint32_t chunk, Args... args) {
  std::unique_ptr<Variant> stream(new (std::nothrow) Variant(args...));
  if (!stream) return nullptr;
  stream->ring = fifo_create(size, chunk, 1);
  if (!stream->ring) return nullptr;
  connectHeads(*stream);
  return stream.release();
}

}  // namespace

fifo_stream* bufstream_fifo_new(uint32_t size, uint32_t chunk, bufstream_aux_callback auxCallback, void* context) {
  return newFifo<PlainFifo>(size, chunk, auxCallback, context);
}

fifo_stream* bufstream_fifo_cb_new(uint32_t size, uint32_t chunk, bufstream_progress_callback progressCallback,
                                   bufstream_aux_callback auxCallback, void* context, int32_t threshold) {
  return newFifo<CallbackFifo>(size, chunk, progressCallback, auxCallback, context, threshold);
}

void bufstream_fifo_cb_stop(fifo_stream* stream) { static_cast<CallbackFifo*>(stream)->stop(); }

fifo_stream* bufstream_fifo_dbg_new(uint32_t size, uint32_t chunk) { return newFifo<DebugFifo>(size, chunk); }

void bufstream_fifo_dbg_set_lock(fifo_stream* stream, OVThreads::OvCriticalSection* lock) {
  static_cast<DebugFifo*>(stream)->lock = lock;
}

void bufstream_fifo_dbg_set_trace(fifo_stream* stream, bufstream_trace_function trace) {
  static_cast<DebugFifo*>(stream)->trace = trace;
}

void bufstream_fifo_free(fifo_stream* stream) { delete static_cast<PlainFifo*>(stream); }
