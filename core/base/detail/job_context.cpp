#include "core/base/detail/job_context.h"

#include <cstdio>

#include "core/arch/detail/file_system.h"
#include "core/base/log_buffer.h"

namespace {

thread_local std::shared_ptr<JobContext> currentJob;

}  // namespace

JobContext* JobContext::current() { return currentJob && !currentJob->_ended ? currentJob.get() : nullptr; }

std::shared_ptr<JobContext> JobContext::shared() { return current() ? currentJob : nullptr; }

bool JobContext::openLog(const Any& path) {
  closeLog();
  const std::scoped_lock lock(_mutex);
  _file = openClaimed(path, "w", _claim, WhenOpenFails::Keep);
  if (_file && !acceptsWrites(_file.get())) {
    _file.reset();
    _claim.release();
  }
  _path = _file ? path : Any();
  return _file != nullptr;
}

void JobContext::closeLog() {
  std::unique_lock lock(_mutex);
  if (!_file) return;
  const bool failed = std::ferror(_file.get()) != 0;
  const bool closed = std::fclose(_file.release()) == 0;
  _claim.release();
  const Any path = std::exchange(_path, Any());
  lock.unlock();
  // The file is closed by now, so the warning is kept in memory only.
  if (!closed || failed) ov_log()->warning("Failed to write the log file %s; it is incomplete", path.utf8().c_str());
}

void JobContext::copyToLog(const char* text) {
  std::unique_lock lock(_mutex);
  // Each message reaches the file as it is given, for those who follow the log while the job runs.
  if (!_file || (std::fprintf(_file.get(), "%s\n", text) >= 0 && std::fflush(_file.get()) == 0)) return;
  lock.unlock();
  // A file that has lost a message is not written further; the warning comes after the message that it lost.
  closeLog();
}

JobScope::JobScope(std::shared_ptr<JobContext> job) : _outer(std::exchange(currentJob, std::move(job))) {}

JobScope::~JobScope() { currentJob = std::move(_outer); }
