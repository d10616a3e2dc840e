/*
 * Counts allocations by replacing the global operator new, or through the sanitizer's malloc hook
 * in a sanitizer build. One counter for the whole process serves both classes: AllocationCounter
 * remembers its value and reports the growth, while AllocationLimit sets a ceiling that operator
 * new compares it with. A sanitizer build refuses nothing, so works() tells a test whether a limit
 * has any effect.
 */
#include "tests/support/allocations.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>

namespace {

constexpr long kNoLimit = std::numeric_limits<long>::max();

std::atomic<long> allocations = 0;
// A value that the counter may reach, not a number of allocations left.
std::atomic<long> limit = kNoLimit;

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// A sanitizer needs its own operator new for its checks, and calls this for each allocation.
extern "C" __attribute__((visibility("default"))) void __sanitizer_malloc_hook(const volatile void*, size_t) {
  allocations.fetch_add(1, std::memory_order_relaxed);
}

bool AllocationLimit::works() { return false; }

void limitAddressSpace(long) {}

#else

void* operator new(size_t size, std::align_val_t alignment) {
  void* memory = nullptr;
  // fetch_add returns the count before this call: with 10 counted and 2 allowed the limit is 12,
  // so the calls that see 10 and 11 may go on and the one that sees 12 throws. Refused calls are
  // counted too.
  const bool allowed = allocations.fetch_add(1, std::memory_order_relaxed) < limit;
  // posix_memalign may give null for 0 bytes, which new must not return, so an empty request takes
  // 1.
  if (allowed && posix_memalign(&memory, size_t(alignment), size ? size : 1) == 0) return memory;
  throw std::bad_alloc();
}

void* operator new(size_t size) { return operator new (size, std::align_val_t{alignof(std::max_align_t)}); }

void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, size_t) noexcept { std::free(memory); }

void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }

void operator delete(void* memory, size_t, std::align_val_t) noexcept { std::free(memory); }

bool AllocationLimit::works() { return true; }

void limitAddressSpace(long bytes) {
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (pages == 0) std::abort();
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0) std::abort();
  // RLIMIT_AS covers the whole address space, so what is mapped already is added to the allowance.
  limit.rlim_cur = rlim_t(pages * sysconf(_SC_PAGESIZE) + bytes);
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::abort();
}

#endif

AllocationCounter::AllocationCounter() {
  // A thread that was started just before may still be setting itself up, which allocates, when the machine is busy.
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  for (long seen = allocations; std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(20ms);
    const long now = allocations;
    if (now == seen) break;
    seen = now;
  }
  _start = allocations;
}

long AllocationCounter::count() const { return allocations - _start; }

AllocationLimit::AllocationLimit(long allowed) { limit = allocations + allowed; }

AllocationLimit::~AllocationLimit() { limit = kNoLimit; }
