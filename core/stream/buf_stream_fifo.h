#pragma once

#include "core/base/export.h"
#include "core/stream/buf_stream.h"
#include "core/stream/fifo_stream.h"

inline constexpr int OV_FIFO_DEFAULT_SIZE = 0x200000;
inline constexpr int OV_FIFO_DEFAULT_CHUNK = 0x40001;

/// What the FIFO streams share. Their parameters are "size", the capacity in bytes, and "chunk", one more than the
/// largest request that is always served in one piece. `init` asserts when no such FIFO can be made.
class OV_API OvBufStreamFifoBase : public OvBufStream {
 public:
  ~OvBufStreamFifoBase() override;

  void destroy(int abort) override;
  /// Discards all that is readable.
  void flush() override;
  /// Asserts before `init`.
  bufstream* input() override;
  /// Asserts before `init`.
  bufstream* output() override;

 protected:
  struct Geometry {
    uint32_t size;
    uint32_t chunk;
  };

  explicit OvBufStreamFifoBase(OvCodec* owner) : OvBufStream(owner) {}

  /// The first step of `init`: stores the parameters and their defaults.
  Geometry _prepare(const AnyDict& params);
  /// The last step of `init`: takes the new FIFO over.
  void _adopt(fifo_stream* stream);

  fifo_stream* _fifo = nullptr;
};

/// A FIFO whose auxiliary information goes to its observers.
class OV_API OvBufStreamFifo : public OvBufStreamFifoBase {
 public:
  explicit OvBufStreamFifo(OvCodec* owner = nullptr) : OvBufStreamFifoBase(owner) {}

  using OvBufStream::init;
  int init(const AnyDict& params) override;

  int registerObserver(OvAuxInfoObserver* observer) override { return _observers.registerObserver(observer); }
  int unregisterObserver(OvAuxInfoObserver* observer) override { return _observers.unregisterObserver(observer); }
  int unregisterAllObservers() override { return _observers.unregisterAll(); }
  TPtrList<OvAuxInfoObserver>* observers() override { return &_observers; }

 private:
  OvAuxInfoObserverList _observers;
};

/// A FIFO that a subclass drains from inside the writer's calls, on the writer's thread.
class OV_API OvBufStreamFifoCb : public OvBufStreamFifoBase {
 public:
  explicit OvBufStreamFifoCb(OvCodec* owner = nullptr) : OvBufStreamFifoBase(owner) {}

  using OvBufStream::init;
  int init(const AnyDict& params) override;

  /// Called whenever "callback" bytes (by default a fifth of "size") have been written since the last call.
  virtual void cbProgress(int bytes) = 0;
  virtual void cbAuxinfo(unsigned int param, unsigned int id, void* info, unsigned int size);

  /// Reports an error and makes the FIFO refuse further writes. Another thread than the writer's may call it, but not
  /// while the stream is being initialised or destroyed.
  void stopProcessing();
};

/// A FIFO for finding faults. With "global_lock" all such FIFOs work under one lock; with "log" it traces every
/// auxiliary record to the debug log.
class OV_API OvBufFifoDbg : public OvBufStreamFifoBase {
 public:
  explicit OvBufFifoDbg(OvCodec* owner = nullptr) : OvBufStreamFifoBase(owner) {}

  using OvBufStream::init;
  int init(const AnyDict& params) override;
};
