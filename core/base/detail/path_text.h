#pragma once

#include <algorithm>
#include <string_view>

#include "core/base/detail/ascii.h"

/// Both separate on input, so that stored paths from other systems can still be taken apart.
constexpr bool isPathSeparator(char32_t c) { return c == '/' || c == '\\'; }

/// True for a path such as "C:\\clips". A colon anywhere else is an ordinary character of a name.
constexpr bool startsWithDrive(std::string_view path) {
  return path.size() > 2 && isAsciiLetter(path[0]) && path[1] == ':' && isPathSeparator(path[2]);
}

/// Where the file name begins: the length of the folder part with its last separator.
template <class Char>
constexpr size_t fileNameStart(std::basic_string_view<Char> path) {
  return path.rend() - std::find_if(path.rbegin(), path.rend(), isPathSeparator);
}
