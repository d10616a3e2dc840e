/*
 * Forwards each call to the platform's critical section or event, which the constructor creates
 * and the destructor releases.
 */
#include "core/base/threads.h"

#include <new>

#include "core/base/status.h"

namespace OVThreads {

OvCriticalSection::OvCriticalSection() { ov_arch_critsec_init(&_section); }

OvCriticalSection::~OvCriticalSection() { ov_arch_critsec_delete(&_section); }

void OvCriticalSection::enter() { ov_arch_critsec_enter(&_section); }

void OvCriticalSection::leave() { ov_arch_critsec_leave(&_section); }

OvEvent::OvEvent() {
  // A constructor has no status to return, so failure throws and no object without an event comes
  // to exist.
  if (ov_arch_event_create(&_event, /*manualReset=*/false, /*signalled=*/false) != OV_OK) throw std::bad_alloc();
}

OvEvent::~OvEvent() { ov_arch_event_close(&_event); }

void OvEvent::post() { ov_arch_event_set(&_event); }

void OvEvent::wait(int ms) { ov_arch_event_wait(&_event, ms); }

}  // namespace OVThreads
