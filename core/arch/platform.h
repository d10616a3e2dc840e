#pragma once

// Services of the operating system. Paths and command lines are String (UTF-8) or WString values.

#include <cstdint>
#include <cstdio>

#include "core/base/export.h"
#include "core/value/any.h"

class AnyVector;
class OvPlugin;

/// The full path of this library as a WString; empty when it cannot be found.
OV_API Any core_library_path();

/// Loads a plug-in library and calls its `plugin_init`; null on failure, with a warning in ov_log() that says why. Only
/// a regular file, or a link to one, is loaded. The plug-in belongs to the library, whose handle it keeps in the
/// attribute "_dllHandle".
OV_API OvPlugin* ov_arch_load_plugin_dll(const Any& path);
/// Frees the library of a "_dllHandle" attribute; null is ignored.
OV_API void ov_arch_unload_plugin_dll(void* handle);

// A listing replaces `out` with one path for each matching entry, of the folder's text type and sorted by name. Endings
// match without regard to ASCII case. A name with a backslash is left out: as a path it would lead somewhere else.

/// Lists the entries that end in "_plugin.so" or "_plugin.dll".
OV_API void get_folder_plugin_dlls(const Any& folder, AnyVector* out);
/// Lists the entries that end in `ext`; "" and "*" match every entry, "." and ".." too.
OV_API void get_folder_files_by_ext(const Any& folder, const char* ext, AnyVector* out);

/// The separator that the library puts between a folder and a name.
OV_API const char* path_separator();

/// Opens a file that child processes do not inherit; the caller closes it. A failure, or a folder, is logged and gives
/// null.
OV_API std::FILE* OvFopen(const Any& path, const char* mode);
/// Another name for OvFopen.
OV_API std::FILE* ovfopen(const Any& path, const char* mode);

/// True for a path that begins with '/', with two backslashes, or with a drive letter, a colon and a separator.
OV_API bool ov_arch_is_absolute_path(const Any& path);

/// The bytes that the caller may still write to the folder part of an absolute path. Every failure gives 1, so that 0
/// always means a full disk.
OV_API uint64_t ov_arch_free_disk_space(const Any& path);

/// The folder named by WINDIR or SYSTEMROOT, else "C:\\WINDOWS". The library itself reads nothing from it.
OV_API const char* ov_arch_windows_folder();

// The fonts used when the host names none: Liberation where it is installed, else DejaVu.

OV_API Any ov_arch_default_font_file();
OV_API Any ov_arch_default_font_file_italic();
OV_API Any ov_arch_default_font_file_bold();
OV_API Any ov_arch_default_mono_font_file();

/// Runs a program, without a shell, and waits for it. Returns its exit code, 128 plus the signal that killed it, or -1
/// when it could not be run.
///
/// Blanks and tabs separate arguments, except between double quotes. Backslashes are special only before a quote: each
/// pair gives one backslash, and an odd one makes the quote a plain character. OvText::cliEscape writes this form.
OV_API int execute_process(const Any& commandLine);

/// Replaces `out` with one {"identifier", "name"} dictionary for each code page that can be decoded. Returns 0.
OV_API int available_codepages(AnyVector& out);

/// Writes a line to standard error, but only while the debug log's target is "dbgout".
OV_API void debug_trace(const char* text);
/// The same for a tag, a blank and a text.
OV_API void debug_trace1(const char* tag, const char* text);
