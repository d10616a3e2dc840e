#pragma once

#include "core/base/export.h"

class AnyDict;

/// Starts the library: sets up the debug log, stores the configuration and registers the built-in modules. A host
/// calls it first, and may call it again while no job runs. Calls of it and of cleanup_wrapper from several threads
/// act as if made one after another. Always returns OV_OK.
///
/// `config` may be null, which keeps the stored configuration, and the debug log and its receiver as they are. Its
/// keys, all optional:
/// - "logfile" (text): the debug log's target, a path or "stderr", "stdout" or "dbgout".
/// - "log_callback" (Generic): an OvLogBase* that receives every line until cleanup_wrapper.
/// - "temp_dir" and "userSettingsDir" (String); a relative settings folder lies in the home folder.
/// - "disable_exceptions" (Int32): rejected parameters give OV_ERR_INVALID_PARAM in place of OvParamException.
/// - "dbgOpts" (Dict): the options of OvRegistry::setDbgOption.
OV_API int init_wrapper(const AnyDict* config = nullptr);

/// Stops the library and unloads the plug-ins, whose codecs must all have been destroyed, and ends the threads that the
/// conversion engine keeps between conversions. The shared worker pool keeps its own; see OvParallelProcessor::cleanup.
/// It may be started again. While a transcoder lives whose stop gave up on its job, the plug-ins stay loaded for the
/// rest of the process, with a warning in ov_log(), for that job may still be inside one. The debug log stays as it
/// is, its file open, until init_wrapper is given a configuration, which sets the log up again, or ov_dbg() is given
/// another target.
OV_API void cleanup_wrapper();

/// Adds the plug-in "builtin" to the registry unless it is there. init_wrapper calls it.
OV_API int register_builtin_modules();
