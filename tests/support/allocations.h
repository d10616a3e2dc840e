#pragma once

/// Counts the allocations that any thread of the process makes while it lives, from the moment that none has allocated
/// for a little while (or two seconds have passed), so that threads still starting up are not counted.
class AllocationCounter {
 public:
  AllocationCounter();
  long count() const;

 private:
  long _start;
};

/// While it lives, `new` succeeds only `allowed` more times. It has no effect under a sanitizer.
class AllocationLimit {
 public:
  static bool works();

  explicit AllocationLimit(long allowed);
  ~AllocationLimit();
};

/// Lets the address space of the process grow by only `bytes` more, for good: for the child of a death test, where an
/// allocation that the machine could not hold fails at once. It has no effect under a sanitizer, which reserves more.
void limitAddressSpace(long bytes);
