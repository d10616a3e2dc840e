#pragma once

#include <utility>

/// Runs a function when the scope is left, by a return or by an exception. The function must not throw.
template <class Action>
class ScopeExit {
 public:
  [[nodiscard]] explicit ScopeExit(Action action) : _action(std::move(action)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (_active) _action();
  }

  /// The function will not run: for a roll-back that is no longer needed.
  void dismiss() { _active = false; }

 private:
  Action _action;
  bool _active = true;
};
