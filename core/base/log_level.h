#pragma once

// The levels of messages, in the message buffer and in the debug log alike.

inline constexpr int OV_LOG_CRITICAL = 1;
inline constexpr int OV_LOG_ERROR = 2;
inline constexpr int OV_LOG_WARNING = 4;
inline constexpr int OV_LOG_INFO = 8;
inline constexpr int OV_LOG_HEADER = 16;
inline constexpr int OV_LOG_DEBUG = 32;
inline constexpr int OV_LOG_PROGRESS = 64;

/// The characters kept of a formatted message and of a line of the debug log.
inline constexpr int OV_LOG_MAX_LENGTH = 2047;
