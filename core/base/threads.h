#pragma once

#include "core/arch/thread.h"
#include "core/base/export.h"

namespace OVThreads {

/// A recursive lock. Copying and assignment leave each object with a lock of its own.
class OV_API OvCriticalSection {
 public:
  OvCriticalSection();
  OvCriticalSection(const OvCriticalSection&) : OvCriticalSection() {}
  OvCriticalSection& operator=(const OvCriticalSection&) { return *this; }
  ~OvCriticalSection();

  void enter();
  void leave();

 private:
  OvArchCritSec _section;
};

/// Holds a critical section for as long as it lives. Assignment leaves each guard with the section it entered.
class OV_API OvLock {
 public:
  [[nodiscard]] explicit OvLock(OvCriticalSection* section) : _section(section) { _section->enter(); }
  OvLock(const OvLock&) = delete;
  OvLock& operator=(const OvLock&) { return *this; }
  ~OvLock() { _section->leave(); }

 private:
  OvCriticalSection* _section;
};

/// An event that resets itself. Copying and assignment leave each object with an event of its own.
class OV_API OvEvent {
 public:
  OvEvent();
  OvEvent(const OvEvent&) : OvEvent() {}
  OvEvent& operator=(const OvEvent&) { return *this; }
  ~OvEvent();

  /// Releases one waiting thread, or the next `wait` when none waits.
  void post();
  void wait(int ms = OV_WAIT_FOREVER);

 private:
  OvEventHandle _event = nullptr;
};

}  // namespace OVThreads
