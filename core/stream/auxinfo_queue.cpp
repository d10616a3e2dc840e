/*
 * Keeps records of an info and a payload in a first-in, first-out queue. A record lives in one
 * reference-counted heap block and its handles share that block by pointer, so pushing and popping
 * do not copy the bytes. One lock guards the deque, and a caller may hold it from outside across
 * several calls.
 */
#include "core/stream/auxinfo_queue.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <utility>

#include "core/base/status.h"
#include "core/base/threads.h"

/// One allocation holds the record, its info and its payload.
struct alignas(std::max_align_t) OvAuxinfoData::Record {
  // A host may read any of the known records from the info, however short the sender's was.
  static size_t infoRoom(int infoSize) { return std::max<size_t>(256, (size_t(infoSize) + 15) / 16 * 16); }

  unsigned char* info() { return reinterpret_cast<unsigned char*>(this + 1); }
  // The offset follows from `infoSize`, so that field must keep the value with which the block was
  // allocated.
  unsigned char* payload() { return info() + infoRoom(infoSize); }

  std::atomic<uint32_t> refCount;
  unsigned int infoId;
  int infoSize;
  int payloadSize;
};

OvAuxinfoData::OvAuxinfoData(int infoId, const void* info, int infoSize, const unsigned char* payload,
                             int payloadSize) {
  infoSize = std::max(infoSize, 0);
  payloadSize = std::max(payloadSize, 0);
  // Both sizes are clamped first, since a negative one would become a huge size_t here. The info's
  // room is a multiple of 16: 20 bytes get 256, 300 get 304.
  void* memory = ::operator new(sizeof(Record) + Record::infoRoom(infoSize) + payloadSize);
  _record = new (memory) Record{1, unsigned(infoId), infoSize, payloadSize};
  // Clears the whole room, so a host that reads past a short info finds zeros. The payload is not
  // cleared: without a source its bytes are indeterminate until someone fills them.
  std::memset(_record->info(), 0, Record::infoRoom(infoSize));
  if (info) std::memcpy(_record->info(), info, infoSize);
  if (payload) std::memcpy(_record->payload(), payload, payloadSize);
}

OvAuxinfoData::OvAuxinfoData(const OvAuxinfoData& other) : _record(other._record) { ++_record->refCount; }

OvAuxinfoData& OvAuxinfoData::operator=(const OvAuxinfoData& other) {
  // The copy takes its reference before the old record is dropped, so self-assignment cannot free
  // the record.
  OvAuxinfoData copy(other);
  std::swap(_record, copy._record);
  return *this;
}

OvAuxinfoData::~OvAuxinfoData() {
  if (--_record->refCount == 0) ::operator delete(_record);
}

unsigned int OvAuxinfoData::infoId() const { return _record->infoId; }

int OvAuxinfoData::infoSize() const { return _record->infoSize; }

void* OvAuxinfoData::info() const { return infoSize() > 0 ? _record->info() : nullptr; }

int OvAuxinfoData::payloadSize() const { return _record->payloadSize; }

unsigned char* OvAuxinfoData::payload() const { return payloadSize() > 0 ? _record->payload() : nullptr; }

struct OvAuxinfoQueue::Private {
  std::deque<OvAuxinfoData> records;
  OVThreads::OvCriticalSection lock;
};

OvAuxinfoQueue::OvAuxinfoQueue() : _private(std::make_unique<Private>()) {}

OvAuxinfoQueue::~OvAuxinfoQueue() = default;

bool OvAuxinfoQueue::hasData() const {
  const OVThreads::OvLock guard(&_private->lock);
  return !_private->records.empty();
}

OvAuxinfoData OvAuxinfoQueue::popData() {
  const OVThreads::OvLock guard(&_private->lock);
  if (_private->records.empty()) return OvAuxinfoData(0, nullptr, 0, nullptr, 0);
  // This handle keeps the record alive when `pop_front` destroys the queue's own.
  OvAuxinfoData oldest = _private->records.front();
  _private->records.pop_front();
  return oldest;
}

int OvAuxinfoQueue::pushData(const OvAuxinfoData& data) {
  const OVThreads::OvLock guard(&_private->lock);
  _private->records.push_back(data);
  return OV_OK;
}

void OvAuxinfoQueue::lock() { _private->lock.enter(); }

void OvAuxinfoQueue::unlock() { _private->lock.leave(); }
