#pragma once

#include <cstddef>

#include "core/value/any.h"

/// Plug-ins fetch a file's name into this many UTF-16 units, the terminator included.
inline constexpr size_t kFileNameUnits = 2048;

inline bool isUsableFileName(const Any& name) {
  const size_t units = name.utf16().size();
  return units > 0 && units < kFileNameUnits;
}
