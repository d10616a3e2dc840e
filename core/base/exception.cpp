/*
 * Stores the text that the library's exceptions carry and turns a failed assertion into a logged,
 * thrown one. The base class owns one heap copy of the message, made on construction or assignment
 * and freed on destruction; the derived classes only supply a default for a null message. An
 * assertion goes from its source position through formatting to the debug log, and then to the
 * throw.
 */
#include "core/base/exception.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/base/dbg_log.h"
#include "core/base/format.h"

namespace {

constexpr size_t kMaxMessageLength = 1023;

// Without memory the message is lost, but the exception is still thrown.
char* copyMessage(const char* message) { return message ? strndup(message, kMaxMessageLength) : nullptr; }

std::string withoutExtension(std::string_view path) {
  // Searching for both characters finds a dot only when no slash follows it: "any.cpp" loses its
  // ending, while "lib.d/any" stays whole.
  const size_t last = path.find_last_of("./");
  return std::string(last != path.npos && path[last] == '.' ? path.substr(0, last) : path);
}

}  // namespace

OvException::OvException(const char* message) noexcept : _message(copyMessage(message)) {}

OvException::OvException(const OvException& other) noexcept : OvException(other._message) {}

OvException& OvException::operator=(const OvException& other) noexcept {
  // Without this test, assigning an object to itself would copy from the buffer just freed.
  if (this != &other) {
    std::free(_message);
    _message = copyMessage(other._message);
  }
  return *this;
}

OvException::~OvException() { std::free(_message); }

const char* OvException::what() const { return _message ? _message : "Velmora SDK exception"; }

// The destructors are defined here so that the library, hosts and plug-ins all share one identity for each class.

OvParamException::OvParamException(const char* message) noexcept
    : OvException(message ? message : "unknown parameter") {}

OvParamException::~OvParamException() = default;

OvAssertFailure::OvAssertFailure(const char* message) noexcept : OvException(message ? message : "assertion failure") {}

OvAssertFailure::~OvAssertFailure() = default;

OvFileException::OvFileException(const char* message) noexcept : OvException(message ? message : "file access error") {}

OvFileException::~OvFileException() = default;

void ovAssertFail(const char* where, const char* message) {
  std::string text = ovFormat("*** Assertion failed at %s", where ? where : "");
  if (message) text.append(": \n").append(message);
  ov_dbg()->logs(OV_LOG_ERROR, text);
  // The exception keeps its own copy, so `text` may end here.
  throw OvAssertFailure(text.c_str());
}

void ovAssertFailAt(const char* file, int line, const char* message) {
  ovAssertFail(ovFormat("%s(%d)", withoutExtension(file).c_str(), line).c_str(), message);
}

void ovAssertFailAt(const char* file, int line, const std::string& message) {
  ovAssertFailAt(file, line, message.c_str());
}
