#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/export.h"

/// The record through which encoders, muxers and sinks pass bytes. Plug-ins call through it, so its layout is fixed.
///
/// A writer requests a block of at most `chunk_size` bytes, fills and confirms it, or hands its bytes to `copybytes`;
/// after the bytes of an access unit it describes the unit with `auxinfo`. A reader requests and confirms likewise.
/// A record takes no lock: threads that share one hold the lock of the OvBufStream that owns it.
struct bufstream {
  /// The bytes that can be written, or read, now.
  uint32_t (*usable)(bufstream* stream);
  /// `count` contiguous bytes to fill or to read; null when that is not possible now.
  uint8_t* (*request)(bufstream* stream, uint32_t count);
  /// Commits or consumes the first `count` bytes of the last block requested; returns the count taken.
  uint32_t (*confirm)(bufstream* stream, uint32_t count);
  /// Copies bytes in or out and returns how many. A writer's `data` is only read.
  uint32_t (*copybytes)(bufstream* stream, uint8_t* data, uint32_t count);
  /// The largest block that `request` is built to serve.
  uint32_t (*chunk_size)(bufstream* stream);
  /// Passes a record or a command of auxinfo.h. Returns 0 (taken or ignored), -1, or what the command defines.
  int32_t (*auxinfo)(bufstream* stream, uint32_t param, uint32_t id, void* info, uint32_t size);
  /// Starts the next output file. May be null.
  int32_t (*split)(bufstream* stream, uint32_t param, uint32_t id, void* info);
  /// Finishes the stream. What `abort` drops depends on the kind of stream.
  void (*close)(bufstream* stream, int32_t abort);
  /// Closes the stream if it is still open and frees the record. May be null.
  void (*release)(bufstream* stream);
  void* reserved_ptr;
  void (*reserved_fn)();
  uint32_t flags;
  int32_t (*reserved_op)(bufstream* stream);
  void* priv;  ///< The stream's own state.
};

static_assert(sizeof(bufstream) == 112);
static_assert(offsetof(bufstream, request) == 8 && offsetof(bufstream, confirm) == 16 &&
              offsetof(bufstream, copybytes) == 24 && offsetof(bufstream, chunk_size) == 32 &&
              offsetof(bufstream, auxinfo) == 40 && offsetof(bufstream, split) == 48 &&
              offsetof(bufstream, close) == 56 && offsetof(bufstream, release) == 64 &&
              offsetof(bufstream, reserved_ptr) == 72 && offsetof(bufstream, reserved_fn) == 80 &&
              offsetof(bufstream, flags) == 88 && offsetof(bufstream, reserved_op) == 96 &&
              offsetof(bufstream, priv) == 104);

/// In `flags` of a FIFO's input, the file writer, the null stream and the read-modify-write stream.
inline constexpr uint32_t OV_BUFSTREAM_WRITABLE = 1;

/// Receives the auxiliary information written into a stream, on the writer's thread. The result is ignored.
using bufstream_aux_callback = int32_t (*)(void* context, uint32_t param, uint32_t id, void* info, uint32_t size);

/// Closes the record, then releases it if it has a `release`. Accepts null.
OV_API void bufstream_close_release(bufstream* stream, int32_t abort);

/// A stream written as a class: the slots of the embedded record call the virtual operations of the same names.
class OV_API Bufstream {
 public:
  Bufstream(const Bufstream&) = delete;
  Bufstream& operator=(const Bufstream&) = delete;

  /// Fills the record, whose slots are null until then. Returns 0.
  virtual int initRecord();
  virtual uint32_t usable() = 0;
  virtual uint8_t* request(uint32_t count) = 0;
  virtual uint32_t confirm(uint32_t count) = 0;
  virtual uint32_t copybytes(uint8_t* data, uint32_t count) = 0;
  virtual uint32_t chunk_size() = 0;
  virtual int32_t auxinfo(uint32_t param, uint32_t id, void* info, uint32_t size) = 0;
  virtual int32_t split(uint32_t param, uint32_t id, void* info);
  virtual void close(int32_t abort) = 0;
  virtual void reserved1();
  virtual int32_t reserved2();
  virtual int32_t reservedOp();

  bufstream* record() { return &_record; }

 protected:
  Bufstream() = default;
  ~Bufstream() = default;

 private:
  bufstream _record{};
};
