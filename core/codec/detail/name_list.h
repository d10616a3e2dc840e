#pragma once

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string_view>

/// Whether a parameter name is one of `names`.
inline bool isOneOf(std::string_view name, std::span<const char* const> names) {
  return std::ranges::find(names, name) != names.end();
}

inline bool isOneOf(std::string_view name, std::initializer_list<const char*> names) {
  return isOneOf(name, std::span(names));
}
