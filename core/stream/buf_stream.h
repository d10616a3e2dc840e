#pragma once

#include "core/base/export.h"
#include "core/base/threads.h"
#include "core/stream/auxinfo_observer.h"
#include "core/stream/bufstream.h"
#include "core/value/any_dict.h"
#include "core/value/ptr_list.h"

class OvCodec;

/// Owns a `bufstream` record, its parameters and a lock, and knows the codecs on its two ends.
///
/// No operation takes the lock by itself: a writer holds it while it fills the stream, a sink while it flushes.
class OV_API OvBufStream {
 public:
  explicit OvBufStream(OvCodec* owner = nullptr) : _owner(owner) {}
  OvBufStream(const OvBufStream&) = delete;
  OvBufStream& operator=(const OvBufStream&) = delete;
  virtual ~OvBufStream();

  /// Initialises the stream with the parameters that it holds.
  virtual int init();
  /// Destroys a stream that is initialised, forgets `writeFailed` and stores the parameters in place of the old ones.
  /// A subclass then makes its record and sets `_inited`.
  virtual int init(const AnyDict& params);
  /// Finishes and frees the record. Ask `writeFailed` afterwards.
  virtual void destroy(int abort);
  virtual void flush();
  /// Initialises the stream again with another "size" and "chunk"; what it held is lost.
  virtual int resize(int size, int chunk);
  /// The record to write into; it lives until `destroy`.
  virtual bufstream* input() = 0;
  /// The record to read from; it lives until `destroy`.
  virtual bufstream* output() = 0;

  /// The parameter as set, or the shared invalid value. Most are read only by the next `init`.
  virtual const Any& getParam(const char* name) const;
  /// Keeps a copy under any name and returns OV_OK; `setParamDict` does so for each entry.
  virtual int setParam(const char* name, const Any& value);
  virtual int setParamDict(const AnyDict& dict);

  // Observers are not owned. A stream that has none answers OV_ERR_UNSUPPORTED and null.
  virtual int registerObserver(OvAuxInfoObserver* observer);
  virtual int unregisterObserver(OvAuxInfoObserver* observer);
  virtual int unregisterAllObservers();
  virtual TPtrList<OvAuxInfoObserver>* observers();

  /// Destroys a stream that is initialised and initialises it again with its parameters; leaves any other alone.
  int reset();
  /// The "size" parameter.
  int size() const;

  /// The stream's recursive lock; `unlock` once for each `lock`, on the same thread.
  void lock() { _lock.enter(); }
  void unlock() { _lock.leave(); }
  /// For holding the lock with an OVThreads::OvLock.
  OVThreads::OvCriticalSection* criticalSection() { return &_lock; }

  /// The codec that created the stream.
  OvCodec* owner() const { return _owner; }
  void setOwner(OvCodec* owner) { _owner = owner; }
  /// The codec that writes into the stream.
  OvCodec* atachee() const { return _atachee; }
  void setAtachee(OvCodec* atachee) { _atachee = atachee; }
  /// A flag for the stream's users, who skip a disabled stream.
  bool enabled() const { return _enabled; }
  void setEnabled(bool enabled) { _enabled = enabled; }
  bool inited() const { return _inited; }

  /// True when something written since the last `init` has not reached its file: a write, a split, a patch or the
  /// closing of the file failed. It stays set after `destroy`, where much of that work is done.
  bool writeFailed() const { return _writeFailed; }

 protected:
  /// A parameter as a number; when it is missing, the default, which is stored in its place.
  int _paramOrDefault(const char* name, int defaultValue);

  bool _inited = false;
  bool _writeFailed = false;
  AnyDict _params;

 private:
  OVThreads::OvCriticalSection _lock;
  OvCodec* _owner;
  OvCodec* _atachee = nullptr;
  bool _enabled = true;
};
