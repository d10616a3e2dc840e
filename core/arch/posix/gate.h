#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

/// A count of passes that threads wait for: what semaphores, events and the end of a thread have in common.
class Gate {
 public:
  /// A gate that stays open lets every wait through without using up a pass.
  Gate(int passes, int maxPasses, bool staysOpen) : _passes(passes), _maxPasses(maxPasses), _staysOpen(staysOpen) {}

  /// Adds a pass and returns how many there were before; nothing when the maximum is reached.
  std::optional<int> open();
  void shut();
  /// False after a time-out. A negative time never ends.
  bool wait(int ms);

 private:
  std::mutex _lock;
  std::condition_variable _released;
  // A pass goes straight to the longest waiter, so that a `shut` or a newer wait cannot take it away again.
  std::vector<bool*> _waiters;
  int _passes;
  const int _maxPasses;
  const bool _staysOpen;
};
