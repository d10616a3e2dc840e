#pragma once

#include <cstdint>

#include "core/base/export.h"
#include "core/stream/bufstream.h"
#include "core/stream/fifo.h"

namespace OVThreads {
class OvCriticalSection;
}

/// A ring of bytes with a record on either end. Nothing blocks: a writer that finds the ring full gets null or a short
/// count. The output's `copybytes` copies all that is asked or nothing.
struct fifo_stream {
  bufstream input;
  bufstream output;
  fifo* ring;
};

using bufstream_progress_callback = void (*)(void* context, int32_t bytes);
using bufstream_trace_function = void (*)(const char* text);

// The creators return null when `size` is below `chunk` or memory runs out. Callbacks may be null.

OV_API fifo_stream* bufstream_fifo_new(uint32_t size, uint32_t chunk, bufstream_aux_callback auxCallback,
                                       void* context);

/// Calls `progressCallback`, from inside the write, whenever `threshold` bytes have been written since its last call.
OV_API fifo_stream* bufstream_fifo_cb_new(uint32_t size, uint32_t chunk, bufstream_progress_callback progressCallback,
                                          bufstream_aux_callback auxCallback, void* context, int32_t threshold);
/// Makes a stream of bufstream_fifo_cb_new refuse every later `request` and `copybytes`. Any thread may call it.
OV_API void bufstream_fifo_cb_stop(fifo_stream* stream);

OV_API fifo_stream* bufstream_fifo_dbg_new(uint32_t size, uint32_t chunk);
/// Gives a stream of bufstream_fifo_dbg_new the lock to hold in its data operations. The lock is not owned.
OV_API void bufstream_fifo_dbg_set_lock(fifo_stream* stream, OVThreads::OvCriticalSection* lock);
/// Gives a stream of bufstream_fifo_dbg_new the function that receives a line for each auxiliary record.
OV_API void bufstream_fifo_dbg_set_trace(fifo_stream* stream, bufstream_trace_function trace);

/// Accepts null.
OV_API void bufstream_fifo_free(fifo_stream* stream);
