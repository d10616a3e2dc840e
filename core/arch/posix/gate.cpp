/*
 * Each blocked wait queues the address of a flag on its own stack. Opening the gate sets one flag
 * or all of them and wakes every thread, and each then looks only at its own flag.
 */
#include "core/arch/posix/gate.h"

#include <chrono>

std::optional<int> Gate::open() {
  const std::scoped_lock lock(_lock);
  if (_passes == _maxPasses) return std::nullopt;

  const int previous = _passes;
  if (_staysOpen) {
    ++_passes;
    for (bool* released : _waiters) *released = true;
    _waiters.clear();
  } else if (_waiters.empty()) {
    ++_passes;
  } else {
    *_waiters.front() = true;
    _waiters.erase(_waiters.begin());
  }
  // Under the lock, because a released thread may destroy the gate at once.
  _released.notify_all();
  return previous;
}

void Gate::shut() {
  const std::scoped_lock lock(_lock);
  _passes = 0;
}

bool Gate::wait(int ms) {
  std::unique_lock lock(_lock);
  if (_passes > 0) {
    if (!_staysOpen) --_passes;
    return true;
  }
  if (ms == 0) return false;

  bool released = false;
  const auto isReleased = [&] { return released; };
  _waiters.push_back(&released);
  if (ms < 0) {
    _released.wait(lock, isReleased);
  } else if (!_released.wait_for(lock, std::chrono::milliseconds(ms), isReleased)) {
    // The flag dies with this call, so it must leave the queue first: a later `open` would write
    // to it and waste its pass.
    std::erase(_waiters, &released);
  }
  return released;
}
