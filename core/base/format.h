#pragma once

#include <cstdarg>
#include <span>
#include <string>

#include "core/base/export.h"

/// Lets the compiler check a printf-style call. Positions count from 1, and `this` counts.
#define OV_PRINTF(formatPosition, firstArgument) __attribute__((format(printf, formatPosition, firstArgument)))

// Formatting by the rules of printf, always in the "C" locale: the decimal point is '.' whatever the host has set.

/// The whole formatted text, however long.
OV_API std::string ovFormat(const char* format, ...) OV_PRINTF(1, 2);
OV_API std::string ovFormatV(const char* format, va_list args) OV_PRINTF(1, 0);

/// Formats into `buffer` without allocating, cut to fit and terminated. Returns the length of the uncut text.
OV_API size_t ovFormatInto(std::span<char> buffer, const char* format, ...) OV_PRINTF(2, 3);
OV_API size_t ovFormatIntoV(std::span<char> buffer, const char* format, va_list args) OV_PRINTF(2, 0);
