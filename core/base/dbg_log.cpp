/*
 * Turns each log call into one tagged, time-stamped line and passes it to whichever outputs are
 * set: a C stream, a receiver and the debug trace. The printf-style members format through `logV`
 * into `logs`, which does the writing. `init` picks the target, and `setLogfile` and `setLogger`
 * go through it. They change the outputs under the same recursive lock that `logs` holds while it
 * writes, so a stream is not closed in the middle of a line.
 */
#include "core/base/dbg_log.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <type_traits>

#include "core/arch/platform.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/detail/varargs.h"
#include "core/base/file.h"
#include "core/base/status.h"
#include "core/base/util.h"
#include "core/value/date_time.h"
#include "core/value/timer.h"

namespace {

constexpr char kVariable[] = "OVVELMORA_DEBUG";
constexpr char kDeprecatedVariable[] = "OVQUORVEL_DEBUG";

// Never destroyed, so that the destructors of other statics can still log.
constinit std::recursive_mutex logMutex;
// A mutex with a real destructor would be destroyed at exit, and later log calls would lock a dead
// object.
static_assert(std::is_trivially_destructible_v<std::recursive_mutex>);

const char* tagOf(int level) {
  static constexpr struct {
    int level;
    const char* tag;
  } kTags[] = {{OV_LOG_CRITICAL, "[CRT]"}, {OV_LOG_ERROR, "[ERR]"}, {OV_LOG_WARNING, "[WRN]"},
               {OV_LOG_INFO, "[INF]"},     {OV_LOG_DEBUG, "[DBG]"}, {OV_LOG_PROGRESS, "[PRG]"}};
  for (const auto& entry : kTags) {
    if (entry.level == level) return entry.tag;
  }
  // A level outside the table gets an empty tag, and its line in the stream starts with a blank.
  return "";
}

bool isOwnFile(const FILE* stream) { return stream && stream != stdout && stream != stderr; }

// The old name counts only while the new one is not set at all: a new variable that is set but
// empty still hides it.
bool usesDeprecatedVariable() { return !std::getenv(kVariable) && std::getenv(kDeprecatedVariable); }

Any chooseTarget(const Any* configured) {
  const char* forced = std::getenv(usesDeprecatedVariable() ? kDeprecatedVariable : kVariable);
  // An empty value, or one that begins with 0, leaves the choice to the caller. That holds for "0"
  // and also for a path such as "0.log".
  if (forced && forced[0] != '\0' && forced[0] != '0') return forced;
  return configured ? configured->toString() : Any();
}

FILE* openStream(const Any& target) {
  if (target == "stderr") return stderr;
  if (target == "stdout") return stdout;
  // Not ovfopen, which would report a failure to this very log.
  return std::fopen(OvFile::osFname(target).asString(), "we");
}

}  // namespace

OvLogBase::~OvLogBase() = default;

OvDbgLog* ov_dbg() { return OvDbgLog::instance(); }

OvDbgLog* OvDbgLog::instance() {
  // At exit the log falls silent but stays alive: statics that are older than it log from their destructors.
  static OvDbgLog* const log = new OvDbgLog;
  static const ScopeExit finishAtExit([] { log->_finish(); });
  return log;
}

OvDbgLog::OvDbgLog(const OvDbgLog& other) { *this = other; }

OvDbgLog& OvDbgLog::operator=(const OvDbgLog& other) {
  if (this == &other) return *this;
  const std::lock_guard lock(logMutex);
  _closeTarget();
  _receiver = other.logger();
  // A stream that has to be closed stays with its one owner, since two logs would each close it.
  // When `other` writes to a file, this log keeps only the receiver and has no target.
  if (!isOwnFile(other._stream)) {
    _stream = other._stream.load();
    _target = other._target;
    _debugOutput = other.usesDebugOutput();
  }
  return *this;
}

int OvDbgLog::init(const Any* target, OvLogBase* receiver) {
  const std::lock_guard lock(logMutex);
  // Set before the targets are compared, because `setLogger` passes the current target and returns
  // early below.
  _receiver = receiver;
  // A value of its own: `setLogger` passes the address of `_target`, which `_closeTarget`
  // invalidates before the new target is opened.
  const Any chosen = chooseTarget(target);
  // Opening the same file again would empty it. After a failed open `_target` is "stderr", so the
  // same path is tried anew.
  if (chosen == _target) return OV_OK;
  _closeTarget();
  if (!chosen) return OV_OK;

  const int status = _openTarget(chosen);
  // Comes after the opening, so that the warning reaches the new target.
  if (usesDeprecatedVariable()) {
    warning("%s variable usage is DEPRECATED. Please use %s instead", kDeprecatedVariable, kVariable);
  }
  info("Log file version %s %s %s, started at %s", OvUtil::libraryVersion(), OvUtil::buildDate(), _target.asString(""),
       OvDateTime::now().pprint().asString(""));
  logs(OV_LOG_INFO, OvUtil::cpuDescription().asString());
  return status;
}

