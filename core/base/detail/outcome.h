#pragma once

#include "core/base/status.h"

/// The status of two steps that both had to run.
constexpr int firstFailure(int earlier, int later) { return earlier != OV_OK ? earlier : later; }

/// For callers to whom a success with warnings is a success.
constexpr int withoutWarnings(int status) { return status == OV_WARNINGS ? OV_OK : status; }

/// For callers to whom the end of an input is no failure.
constexpr int withoutEndOfStream(int status) { return status == OV_ERR_END_OF_STREAM ? OV_OK : status; }
