#pragma once

#include <list>
#include <mutex>

#include "core/base/export.h"
#include "core/media/frame.h"

/// A pool of frames that cycle between a producer and a consumer: from the "empty" list to the "full" one and back,
/// oldest first. No operation locks by itself; callers hold `lock` around each sequence of calls.
class OV_API OvFrameQue {
 public:
  /// Adds `n` frames, not inited, to the empty list. They belong to the queue and keep their addresses.
  int init(int n);
  /// Deletes the frames of both lists.
  void destroy();

  int nrEmpty() const { return int(_empty.size()); }
  int nrFull() const { return int(_full.size()); }
  /// The head of the list, which stays in it; null when the list has no frame.
  OvFrame* emptyBuffer() { return _empty.empty() ? nullptr : &_empty.front(); }
  OvFrame* fullBuffer() { return _full.empty() ? nullptr : &_full.front(); }
  /// Moves the head of the other list to the end of this one; asserts when there is none.
  void moveToFull();
  void moveToEmpty();

  /// The lock is recursive.
  void lock() { _mutex.lock(); }
  void unlock() { _mutex.unlock(); }

 private:
  std::list<OvFrame> _empty;
  std::list<OvFrame> _full;
  std::recursive_mutex _mutex;
};
