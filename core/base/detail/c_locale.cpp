/*
 * Parses numbers alike under any host locale. `scanText` switches the calling thread's locale
 * while it runs, and the other functions hand the locale straight to the C library.
 */
#include "core/base/detail/c_locale.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/base/detail/varargs.h"

namespace {

locale_t cLocale() {
  // The C library hands out its built-in object: this cannot fail, and there is nothing to free.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

}  // namespace

// `uselocale` returns the locale it replaces, which the destructor puts back; both must run on the
// same thread.
CLocaleScope::CLocaleScope() : _previous(uselocale(cLocale())) {}

CLocaleScope::~CLocaleScope() { uselocale(_previous); }

int scanText(const char* text, const char* format, ...) {
  const CLocaleScope locale;
  int fields;
  OV_WITH_VARARGS(format, fields = std::vsscanf(text, format, args));
  return fields;
}

double parseDouble(const char* text, const char** end) { return strtod_l(text, const_cast<char**>(end), cLocale()); }

int parseInt(const char* text, const char** end) {
  // Reads 64 bits first, so 3000000000 becomes INT_MAX instead of wrapping.
  return int(std::clamp<long long>(parseInt64(text, end), INT_MIN, INT_MAX));
}

long long parseInt64(const char* text, const char** end) {
  return strtoll_l(text, const_cast<char**>(end), 10, cLocale());
}
