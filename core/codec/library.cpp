#include "core/codec/library.h"

#include <cstdlib>
#include <mutex>

#include "core/base/dbg_log.h"
#include "core/base/detail/conversion_caches.h"
#include "core/base/status.h"
#include "core/base/util.h"
#include "core/codec/registry.h"
#include "core/value/timer.h"

namespace {

// Start and stop act as if called one after the other, whichever threads call them.
constinit std::mutex startMutex;
// Guarded by the lock above.
bool started = false;

void setUpDebugLog(const AnyDict& config) {
  const Any& logfile = config["logfile"];
  ov_dbg()->init(logfile.isText() ? &logfile : nullptr, config["log_callback"].asPointer<OvLogBase>());
}

void logEnvironment() {
  const Any library = OvUtil::libraryPath();
  const Any tempDir = ov_registry()->tempDir();
  const Any settingsDir = ov_registry()->userSettingsDir();
  ov_dbg()->debug("Using core library '%s'.", library.utf8().c_str());
  ov_dbg()->debug("Temp dir is '%s'.", tempDir.utf8().c_str());
  ov_dbg()->debug("User settings dir is '%s'.", settingsDir.utf8().c_str());
  for (const char* variable : {"PATH", "LD_LIBRARY_PATH"}) {
    const char* value = std::getenv(variable);
    if (value && *value) ov_dbg()->debug("%s:'%s'", variable, value);
  }
}

}  // namespace

int init_wrapper(const AnyDict* config) {
  const std::scoped_lock lock(startMutex);
  // The library's clock starts at its first reading.
  OvTimer::time();
  // Without a configuration, the debug log stays as the last one, or the host, set it up.
  if (config || !started) setUpDebugLog(config ? *config : AnyDict::null());
  started = true;
  if (config) ov_registry()->setConfig(*config);
  logEnvironment();
  register_builtin_modules();
  return OV_OK;
}

void cleanup_wrapper() {
  const std::scoped_lock lock(startMutex);
  if (OvRegistry* registry = ov_registry()) registry->cleanup();
  // A stopped library keeps no thread of its own waiting for work.
  releaseIdleConversions();
}
