#pragma once

// Numbers as text in the "C" locale, whatever the host has set: "0.5", never "0,5".

#include <locale.h>

#include <cstdarg>
#include <string>

/// While it lives, the C runtime formats and parses in the "C" locale on the calling thread.
class CLocaleScope {
 public:
  CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;
  ~CLocaleScope();

 private:
  locale_t _previous;
};

/// `sprintf` into a string of any length.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);
[[gnu::format(printf, 1, 0)]] std::string vformatText(const char* format, va_list args);

/// `sscanf`.
[[gnu::format(scanf, 2, 3)]] int scanText(const char* text, const char* format, ...);

// These read a decimal number from the start of a text as `atof` and `atoi` do: white space is skipped, and no number
// gives 0. An integer out of range gives the nearest limit. `end` receives the first character not used.

double parseDouble(const char* text, const char** end = nullptr);
int parseInt(const char* text, const char** end = nullptr);
long long parseInt64(const char* text, const char** end = nullptr);
