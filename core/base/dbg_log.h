#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include "core/base/export.h"
#include "core/base/format.h"
#include "core/base/log_level.h"
#include "core/value/any.h"

/// A host's receiver of the lines of the debug log.
class OV_API OvLogBase {
 public:
  virtual ~OvLogBase();

  /// `line` is the time stamp, a blank and the text, without tag or line break. Called on the thread that logs, with
  /// the debug log locked: it may write to the debug log, but never to the message buffer.
  virtual void logs(int level, const char16_t* line) = 0;
};

/// The process-wide log for developers: tagged, time-stamped lines of every level. Any thread may call any member.
class OV_API OvDbgLog {
 public:
  /// Never null, and usable even while the process exits.
  static OvDbgLog* instance();

  /// A copy shares the receiver and a standard stream, but gets no file.
  OvDbgLog(const OvDbgLog& other);
  OvDbgLog& operator=(const OvDbgLog& other);

  /// Sets the receiver (not owned; may be null) and the target: "stderr", "stdout", "dbgout", the path of a file to
  /// overwrite, or null for none. The variable OVVELMORA_DEBUG overrides `target`; the target in use stays open.
  /// Returns OV_ERR_FILE_WRITE when the file does not open; lines then go to the standard error stream.
  int init(const Any* target, OvLogBase* receiver);
  /// `init` with the current receiver.
  void setLogfile(const Any* target);
  /// `init` with the current target; null only removes the receiver. The old one is not called once this returns.
  void setLogger(OvLogBase* receiver);
  OvLogBase* logger() const { return _receiver; }
  /// Whether the target is "dbgout", the only one under which traces are printed.
  bool usesDebugOutput() const { return _debugOutput; }

  /// Writes `text` as it stands.
  void logs(int level, const char* text);
  void logs(int level, const std::string& text) { logs(level, text.c_str()); }

  void log(int level, const char* format, ...) OV_PRINTF(3, 4);
  void logV(int level, const char* format, va_list args) OV_PRINTF(3, 0);
  void error(const char* format, ...) OV_PRINTF(2, 3);
  void warning(const char* format, ...) OV_PRINTF(2, 3);
  void info(const char* format, ...) OV_PRINTF(2, 3);
  void debug(const char* format, ...) OV_PRINTF(2, 3);
  /// The same as `debug`.
  void write(const char* format, ...) OV_PRINTF(2, 3);
  void progress(const char* format, ...) OV_PRINTF(2, 3);

 private:
  OvDbgLog() = default;
  ~OvDbgLog() = default;

  bool _hasOutput() const { return _stream || _receiver || _debugOutput; }
  int _openTarget(const Any& target);
  void _closeTarget();
  void _finish();

  // Changed under the lock; atomic so that a log without output can be passed by without taking it.
  std::atomic<FILE*> _stream = nullptr;
  std::atomic<OvLogBase*> _receiver = nullptr;
  std::atomic<bool> _debugOutput = false;
  Any _target;
};

/// The debug log; the same as OvDbgLog::instance().
OV_API OvDbgLog* ov_dbg();
