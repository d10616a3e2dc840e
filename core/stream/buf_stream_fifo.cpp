/*
 * Wraps the FIFO records of the `bufstream_fifo_` functions as streams: one that reports to
 * observers, one that calls back into its own object, and one for debugging. Their `init` methods
 * share a path: `_prepare` ends the old record and settles the geometry, a constructor function
 * makes the new record, and `_adopt` takes ownership of it. Until that has happened, `input`,
 * `output` and `flush` fail their assertion.
 */
#include "core/stream/buf_stream_fifo.h"

#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"

namespace {

// Never destroyed: a stream may outlive the library's static objects.
OVThreads::OvCriticalSection* debugFifoLock() {
  static auto* const lock = new OVThreads::OvCriticalSection;
  return lock;
}

// The void pointer must come from an OvBufStreamFifoCb pointer, as `init` passes it; the cast back
// relies on that.
void forwardProgress(void* stream, int32_t bytes) { static_cast<OvBufStreamFifoCb*>(stream)->cbProgress(bytes); }

int32_t forwardAuxinfo(void* stream, uint32_t param, uint32_t id, void* info, uint32_t size) {
  static_cast<OvBufStreamFifoCb*>(stream)->cbAuxinfo(param, id, info, size);
  return OV_OK;
}

}  // namespace

OvBufStreamFifoBase::~OvBufStreamFifoBase() { bufstream_fifo_free(_fifo); }

void OvBufStreamFifoBase::destroy(int) {
  // The pointer is cleared as well, so the destructor does not free the same record again.
  bufstream_fifo_free(std::exchange(_fifo, nullptr));
  _inited = false;
}

void OvBufStreamFifoBase::flush() {
  bufstream* head = output();
  // Confirms on the output end as many bytes as it reports usable, without reading them.
  head->confirm(head, head->usable(head));
}

bufstream* OvBufStreamFifoBase::input() {
  OV_ASSERT(_fifo, "not inited");
  return &_fifo->input;
}

bufstream* OvBufStreamFifoBase::output() {
  OV_ASSERT(_fifo, "not inited");
  return &_fifo->output;
}

OvBufStreamFifoBase::Geometry OvBufStreamFifoBase::_prepare(const AnyDict& params) {
  // Must come first: it replaces `_params`, and the defaults stored below would be lost if it ran
  // after them.
  OvBufStream::init(params);
  const int size = _paramOrDefault("size", OV_FIFO_DEFAULT_SIZE);
  const int chunk = _paramOrDefault("chunk", OV_FIFO_DEFAULT_CHUNK);
  // Checked while still signed: -1 would turn into 4294967295 in the casts below.
  OV_ASSERT(size >= 0 && chunk >= 0, "Fifo init failed");
  return {uint32_t(size), uint32_t(chunk)};
}

void OvBufStreamFifoBase::_adopt(fifo_stream* stream) {
  OV_ASSERT(stream, "Fifo init failed");
  bufstream_fifo_free(std::exchange(_fifo, stream));
  _inited = true;
}

int OvBufStreamFifo::init(const AnyDict& params) {
  const auto [size, chunk] = _prepare(params);
  // The record gets the address of `_observers` as the context for `dispatch`, so the list must
  // outlive the record's use of it.
  _adopt(bufstream_fifo_new(size, chunk, OvAuxInfoObserverList::dispatch, &_observers));
  return OV_OK;
}

int OvBufStreamFifoCb::init(const AnyDict& params) {
  const auto [size, chunk] = _prepare(params);
  const Any& callback = _params.get("callback");
  // The default threshold is a fifth of the size, rounded down: a size of 1000 gives 200.
  const int threshold = callback.isValid() ? callback.toInt32() : int(size / 5);
  _adopt(bufstream_fifo_cb_new(size, chunk, forwardProgress, forwardAuxinfo, this, threshold));
  return OV_OK;
}

void OvBufStreamFifoCb::cbAuxinfo(unsigned int, unsigned int, void*, unsigned int) {}

void OvBufStreamFifoCb::stopProcessing() {
  if (!_fifo) return;
  ov_log()->error("Fifo can not continue processing, stopping");
  bufstream_fifo_cb_stop(_fifo);
}

int OvBufFifoDbg::init(const AnyDict& params) {
  const auto [size, chunk] = _prepare(params);
  _adopt(bufstream_fifo_dbg_new(size, chunk));
  if (_params.get("global_lock").isTrue()) {
    // Debug FIFOs with this parameter share one lock, so they exclude each other as well.
    bufstream_fifo_dbg_set_lock(_fifo, debugFifoLock());
    ov_dbg()->debug("buf_fifo @ %p: using global lock %p", static_cast<void*>(_fifo),
                    static_cast<void*>(debugFifoLock()));
  }
  if (_params.get("log").isTrue()) {
    // The lambda captures nothing, so it converts to a plain function pointer. The format cuts a
    // text after 255 characters.
    bufstream_fifo_dbg_set_trace(_fifo, [](const char* text) { ov_dbg()->progress("%.255s", text); });
    ov_dbg()->debug("buf_fifo @ %p: logging traffic", static_cast<void*>(_fifo));
  }
  return OV_OK;
}
