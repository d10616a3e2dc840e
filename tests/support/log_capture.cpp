/*
 * Puts itself in place as the receiver of the debug log and stores each line with its level under
 * a mutex, for queries from the test's thread.
 */
#include "tests/support/log_capture.h"

#include <algorithm>

LogCapture::LogCapture() { ov_dbg()->setLogger(this); }

LogCapture::~LogCapture() {
  // If another receiver has been set since, it stays.
  if (ov_dbg()->logger() == this) ov_dbg()->setLogger(_previous);
}

std::vector<std::string> LogCapture::lines(int levels) const {
  const std::lock_guard lock(_mutex);
  std::vector<std::string> texts;
  for (const auto& [level, text] : _lines) {
    if (level & levels) texts.push_back(text);
  }
  return texts;
}

int LogCapture::count(std::string_view part, int levels) const {
  const auto hasPart = [=](const std::string& text) { return text.find(part) != text.npos; };
  // lines() takes the lock and returns copies, so this must not hold the mutex itself.
  return static_cast<int>(std::ranges::count_if(lines(levels), hasPart));
}

void LogCapture::clear() {
  const std::lock_guard lock(_mutex);
  _lines.clear();
}

void LogCapture::logs(int level, const char16_t* line) {
  const std::string stamped = Any(line).utf8();
  const std::lock_guard lock(_mutex);
  // Cuts through the first blank. Without one, `npos + 1` wraps to 0 and the whole line is kept.
  _lines.emplace_back(level, stamped.substr(stamped.find(' ') + 1));
}
