#include "core/codec/detail/guarded_call.h"

#include <exception>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"

std::string currentExceptionText() {
  try {
    throw;
  } catch (const OvException& error) {
    return error.what();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown exception";
  }
}

void logException(const char* context, const std::string& text) { ov_dbg()->error("%s: %s", context, text.c_str()); }
