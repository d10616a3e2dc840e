#pragma once

// Threads, semaphores, events and critical sections over opaque handles. The caller holds a handle and passes it by
// address; a null handle means "none". Time-outs are milliseconds of the monotonic clock, and a negative one never
// ends.

#include <pthread.h>

#include <cstdint>

#include "core/base/export.h"

inline constexpr int OV_WAIT_FOREVER = -1;
inline constexpr int OV_WAIT_SIGNALLED = 0;
inline constexpr int OV_WAIT_TIMEOUT = 258;  ///< The wait timed out or failed.
inline constexpr int OV_CREATE_FAILED = 1;   ///< A create function made nothing and left a null handle.

using OvSemHandle = struct OvArchSemaphore*;
using OvEventHandle = struct OvArchEvent*;
using OvThreadHandle = struct OvArchThread*;
using OvThreadId = uint32_t;
using OvThreadProc = unsigned (*)(void* argument);

/// A recursive lock that the caller stores.
struct OvArchCritSec {
  pthread_mutex_t mutex;
};

/// Returns 0 or OV_CREATE_FAILED.
OV_API int ov_arch_sem_create(OvSemHandle* sem, int initialCount, int maxCount);
/// Returns OV_WAIT_SIGNALLED or OV_WAIT_TIMEOUT.
OV_API int ov_arch_sem_wait(const OvSemHandle* sem, int ms);
/// Returns non-zero on success; a post at the maximum count fails.
OV_API int ov_arch_sem_post(const OvSemHandle* sem, int* previousCount = nullptr);
OV_API void ov_arch_sem_close(OvSemHandle* sem);
OV_API bool ov_arch_sem_is_valid(const OvSemHandle* sem);
/// Makes the handle null without closing it.
OV_API void ov_arch_sem_clear(OvSemHandle* sem);

/// Returns 0 or OV_CREATE_FAILED. An event without manual reset lets one wait pass each time it is set.
OV_API int ov_arch_event_create(OvEventHandle* event, bool manualReset, bool signalled);
/// Returns non-zero on success.
OV_API int ov_arch_event_set(const OvEventHandle* event);
/// Returns non-zero on success.
OV_API int ov_arch_event_reset(const OvEventHandle* event);
/// Returns OV_WAIT_SIGNALLED or OV_WAIT_TIMEOUT.
OV_API int ov_arch_event_wait(const OvEventHandle* event, int ms);
/// Returns non-zero on success.
OV_API int ov_arch_event_close(OvEventHandle* event);
OV_API bool ov_arch_event_is_valid(const OvEventHandle* event);
/// Makes the handle null without closing it.
OV_API void ov_arch_event_clear(OvEventHandle* event);

/// Starts the thread at once; returns 0 or OV_CREATE_FAILED. An exception that leaves `proc` is logged and dropped.
OV_API int ov_arch_thread_create(OvThreadHandle* thread, OvThreadProc proc, void* argument, OvThreadId* id = nullptr);
/// Waits for the thread to end and returns 0, after a time-out too. The handle stays open, and any number of threads
/// may join it any number of times.
OV_API int ov_arch_thread_join(const OvThreadHandle* thread, int ms);
/// A thread that still runs goes on by itself. Returns 0, as do the thread functions below.
OV_API int ov_arch_thread_close(OvThreadHandle* thread);
/// Stores a handle that stands for whichever thread uses it. It needs no closing.
OV_API int ov_arch_thread_self(OvThreadHandle* thread);
OV_API int ov_arch_thread_self_id(OvThreadId* id);
OV_API int ov_arch_thread_set_affinity(const OvThreadHandle* thread, uint32_t processorMask);
/// The priority is a number kept for each thread, 0 at its start. It never reaches the scheduler, because an
/// unprivileged thread that has lowered its priority cannot raise it again.
OV_API int ov_arch_thread_get_priority(const OvThreadHandle* thread, int* priority);
OV_API int ov_arch_thread_set_priority(const OvThreadHandle* thread, int priority);
OV_API bool ov_arch_thread_id_equal(const OvThreadId* a, const OvThreadId* b);
OV_API bool ov_arch_thread_is_valid(const OvThreadHandle* thread);
/// Makes the handle null without closing it.
OV_API void ov_arch_thread_clear(OvThreadHandle* thread);

/// Returns 0.
OV_API int ov_arch_critsec_init(OvArchCritSec* section);
OV_API void ov_arch_critsec_delete(OvArchCritSec* section);
OV_API void ov_arch_critsec_enter(OvArchCritSec* section);
OV_API void ov_arch_critsec_leave(OvArchCritSec* section);

/// Suspends the calling thread; 0 only yields the processor.
OV_API void ov_arch_sleep(int ms);
