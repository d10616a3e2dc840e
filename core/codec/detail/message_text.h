#pragma once

#include <cstdarg>
#include <string>

#include "core/base/format.h"

/// A formatted error text or message, cut at 1023 characters; empty for a null format.
OV_PRINTF(1, 0) inline std::string messageText(const char* format, va_list args) {
  char text[1024] = "";
  if (format) ovFormatIntoV(text, format, args);
  return text;
}
