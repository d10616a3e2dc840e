#pragma once

#include <memory>

#include "core/base/export.h"

/// A handle to one auxiliary record and, for an access unit, its bytes. Copies share the record, and may be made and
/// dropped on different threads.
class OV_API OvAuxinfoData {
 public:
  /// Copies `info` and `payload` where they are given; for a null pointer it only makes room.
  OvAuxinfoData(int infoId, const void* info, int infoSize, const unsigned char* payload, int payloadSize);
  OvAuxinfoData(const OvAuxinfoData& other);
  OvAuxinfoData& operator=(const OvAuxinfoData& other);
  ~OvAuxinfoData();

  unsigned int infoId() const;
  int infoSize() const;
  /// Null when `infoSize` is 0.
  void* info() const;
  int payloadSize() const;
  /// Null when `payloadSize` is 0.
  unsigned char* payload() const;

 private:
  struct Record;
  Record* _record;
};

/// How a host reads encoded data back from memory. Any thread may call it.
class OV_API OvAuQueuePoll {
 public:
  virtual bool hasData() const = 0;
  /// Takes the oldest record. An empty queue gives one with id 0, no info and no payload.
  virtual OvAuxinfoData popData() = 0;

 protected:
  virtual ~OvAuQueuePoll() = default;
};

/// The records of memory output streams, in their order of arrival.
class OV_API OvAuxinfoQueue : public OvAuQueuePoll {
 public:
  OvAuxinfoQueue();
  ~OvAuxinfoQueue() override;

  bool hasData() const override;
  OvAuxinfoData popData() override;
  /// Appends a handle that shares `data`'s record; returns OV_OK. Any thread may push while another polls.
  int pushData(const OvAuxinfoData& data);

  /// The queue's recursive lock, for making one step of `hasData` and `popData`.
  void lock();
  void unlock();

 private:
  struct Private;
  std::unique_ptr<Private> _private;
};
