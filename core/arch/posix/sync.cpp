// Semaphores, events and critical sections.

#include <new>
#include <utility>

#include "core/arch/posix/gate.h"
#include "core/arch/thread.h"
#include "core/base/status.h"

// Each wait uses up one pass, so the passes are the semaphore's count.
struct OvArchSemaphore : Gate {
  OvArchSemaphore(int count, int maxCount) : Gate(count, maxCount, false) {}
};

// Has one pass at most. With manual reset it lets every wait through until it is shut; otherwise
// one wait takes the pass, which resets the event.
struct OvArchEvent : Gate {
  OvArchEvent(bool manualReset, bool signalled) : Gate(signalled ? 1 : 0, 1, manualReset) {}
};

namespace {

// A null gate counts as a time-out at once, even when `ms` asks for an endless wait.
int waitAt(Gate* gate, int ms) { return gate && gate->wait(ms) ? OV_WAIT_SIGNALLED : OV_WAIT_TIMEOUT; }

}  // namespace

int ov_arch_sem_create(OvSemHandle* sem, int initialCount, int maxCount) {
  // The bounds keep the count from starting above its maximum. A bad count and a failed allocation
  // both leave a null handle.
  const bool countsFit = maxCount > 0 && initialCount >= 0 && initialCount <= maxCount;
  *sem = countsFit ? new (std::nothrow) OvArchSemaphore(initialCount, maxCount) : nullptr;
  return *sem ? OV_OK : OV_CREATE_FAILED;
}

int ov_arch_sem_wait(const OvSemHandle* sem, int ms) { return waitAt(*sem, ms); }

int ov_arch_sem_post(const OvSemHandle* sem, int* previousCount) {
  if (!*sem) return false;
  // Empty at the maximum, and `previousCount` is then left alone. A post that releases a waiting
  // thread reports 0, since threads wait only while there are no passes.
  const std::optional<int> previous = (*sem)->open();
  if (previous && previousCount) *previousCount = *previous;
  return previous.has_value();
}

// The handle is null afterwards, so closing it again does nothing. No thread may still be waiting,
// because the gate's lock goes too.
void ov_arch_sem_close(OvSemHandle* sem) { delete std::exchange(*sem, nullptr); }

bool ov_arch_sem_is_valid(const OvSemHandle* sem) { return *sem != nullptr; }

// Only forgets the handle; the semaphore is not freed.
void ov_arch_sem_clear(OvSemHandle* sem) { *sem = nullptr; }

int ov_arch_event_create(OvEventHandle* event, bool manualReset, bool signalled) {
  *event = new (std::nothrow) OvArchEvent(manualReset, signalled);
  return *event ? OV_OK : OV_CREATE_FAILED;
}

// Setting an event that is already set succeeds too: the gate refuses a second pass, and that
// answer is ignored.
int ov_arch_event_set(const OvEventHandle* event) {
  if (!*event) return false;
  (*event)->open();
  return true;
}

// A thread that was already released stays released, even if it has not run yet.
int ov_arch_event_reset(const OvEventHandle* event) {
  if (!*event) return false;
  (*event)->shut();
  return true;
}

int ov_arch_event_wait(const OvEventHandle* event, int ms) { return waitAt(*event, ms); }

int ov_arch_event_close(OvEventHandle* event) {
  if (!*event) return false;
  delete std::exchange(*event, nullptr);
  return true;
}

bool ov_arch_event_is_valid(const OvEventHandle* event) { return *event != nullptr; }

void ov_arch_event_clear(OvEventHandle* event) { *event = nullptr; }

int ov_arch_critsec_init(OvArchCritSec* section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // Lets the thread inside enter again; it must leave as many times as it entered.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  return 0;
}

void ov_arch_critsec_delete(OvArchCritSec* section) { pthread_mutex_destroy(&section->mutex); }

void ov_arch_critsec_enter(OvArchCritSec* section) { pthread_mutex_lock(&section->mutex); }

void ov_arch_critsec_leave(OvArchCritSec* section) { pthread_mutex_unlock(&section->mutex); }
