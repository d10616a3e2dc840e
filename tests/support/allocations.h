#pragma once

/// Counts the allocations that any thread of the process makes while it lives.
class AllocationCounter {
 public:
  AllocationCounter();
  long count() const;

 private:
  long _start;
};
