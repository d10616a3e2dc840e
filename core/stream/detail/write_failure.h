#pragma once

#include <string>

#include "core/base/dbg_log.h"

/// Tells a record's owner, and the debug log, that something has not reached a file.
class WriteFailure {
 public:
  explicit WriteFailure(bool* ownersFlag = nullptr) : _ownersFlag(ownersFlag) {}

  /// `action` completes "Cannot ... file". Only the first failure is logged: the others follow from it.
  void report(const char* action, const std::string& fileName) {
    if (!_logged) ov_dbg()->error("Cannot %s file '%s'", action, fileName.c_str());
    _logged = true;
    if (_ownersFlag) *_ownersFlag = true;
  }

 private:
  bool* _ownersFlag;
  bool _logged = false;
};
