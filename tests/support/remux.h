#pragma once

// A remux of two elementary streams of pattern bytes through the test plug-in's muxer, which joins them in order.

#include <string>

#include "core/codec/file_mux_config.h"
#include "tests/support/files.h"

/// Writes in1.es and in2.es of `inputBytes` pattern bytes each (seeds 1 and 2) into `dir`, and names them, the test
/// muxer and `output` in the job.
OvFileMuxConfig patternRemux(const TempDir& dir, const std::string& output, size_t inputBytes);

/// What that remux writes.
std::string patternRemuxJoined(size_t inputBytes);
