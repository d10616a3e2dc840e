#pragma once

// The file system as OvFile and the file classes need it. Paths are in the system's form, as systemPath gives it.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/detail/file_id.h"
#include "core/base/detail/file_ptr.h"

class Any;

struct FileStatus {
  FileId id;
  bool isFolder = false;
  bool isRegular = false;  ///< Neither a folder nor a device, a pipe or a socket.
  bool isPipe = false;
  std::timespec modified{};
};

/// UTF-8 with '/' between the names. A value that is not text gives the empty path, which names nothing.
std::string systemPath(const Any& path);

/// The path from the root, whose folder part is without "." and ".." when `path` is relative.
std::string absolutePath(const std::string& path);

/// Follows symbolic links.
std::optional<FileStatus> fileStatus(const std::string& path);
/// The path that a chain of symbolic links ends at, whether a file is there or not; nothing for an endless chain.
std::optional<std::string> followLinks(const std::string& path);
/// The path from the root, with every link resolved, of what `path` names; nothing when it is not there, or when the
/// name reaches it through a symbolic link, as "link", "link/." and "sub/../link/" do. A link on the way to a folder
/// within the one it leads to, as in "link/sub", is followed.
std::optional<std::string> reachedWithoutLink(const std::string& path);
/// The path from the root with every symbolic link followed and without "." and ".."; the parts at its end that are not
/// there are kept as named. Nothing for an endless chain of links.
std::optional<std::string> resolvedPath(const std::string& path);
/// The sorted names in a folder, "." and ".." among them; nothing when it cannot be read.
std::optional<std::vector<std::string>> folderEntries(const std::string& folder);

bool makeFolder(const std::string& path);
/// Makes a folder for its owner alone, named `prefix` and an ending that others cannot guess, and returns its path.
std::optional<std::string> makePrivateFolder(const std::string& prefix);
/// Removes a folder with all that it holds; symbolic links are not followed.
bool removeFolderTree(const std::string& path);
bool removeFolder(const std::string& path);
bool removeFile(const std::string& path);
/// See OvFile::mv.
bool moveFile(const std::string& from, const std::string& to, bool overwrite);

/// Opens a file in a folder that other users share: it is created for its owner alone, or emptied, and a symbolic link
/// is refused. With `fresh` a file that is there already is refused too, and stays as it was.
FilePtr openPrivateFile(const std::string& path, bool forWriting, bool fresh = false);

/// Creates the file that is to take the place of `target`: in its folder, under a new name, and with its owner and
/// permissions when it exists. Null when `target` or its folder may not be written.
FilePtr createReplacement(const std::string& target, std::string& temporary);
/// Renames in one step, over an existing file.
bool replaceFile(const std::string& temporary, const std::string& target);
/// False when the file takes no writes at all, as a full device does; writes nothing.
bool acceptsWrites(std::FILE* file);
/// Writes all the bytes, past the stream's buffer and without moving its position.
bool writeFileAt(std::FILE* file, int64_t offset, std::span<const uint8_t> bytes);
/// Sends a range on its way to the disk without waiting for it, which leaves syncFile less to do.
void startWriteBack(std::FILE* file, int64_t offset, int64_t length);
/// Returns when all that was written is on the disk.
bool syncFile(std::FILE* file);
/// Drops what the stream holds for writing and has not given to the system, as after a write that failed.
void dropUnwritten(std::FILE* file);
/// Cuts the file to `length` bytes.
bool cutFile(std::FILE* file, int64_t length);
/// The length of an open file as the system has it, without what the stream still buffers; nothing on failure, and for
/// a device or a pipe, which has no length of its own.
std::optional<int64_t> systemFileLength(std::FILE* file);

/// The system's words for an errno value, such as "No space left on device".
std::string systemErrorText(int error);

/// Writes the line that OvFopen writes when it fails.
void logOpenFailure(const Any& path, const char* mode);
