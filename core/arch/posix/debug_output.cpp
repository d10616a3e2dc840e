#include <cstdio>

#include "core/arch/platform.h"
#include "core/base/dbg_log.h"

void debug_trace(const char* text) {
  if (ov_dbg()->usesDebugOutput()) std::fprintf(stderr, "%s\n", text);
}

void debug_trace1(const char* tag, const char* text) {
  if (ov_dbg()->usesDebugOutput()) std::fprintf(stderr, "%s %s\n", tag, text);
}
