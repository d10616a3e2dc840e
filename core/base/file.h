#pragma once

#include "core/arch/platform.h"
#include "core/base/export.h"
#include "core/base/format.h"
#include "core/value/any.h"
#include "core/value/any_vector.h"
#include "core/value/date_time.h"

inline constexpr int OV_LS_NO_FOLDERS = 1;  ///< A flag of OvFile::ls.

/// Paths and files. A path is a String or a WString in which both '/' and '\\' separate, and a text result has the type
/// of the path given. Operations that change the file system return 0 or -1.
class OV_API OvFile {
 public:
  // Path texts. None of these looks at the file system.

  /// The form that the system is given: every '\\' turned into '/'.
  static Any osFname(const Any& path);
  /// The same as osFname.
  static void winFname(const Any& in, Any& out);
  /// Turns every '\\' into `separator`, or every '/' when that is '\\'. True when something changed.
  static bool setSeparator(Any& path, char separator);
  /// Joins with the first separator that the parts hold; a later part never restarts at the root. The result is a
  /// WString when any part is, and invalid when several parts hold no text at all.
  static Any joinPath(const AnyVector& parts);
  static Any joinPath(const Any& a, const Any& b);
  /// The folder part with its last separator; empty when there is none, invalid for a value that is not text.
  static Any getPath(const Any& path);
  static Any getFilename(const Any& path);
  /// The extension without its dot; with `lower` always a String, in lower case.
  static Any getExt(const Any& path, bool lower = false);
  /// The file name without its extension.
  static Any getBasename(const Any& path);
  static Any stripExt(const Any& path);
  static Any changeExt(const Any& path, const char* ext);
  /// Appends the extension, with a dot unless the name ends in one.
  static Any joinExt(const Any& name, const Any& ext);
  /// The path must not be empty. A drive letter, a colon and a separator count as absolute too.
  static bool isAbsolutePath(const Any& path);
  /// Escapes a text for a POSIX shell that the host runs; for execute_process use OvText::cliEscape.
  static Any shellEscape(const Any& text);

  // The file system.

  static bool isFile(const Any& path);
  static bool isDir(const Any& path);
  /// In local time, to the millisecond; all zero when the file cannot be reached.
  static OvDateTime lastModified(const Any& path);
  /// -1 when the file cannot be opened.
  static long long flength(const Any& path);
  static int rm(const Any& path);
  static int mkdir(const Any& path);
  /// Creates the folder and its missing parents; 0 when the path is a folder afterwards, or empty.
  static int mkpath(const Any& path);
  /// Deletes the files in the folder and then the folder, which fails when it has sub-folders.
  /// A symbolic link to a folder is refused, and nothing is deleted.
  static int rmdir(const Any& path);
  /// Moves a file, also to another file system, or renames a folder. After a failure both paths are as they were.
  static int mv(const Any& from, const Any& to, bool overwrite = false);
  /// The paths of the folder's entries, sorted by name, without "." and "..".
  static AnyVector ls(const Any& folder, int flags = 0);
  /// The ascending Int32 numbers of the sequence that a path such as "d/shot_0001.png" belongs to, with their count of
  /// digits. A single file is no sequence: it gives an empty list and 0 digits.
  static AnyVector numberedSequence(const Any& path, int* digits);

  /// USERPROFILE, else HOMEDRIVE and HOMEPATH, else HOME, else the account's home folder.
  static Any homeDir();
  /// TEMP, else TMP, else TMPDIR, else "/tmp"; it ends with a separator.
  static Any tempDir();

  /// Writes a gzip file. After a failure an existing file is as it was.
  static int compress(const Any& path, const unsigned char* data, int size);
  /// Reads a gzip file, or a plain file as it is, into a Generic value; no content makes `out` invalid. A cut or
  /// damaged file gives -1 and leaves `out` alone.
  static int decompress(const Any& path, Any& out);

  // The C runtime's streams, with its results, for hosts and plug-ins that share files with the library.

  /// The caller closes the stream with `fclose`, which gives EOF for a null one.
  static void* fopen(const Any& path, const char* mode);
  static int fclose(void* file);
  static int fflush_(void* file);
  /// The number of whole items moved; 0 when `size` or `count` is not positive.
  static int fread_(void* buffer, int size, int count, void* file);
  static int fwrite_(const void* buffer, int size, int count, void* file);
  /// 0 for a null file.
  static long long ftell(void* file);
  static int fseek64(void* file, long long offset, int origin);
  /// 0 for a null file. The position stays where it is.
  static long long flength(void* file);
  /// Writes numbers in the "C" locale.
  static int fprintf(void* file, const char* format, ...) OV_PRINTF(2, 3);
};
