#pragma once

// Reading numbers in the "C" locale, whatever the host has set: "0.5", never "0,5". ovFormat writes them so.

#include <locale.h>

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

/// `sscanf`.
[[gnu::format(scanf, 2, 3)]] int scanText(const char* text, const char* format, ...);

// These read a decimal number from the start of a text as `atof` and `atoi` do: white space is skipped, and no number
// gives 0. An integer out of range gives the nearest limit. `end` receives the first character not used.

double parseDouble(const char* text, const char** end = nullptr);
int parseInt(const char* text, const char** end = nullptr);
long long parseInt64(const char* text, const char** end = nullptr);
