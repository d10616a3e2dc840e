#pragma once

#include <atomic>
#include <cstdint>

#include "core/base/export.h"
#include "core/value/ptr_list.h"

/// Watches the auxiliary information written into a stream. It must outlive its registration.
class OV_API OvAuxInfoObserver {
 public:
  virtual ~OvAuxInfoObserver() = default;
  /// Called on the writer's thread; `info` is lent for the call and the result is ignored.
  virtual int auxCb(unsigned int param, unsigned int id, void* info, unsigned int size) = 0;
};

/// Counts what is written into a file stream that was opened with "sendProgress". Any thread may read the counts.
class OV_API OvWriteProgressObserver : public OvAuxInfoObserver {
 public:
  int auxCb(unsigned int param, unsigned int id, void* info, unsigned int size) override;
  void reset();

  uint64_t bytes() const { return _bytes; }
  uint64_t writes() const { return _writes; }

 private:
  std::atomic<uint64_t> _bytes = 0;
  std::atomic<uint64_t> _writes = 0;
};

/// Prints every record to the debug log.
class OV_API OvAuxInfoDbg : public OvAuxInfoObserver {
 public:
  int auxCb(unsigned int param, unsigned int id, void* info, unsigned int size) override;
};

/// The observers of one stream, in the order of their registration.
class OV_API OvAuxInfoObserverList : public TPtrList<OvAuxInfoObserver> {
 public:
  /// Fails, and logs, when the observer is in the list already.
  int registerObserver(OvAuxInfoObserver* observer);
  /// Fails when the observer is not in the list.
  int unregisterObserver(OvAuxInfoObserver* observer);
  int unregisterAll();

  /// Hands the record to each observer in turn, on the calling thread; their results are ignored.
  void notify(unsigned int param, unsigned int id, void* info, unsigned int size);
  /// `notify` as a bufstream_aux_callback whose context is the list.
  static int32_t dispatch(void* list, uint32_t param, uint32_t id, void* info, uint32_t size);
};
