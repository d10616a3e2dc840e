#include "core/stream/auxinfo_observer.h"

#include "core/base/dbg_log.h"
#include "core/base/status.h"
#include "core/stream/auxinfo.h"
#include "core/stream/detail/slots.h"

int OvWriteProgressObserver::auxCb(unsigned int param, unsigned int id, void* info, unsigned int size) {
  if (id != WRITE_TRACE_INFO || param != OV_WRITE_TRACE_PARAM) return OV_OK;
  const auto trace = readInfo<OvAuxWriteTrace>(info, size);
  if (trace && (trace->kind == OV_WRITE_TRACE_COPYBYTES || trace->kind == OV_WRITE_TRACE_CONFIRM)) {
    _bytes += trace->result;
    ++_writes;
  }
  return OV_OK;
}

void OvWriteProgressObserver::reset() {
  _bytes = 0;
  _writes = 0;
}

int OvAuxInfoObserverList::registerObserver(OvAuxInfoObserver* observer) {
  if (contains(observer)) {
    ov_dbg()->error("Observer already registered!!");
    return OV_ERR_FAILED;
  }
  append(observer);
  return OV_OK;
}

int OvAuxInfoObserverList::unregisterObserver(OvAuxInfoObserver* observer) {
  const int index = find(observer);
  if (index < 0) return OV_ERR_FAILED;
  remove(index);
  return OV_OK;
}

int OvAuxInfoObserverList::unregisterAll() {
  clear();
  return OV_OK;
}

void OvAuxInfoObserverList::notify(unsigned int param, unsigned int id, void* info, unsigned int infoSize) {
  for (int i = 0; i < size(); ++i) at(i)->auxCb(param, id, info, infoSize);
}

int32_t OvAuxInfoObserverList::dispatch(void* list, uint32_t param, uint32_t id, void* info, uint32_t size) {
  static_cast<OvAuxInfoObserverList*>(list)->notify(param, id, info, size);
  return OV_OK;
}
