#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/dbg_log.h"

/// While it lives, collects the lines of the debug log from every thread, without their time stamps. The messages of
/// ov_log() arrive too. Create it after the library is started, which replaces the receiver.
class LogCapture : private OvLogBase {
 public:
  LogCapture();
  ~LogCapture() override;

  /// The texts so far whose level is among `levels`: one OV_LOG constant, or several joined with |.
  std::vector<std::string> lines(int levels = kAllLevels) const;
  /// How many of those contain `part`.
  int count(std::string_view part, int levels = kAllLevels) const;
  bool contains(std::string_view part, int levels = kAllLevels) const { return count(part, levels) > 0; }
  void clear();

 private:
  static constexpr int kAllLevels = ~0;

  void logs(int level, const char16_t* line) override;

  OvLogBase* const _previous = ov_dbg()->logger();
  mutable std::mutex _mutex;
  std::vector<std::pair<int, std::string>> _lines;
};
