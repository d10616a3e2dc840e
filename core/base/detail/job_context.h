#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "core/arch/detail/file_claim.h"
#include "core/value/any.h"

/// What the threads of one job share. A thread works for the job whose scope it is in, and a thread that the library
/// starts for a codec works for the job of the thread that started it, so that the job's messages go to the job's own
/// log and its threads are known as the job's. A thread that outlives the job, such as one of a pool that a codec
/// keeps, works for no job from the job's end on.
class JobContext {
 public:
  /// The job that the calling thread works for, or null.
  static JobContext* current();
  static std::shared_ptr<JobContext> shared();

  /// From now on no thread works for the job.
  void end() { _ended = true; }

  /// Copies the messages of the job's threads to `path`, overwriting it, until `closeLog`. False when it does not open.
  bool openLog(const Any& path);
  /// A file that has lost a message gets a warning among the messages.
  void closeLog();
  /// For the message buffer.
  void copyToLog(const char* text);

 private:
  std::atomic<bool> _ended = false;
  std::mutex _mutex;
  FilePtr _file;
  FileClaim _claim;
  Any _path;
};

/// Makes the calling thread work for `job` (none for null) while it lives.
class JobScope {
 public:
  explicit JobScope(std::shared_ptr<JobContext> job);
  JobScope(const JobScope&) = delete;
  JobScope& operator=(const JobScope&) = delete;
  ~JobScope();

 private:
  std::shared_ptr<JobContext> _outer;
};

/// A thread that runs `work` for the job of the calling thread. Throws as std::thread does.
template <class Work>
std::thread startJobThread(Work work) {
  return std::thread([job = JobContext::shared(), work = std::move(work)]() mutable {
    const JobScope scope(std::move(job));
    work();
  });
}
