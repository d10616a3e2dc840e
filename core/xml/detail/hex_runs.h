#pragma once

// Blocks of bytes as text: "0A " is one byte, and "300x 00 " is a run of 300.

#include <cstdint>
#include <span>
#include <string>

#include "core/value/any.h"

std::string encodeHexRuns(std::span<const uint8_t> bytes);

/// The number of bytes that `decodeHexRuns` makes of the text, counted without allocating, and INT_MAX + 1 for any
/// number above INT_MAX; -1 when the text is malformed.
int64_t hexRunsSize(const char* text);

/// A Generic, with a null pointer when there are no bytes. Invalid for a count below 1, a count without its byte and
/// more bytes than a Generic holds.
Any decodeHexRuns(const char* text);
