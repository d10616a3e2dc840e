#pragma once

#include <cstdarg>

/// Runs `statement` with the arguments that follow the parameter `last` as the va_list `args`.
#define OV_WITH_VARARGS(last, statement) \
  do {                                   \
    va_list args;                        \
    va_start(args, last);                \
    statement;                           \
    va_end(args);                        \
  } while (false)
