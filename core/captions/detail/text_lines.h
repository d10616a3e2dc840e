#pragma once

#include <string_view>
#include <vector>

/// The parts of a text between separators. Empty ones are kept, so there is always one.
inline std::vector<std::string_view> splitAt(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  for (size_t end; (end = text.find_first_of(separators)) != text.npos; text.remove_prefix(end + 1)) {
    parts.push_back(text.substr(0, end));
  }
  parts.push_back(text);
  return parts;
}

/// The lines of a text without their LF or CR LF. The last is what follows the last line end, so it may be empty.
inline std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines = splitAt(text, "\n");
  for (std::string_view& line : lines) {
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  return lines;
}

/// The lines of a text that may end in LF, CR LF or CR alone, without their ends. The last is what follows the last
/// line end, so it may be empty.
inline std::vector<std::string_view> linesOfAnyEnd(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t end; (end = text.find_first_of("\r\n")) != text.npos;) {
    lines.push_back(text.substr(0, end));
    text.remove_prefix(text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1);
  }
  lines.push_back(text);
  return lines;
}
