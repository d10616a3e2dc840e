#pragma once

#include <string>

#include "core/base/export.h"

/// The base of all that the library throws. It is no std::exception, so `catch (std::exception&)` misses it.
class OV_API OvException {
 public:
  /// Keeps a copy of the first 1023 characters of `message`.
  explicit OvException(const char* message = nullptr) noexcept;
  OvException(const OvException& other) noexcept;
  OvException& operator=(const OvException& other) noexcept;
  virtual ~OvException();

  /// Never null: without a message, a general text.
  virtual const char* what() const;
  operator const char*() const { return what(); }

 private:
  char* _message;
};

/// A codec rejected the name or the value of a parameter.
class OV_API OvParamException : public OvException {
 public:
  explicit OvParamException(const char* message = nullptr) noexcept;
  ~OvParamException() override;
};

/// A precondition was broken.
class OV_API OvAssertFailure : public OvException {
 public:
  explicit OvAssertFailure(const char* message = nullptr) noexcept;
  ~OvAssertFailure() override;
};

/// A file could not be read or written. For hosts and plug-ins: the library only catches it.
class OV_API OvFileException : public OvException {
 public:
  explicit OvFileException(const char* message = nullptr) noexcept;
  ~OvFileException() override;
};

/// Writes "*** Assertion failed at `where`", and the message if there is one, to the debug log and throws that text
/// as an OvAssertFailure.
[[noreturn, gnu::cold]] OV_API void ovAssertFail(const char* where, const char* message = nullptr);

/// ovAssertFail for a source position: "core/value/any.cpp" and 12 become "core/value/any(12)". Use the macros.
[[noreturn, gnu::cold]] OV_API void ovAssertFailAt(const char* file, int line, const char* message = nullptr);
[[noreturn, gnu::cold]] OV_API void ovAssertFailAt(const char* file, int line, const std::string& message);

/// OV_FAIL() or OV_FAIL(message): throws OvAssertFailure. The message is a C string or a std::string.
#define OV_FAIL(...) ::ovAssertFailAt(__FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

/// OV_ASSERT(condition) or OV_ASSERT(condition, message): throws OvAssertFailure unless the condition holds.
/// Active in every build, so not for destructors. The message is evaluated only on failure.
#define OV_ASSERT(condition, ...) (static_cast<bool>(condition) ? void() : OV_FAIL(__VA_ARGS__))
