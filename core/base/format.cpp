/*
 * Formats printf-style text in the "C" locale, with ovFormatIntoV doing the work for the other
 * three functions. ovFormatV first tries a stack buffer and formats a second time only when the
 * text is too long for it.
 */
#include "core/base/format.h"

#include <cstdio>

#include "core/base/detail/c_locale.h"
#include "core/base/detail/varargs.h"

std::string ovFormat(const char* format, ...) {
  std::string text;
  OV_WITH_VARARGS(format, text = ovFormatV(format, args));
  return text;
}

std::string ovFormatV(const char* format, va_list args) {
  char shortText[256];
  // A va_list can be walked only once, so the first try uses a copy and leaves `args` for the
  // second.
  va_list firstTry;
  va_copy(firstTry, args);
  const size_t length = ovFormatIntoV(shortText, format, firstTry);
  va_end(firstTry);
  // The terminator needs a byte too: 255 characters fit, 256 do not.
  if (length < sizeof shortText) return std::string(shortText, length);

  std::string text(length, '\0');
  // The extra byte is the string's own terminator.
  ovFormatIntoV({text.data(), length + 1}, format, args);
  return text;
}

size_t ovFormatInto(std::span<char> buffer, const char* format, ...) {
  size_t length;
  OV_WITH_VARARGS(format, length = ovFormatIntoV(buffer, format, args));
  return length;
}

size_t ovFormatIntoV(std::span<char> buffer, const char* format, va_list args) {
  const CLocaleScope locale;
  const int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  if (length >= 0) return length;
  // A formatting error yields an empty text of length 0.
  if (!buffer.empty()) buffer[0] = '\0';
  return 0;
}
