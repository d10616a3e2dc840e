#include "core/base/log_buffer.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "core/arch/detail/file_claim.h"
#include "core/arch/platform.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/job_context.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/detail/varargs.h"
#include "core/base/status.h"
#include "core/value/any_dict.h"

namespace {

// Shared by all buffers, and always taken before the lock of the debug log.
constinit std::recursive_mutex bufferMutex;

// The claim on each buffer's open file, under the lock above.
std::map<const OvLogBuffer*, FileClaim>& logFileClaims() {
  static auto* const claims = new std::map<const OvLogBuffer*, FileClaim>;
  return *claims;
}

}  // namespace

OvLogBuffer* ov_log() {
  // At exit only the file is closed: statics that are older than the buffer log from their destructors.
  static OvLogBuffer* const buffer = new OvLogBuffer;
  static const ScopeExit closeAtExit([] { buffer->setLogFile({}); });
  return buffer;
}

OvLogBuffer::OvLogBuffer(const OvLogBuffer& other) { *this = other; }

OvLogBuffer& OvLogBuffer::operator=(const OvLogBuffer& other) {
  if (this == &other) return *this;
  const std::lock_guard lock(bufferMutex);
  // A warning about this buffer's own file belongs to what the copy replaces.
  _closeFile();
  _messages = other._messages;
  _maxMessages = other._maxMessages;
  _writeCounter = other.getWriteCntr();
  _errors = other._errors;
  _warnings = other._warnings;
  return *this;
}

OvLogBuffer::~OvLogBuffer() {
  const std::lock_guard lock(bufferMutex);
  _closeFile();
}

void OvLogBuffer::logs(int level, const char* text) {
  // A failure is often logged before its errno is read.
  const ScopeExit keepErrno([error = errno] { errno = error; });
  const std::lock_guard lock(bufferMutex);
  ++_writeCounter;
  while (_messages.size() > std::max(_maxMessages, 0)) _messages.remove(0);
  if (!text) return;

  if (level == OV_LOG_ERROR) ++_errors;
  if (level == OV_LOG_WARNING) ++_warnings;
  // Each message reaches the file as it is logged, for a host that follows it, and for a crash to lose none.
  const bool mirrored = !_file || (std::fprintf(_file, "%s\n", text) >= 0 && std::fflush(_file) == 0);
  _messages.append(AnyDict("text", text, "type", level));
  // The messages of a job go to its own log as well as to the host's file.
  if (JobContext* job = JobContext::current(); job && this == ov_log()) job->copyToLog(text);
  ov_dbg()->logs(level, text);
  // A file that has lost a message is not written further; the warning comes after the message that it lost.
  if (!mirrored) _closeFile();
}

void OvLogBuffer::logs(int level, const Any& text) {
  if (text.isText()) logs(level, text.toString().asString());
}

void OvLogBuffer::logV(int level, const char* format, va_list args) {
  char text[OV_LOG_MAX_LENGTH + 1];
  ovFormatIntoV(text, format, args);
  logs(level, text);
}

void OvLogBuffer::log(int level, const char* format, ...) { OV_WITH_VARARGS(format, logV(level, format, args)); }
void OvLogBuffer::error(const char* format, ...) { OV_WITH_VARARGS(format, logV(OV_LOG_ERROR, format, args)); }
void OvLogBuffer::warning(const char* format, ...) { OV_WITH_VARARGS(format, logV(OV_LOG_WARNING, format, args)); }
void OvLogBuffer::info(const char* format, ...) { OV_WITH_VARARGS(format, logV(OV_LOG_INFO, format, args)); }
void OvLogBuffer::header(const char* format, ...) { OV_WITH_VARARGS(format, logV(OV_LOG_HEADER, format, args)); }
void OvLogBuffer::progress(const char* format, ...) { OV_WITH_VARARGS(format, logV(OV_LOG_PROGRESS, format, args)); }
void OvLogBuffer::fappend(const char* format, ...) { OV_WITH_VARARGS(format, logV(OV_LOG_INFO, format, args)); }

int OvLogBuffer::nrMessages() const {
  const std::lock_guard lock(bufferMutex);
  return _messages.size();
}

void OvLogBuffer::setMaxMessages(int count) {
  const std::lock_guard lock(bufferMutex);
  _maxMessages = count;
}

void OvLogBuffer::clear() {
  const std::lock_guard lock(bufferMutex);
  ++_writeCounter;
  clearStatus();
  _messages.clear();
}

void OvLogBuffer::clearStatus() {
  const std::lock_guard lock(bufferMutex);
  _errors = 0;
  _warnings = 0;
}

int OvLogBuffer::nrErrors() const {
  const std::lock_guard lock(bufferMutex);
  return _errors;
}

int OvLogBuffer::nrWarnings() const {
  const std::lock_guard lock(bufferMutex);
  return _warnings;
}

int OvLogBuffer::getSince(AnyVector& out, int index) const {
  const std::lock_guard lock(bufferMutex);
  const int count = _messages.size();
  const int first = std::min(index, count - 2) + 1;
  out.clear();
  if (first < 0) return -1;
  for (int i = first; i < count; ++i) out.append(_messages[i]);
  return count;
}

int OvLogBuffer::setLogFile(const Any& path) {
  const std::lock_guard lock(bufferMutex);
  _closeFile();
  if (path) _file = openClaimed(path, "w", logFileClaims()[this], WhenOpenFails::Keep).release();
  if (!_file) logFileClaims().erase(this);
  _filePath = _file ? path : Any();
  return _file ? OV_OK : OV_ERR_FAILED;
}

void OvLogBuffer::_closeFile() {
  if (!_file) return;
  const bool failed = std::ferror(_file) != 0;
  // Closed first, so that the warning is kept in memory only.
  const bool closed = std::fclose(std::exchange(_file, nullptr)) == 0;
  logFileClaims().erase(this);
  if (!closed || failed) {
    warning("Failed to write the log file %s; it is incomplete", _filePath.utf8().c_str());
  }
}
