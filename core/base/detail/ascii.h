/*
 * Classifies, folds, compares and trims text by character code alone; bytes outside ASCII belong
 * to no class and pass through unchanged. The comparisons fold both sides with `toAsciiLower`. The
 * trimming functions copy nothing: they return views into the caller's text, which must outlive
 * them.
 */
#pragma once

// Letters and digits as ASCII defines them, whatever locale the host has set.

#include <algorithm>
#include <string>
#include <string_view>

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAsciiLetter(char c) { return isAsciiUpper(c) || isAsciiLower(c); }
constexpr bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr char toAsciiLower(char c) { return isAsciiUpper(c) ? char(c - 'A' + 'a') : c; }

inline std::string toAsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = toAsciiLower(c);
  return lower;
}

constexpr bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // With both ends given, `std::equal` is false for texts of different length.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return toAsciiLower(x) == toAsciiLower(y); });
}

constexpr bool startsWithIgnoreCase(std::string_view text, std::string_view start) {
  return equalsIgnoreCase(text.substr(0, start.size()), start);
}

constexpr bool endsWithIgnoreCase(std::string_view text, std::string_view ending) {
  // The size is tested first, because the subtraction would wrap for a shorter text.
  return text.size() >= ending.size() && equalsIgnoreCase(text.substr(text.size() - ending.size()), ending);
}

inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

constexpr std::string_view trimFront(std::string_view text, std::string_view characters = kAsciiSpace) {
  // When nothing remains, the search gives `npos`, and `substr` would throw without the limit.
  return text.substr(std::min(text.find_first_not_of(characters), text.size()));
}

constexpr std::string_view trimBack(std::string_view text, std::string_view characters = kAsciiSpace) {
  // When nothing remains, `npos` + 1 wraps to 0 and the result is empty.
  return text.substr(0, text.find_last_not_of(characters) + 1);
}

constexpr std::string_view trimAsciiSpace(std::string_view text) { return trimBack(trimFront(text)); }
