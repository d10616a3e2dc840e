#pragma once

#include <atomic>
#include <cstdio>

#include "core/base/export.h"
#include "core/base/format.h"
#include "core/base/log_level.h"
#include "core/value/any_vector.h"

/// The messages meant for the user, kept for the host to read back as dictionaries {"text", "type"}, where "type" is
/// the level. Each also goes to the debug log. Any thread may call any member.
class OV_API OvLogBuffer {
 public:
  OvLogBuffer() = default;
  /// A copy has the messages and the counters, but gets no file.
  OvLogBuffer(const OvLogBuffer& other);
  OvLogBuffer& operator=(const OvLogBuffer& other);
  virtual ~OvLogBuffer();

  /// Adds `text` as it stands. Every other way of writing ends here.
  virtual void logs(int level, const char* text);
  /// Takes narrow or wide text and ignores any other value.
  void logs(int level, const Any& text);
  void append(const char* text, int level) { logs(level, text); }
  void append(const Any& text, int level) { logs(level, text); }

  void log(int level, const char* format, ...) OV_PRINTF(3, 4);
  void logV(int level, const char* format, va_list args) OV_PRINTF(3, 0);
  void error(const char* format, ...) OV_PRINTF(2, 3);
  void warning(const char* format, ...) OV_PRINTF(2, 3);
  void info(const char* format, ...) OV_PRINTF(2, 3);
  void header(const char* format, ...) OV_PRINTF(2, 3);
  void progress(const char* format, ...) OV_PRINTF(2, 3);
  /// The same as `info`.
  void fappend(const char* format, ...) OV_PRINTF(2, 3);

  int nrMessages() const;
  /// Old messages are dropped before a new one is added, so the buffer holds up to `count` + 1. At first 200.
  void setMaxMessages(int count);
  /// Removes the messages and clears the status; the file stays open.
  void clear();
  /// Sets the numbers of errors and warnings to 0.
  void clearStatus();
  int nrErrors() const;
  int nrWarnings() const;
  /// Grows with every write and every `clear`; cheap to poll.
  int getWriteCntr() const { return _writeCounter; }

  /// Replaces `out` by the messages after position `index`, or by the newest if there are none after it. Positions
  /// count from the oldest message held. Returns the number of messages held, or -1 when nothing was copied.
  int getSince(AnyVector& out, int index) const;
  int getAll(AnyVector& out) const { return getSince(out, -1); }

  /// Closes the current file and copies later messages to `path`, overwriting it; an invalid or empty path only
  /// closes. Returns OV_OK when a file is open afterwards, else OV_ERR_FAILED. A file that cannot be written is closed
  /// at the first failure, with a warning among the messages.
  int setLogFile(const Any& path);

 private:
  void _closeFile();

  AnyVector _messages;
  int _maxMessages = 200;
  std::atomic<int> _writeCounter = 0;
  FILE* _file = nullptr;
  Any _filePath;  // Of the open file, for the warning when it cannot be written.
  int _errors = 0;
  int _warnings = 0;
};

/// The process-wide message buffer. Never null, and usable even while the process exits.
OV_API OvLogBuffer* ov_log();
