#pragma once

// Operations return an int status: OV_OK or one of these codes.

inline constexpr int OV_OK = 0;
inline constexpr int OV_ERR_FAILED = -1;          ///< General failure.
inline constexpr int OV_ERR_PLUGIN_LOAD = -2;     ///< A plug-in library cannot be loaded or initialised.
inline constexpr int OV_ERR_NO_MEMORY = -3;       ///< A buffer cannot be allocated.
inline constexpr int OV_ERR_END_OF_STREAM = -4;   ///< End of an input; no error at the planned end.
inline constexpr int OV_ERR_INVALID_PARAM = -5;   ///< A rejected parameter, when exceptions are disabled.
inline constexpr int OV_ERR_ADD_STREAM = -6;      ///< An encode pipe has no codec or no room for the stream.
inline constexpr int OV_ERR_FILE_WRITE = -8;      ///< A file cannot be created or written.
inline constexpr int OV_ERR_FILE_READ = -9;       ///< A file or folder cannot be opened or read.
inline constexpr int OV_ERR_UNSUPPORTED = -10;    ///< The object does not support the operation or parameter.
inline constexpr int OV_ERR_ILLEGAL_TASK = -11;   ///< A task that must not run.
inline constexpr int OV_ERR_INVALID_VALUE = -12;  ///< An unusable preset or profile, or a value out of range.
inline constexpr int OV_ERR_INVALID_ARG = -13;    ///< An invalid stream number, stream type, index or argument.
inline constexpr int OV_ERR_SYNTAX = -15;         ///< A file was read but its syntax is wrong.
inline constexpr int OV_WARNINGS = -16;           ///< Success with warnings.
inline constexpr int OV_ERR_NO_INSTANCE = -17;    ///< An encoder or transcoder cannot be created.
inline constexpr int OV_ERR_STATE = -18;          ///< Wrong call order or state, or unusable data.
inline constexpr int OV_ERR_NEED_INPUT = -19;     ///< A processing pipe needs more input before it gives output.
inline constexpr int OV_ERR_TOO_FEW_VIEWS = -20;  ///< A source has fewer views than its encoder needs.
