#pragma once

#include <cstdint>
#include <span>

struct NamedValue {
  uint32_t value;
  const char* name;
};

inline const char* nameOf(std::span<const NamedValue> names, uint32_t value, const char* fallback) {
  for (const NamedValue& entry : names) {
    if (entry.value == value) return entry.name;
  }
  return fallback;
}
