#pragma once

#include <string>
#include <type_traits>

#include "core/base/status.h"

// For the places that no exception may leave: threads, destructors and the callbacks of C libraries.

/// The message of the exception being handled, whatever its type. Only for use inside a catch block.
std::string currentExceptionText();

/// Writes "<context>: <text>" to the debug log as an error.
void logException(const char* context, const std::string& text);

/// Runs `call`, which returns a status or nothing. An exception is logged and becomes OV_ERR_FAILED; its message goes
/// to `*message` when that is given.
template <class Call>
int guardedCall(const char* context, Call&& call, std::string* message = nullptr) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
      call();
      return OV_OK;
    } else {
      return call();
    }
  } catch (...) {
    const std::string text = currentExceptionText();
    logException(context, text);
    if (message) *message = text;
    return OV_ERR_FAILED;
  }
}