void OvDbgLog::setLogfile(const Any* target) {
  const std::lock_guard lock(logMutex);
  init(target, _receiver);
}

void OvDbgLog::setLogger(OvLogBase* receiver) {
  // Waits until a line that another thread is delivering to the old receiver is done.
  const std::lock_guard lock(logMutex);
  if (receiver) {
    init(&_target, receiver);
  } else {
    _receiver = nullptr;
  }
}

int OvDbgLog::_openTarget(const Any& target) {
  _target = target;
  if (target == "dbgout") {
    _debugOutput = true;
    return OV_OK;
  }
  _stream = openStream(target);
  if (_stream) return OV_OK;

  std::fprintf(stderr, "[DbgLog] *** Failed to open logfile %s for writing -> redirecting output to stderr\n",
               target.asString(""));
  _stream = stderr;
  // Names the stream really in use, for the comparison in `init`.
  _target = "stderr";
  return OV_ERR_FILE_WRITE;
}

void OvDbgLog::_closeTarget() {
  // Standard streams belong to the process and are only let go.
  if (FILE* stream = _stream.exchange(nullptr); isOwnFile(stream)) std::fclose(stream);
  _debugOutput = false;
  _target.invalidate();
}

void OvDbgLog::_finish() {
  const std::lock_guard lock(logMutex);
  try {
    // Logged while the outputs are still set; once they are removed below, `logs` returns early.
    logs(OV_LOG_INFO, "Log finished.");
  } catch (...) {
    // The receiver threw, and at exit there is nobody left to tell.
  }
  _closeTarget();
  _receiver = nullptr;
}

void OvDbgLog::logs(int level, const char* text) {
  // A failure is often logged before its errno is read.
  const ScopeExit keepErrno([error = errno] { errno = error; });
  // Read even when nothing is written: the first reading starts the clock.
  const double now = OvTimer::time();
  // A quick test without the lock. The outputs may change before the lock is taken, so each is
  // read again under it.
  if (!_hasOutput()) return;
  char stamp[OV_TIME_TEXT_SIZE];
  char line[OV_LOG_MAX_LENGTH + 1];
  ovFormatInto(line, "%s %s", OvTimer::strtime(stamp, now, OV_TIME_HMSM), text ? text : "");

  const std::lock_guard lock(logMutex);
  if (FILE* stream = _stream) {
    std::fprintf(stream, "%s %s\n", tagOf(level), line);
    // Flushed line by line, so that a crash does not lose what was logged before it.
    std::fflush(stream);
  }
  // Runs with the lock held; because the lock is recursive, the receiver can log from here on the
  // same thread.
  if (OvLogBase* receiver = _receiver) receiver->logs(level, Any(line).toWString().asWString());
  if (_debugOutput) debug_trace1(tagOf(level), line);
}

void OvDbgLog::logV(int level, const char* format, va_list args) {
  char text[OV_LOG_MAX_LENGTH + 1];
  ovFormatIntoV(text, format, args);
  logs(level, text);
}

void OvDbgLog::log(int level, const char* format, ...) { OV_WITH_VARARGS(format, logV(level, format, args)); }
void OvDbgLog::error(const char* format, ...) { OV_WITH_VARARGS(format, logV(OV_LOG_ERROR, format, args)); }
void OvDbgLog::warning(const char* format, ...) { OV_WITH_VARARGS(format, logV(OV_LOG_WARNING, format, args)); }
void OvDbgLog::info(const char* format, ...) { OV_WITH_VARARGS(format, logV(OV_LOG_INFO, format, args)); }
void OvDbgLog::debug(const char* format, ...) { OV_WITH_VARARGS(format, logV(OV_LOG_DEBUG, format, args)); }
void OvDbgLog::write(const char* format, ...) { OV_WITH_VARARGS(format, logV(OV_LOG_DEBUG, format, args)); }
void OvDbgLog::progress(const char* format, ...) { OV_WITH_VARARGS(format, logV(OV_LOG_PROGRESS, format, args)); }
