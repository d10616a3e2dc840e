#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/value/ptr_list.h"

/// A unit of work for the worker pool. It belongs to the caller.
class OV_API OvRunTask {
 public:
  virtual ~OvRunTask() = default;
  virtual void run() = 0;
};

/// A pool of worker threads that runs lists of tasks while the caller waits. Any thread may call it, and calls take
/// turns; a task must not call the pool that runs it.
class OV_API OvParallelProcessor {
 public:
  /// Sized for one worker per processor. The workers start with `init` or the first `execute`.
  OvParallelProcessor();
  OvParallelProcessor(const OvParallelProcessor&) = delete;
  /// Leaves each pool with its own workers.
  OvParallelProcessor& operator=(const OvParallelProcessor&) { return *this; }
  ~OvParallelProcessor();

  /// Restarts the pool with `threads` workers: below 1 means one per processor, and 1 means none. Returns 0.
  int init(int threads = 0);
  /// Stops the workers; the next `execute` starts as many again.
  void cleanup();
  int nrThreads() const;

  /// Runs every task once and returns 0 when all have finished. A single task, and any list in a pool without workers,
  /// runs on the calling thread. When tasks throw, the exception of the earliest in the list reaches the caller.
  int execute(const TPtrList<OvRunTask>& tasks);

 private:
  class ParallelImpl;
  using Job = void (*)(const void* context, int index);

  template <class Work>
  friend void forEachIndex(OvParallelProcessor& pool, int count, const Work& work);
  friend OvParallelProcessor* ov_parallel();
  void _run(int count, Job job, const void* context);

  std::unique_ptr<ParallelImpl> _impl;
};

/// The pool that the whole process shares. A forked child gets one of the same size, whose workers start when it is
/// used.
OV_API OvParallelProcessor* ov_parallel();
