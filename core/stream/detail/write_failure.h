#pragma once

#include <string>

#include "core/arch/detail/file_system.h"
#include "core/base/dbg_log.h"
#include "core/base/log_buffer.h"

/// Tells a record's owner, and the debug log, that something has not reached a file.
class WriteFailure {
 public:
  explicit WriteFailure(bool* ownersFlag = nullptr) : _ownersFlag(ownersFlag) {}

  /// `action` completes "Cannot ... file". Only the first failure is logged: the others follow from it. With the
  /// system's `error`, the message buffer says why too.
  void report(const char* action, const std::string& fileName, int error = 0) {
    if (!_logged) {
      ov_dbg()->error("Cannot %s file '%s'", action, fileName.c_str());
      if (error != 0) ov_log()->error("Cannot %s %s: %s", action, fileName.c_str(), systemErrorText(error).c_str());
    }
    _logged = true;
    if (_ownersFlag) *_ownersFlag = true;
  }

 private:
  bool* _ownersFlag;
  bool _logged = false;
};
