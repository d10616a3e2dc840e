/*
 * Turns path texts into names that POSIX calls accept, and inspects, lists, creates, opens and
 * removes what they name. No state is kept between calls, and most failures come back as an empty
 * optional, a null pointer or false. The path functions differ in how they treat a link in the
 * last place: absolutePath keeps it, followLinks follows it, reachedWithoutLink refuses it and
 * resolvedPath resolves it together with the links before it.
 */
#include "core/arch/detail/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/arch/platform.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/path_text.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/exception.h"
#include "core/value/any.h"

// A file whose real name contains a backslash cannot be reached through this, which is why
// listFolder leaves such names out.
std::string systemPath(const Any& path) {
  std::string text = path.utf8();
  std::ranges::replace(text, '\\', '/');
  return text;
}

// Resolves the folder alone, so the last part may be a link or not exist yet. In /home,
// "sub/a.pdf" becomes "/home/sub/a.pdf". When the folder cannot be resolved, the path comes back
// as given.
std::string absolutePath(const std::string& path) {
  const std::filesystem::path given(path);
  if (given.is_absolute()) return path;
  std::error_code error;
  // The leading dot is for a bare file name: its parent is empty, and canonical fails on an empty
  // path.
  const std::filesystem::path folder = std::filesystem::canonical("." / given.parent_path(), error);
  return error ? path : (folder / given.filename()).string();
}

// Follows links, so a link whose target is gone counts as nothing there. Device and inode together
// identify a file, whatever name led to it.
std::optional<FileStatus> fileStatus(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileStatus{.id = {status.st_dev, status.st_ino},
                    .isFolder = S_ISDIR(status.st_mode),
                    .isRegular = S_ISREG(status.st_mode),
                    .isPipe = S_ISFIFO(status.st_mode),
                    .modified = status.st_mtim};
}

std::optional<std::string> followLinks(const std::string& path) {
  constexpr int kMaxLinks = 40;
  std::filesystem::path current = path;
  // Up to 40 links are followed, and the 41st pass only finds that the chain has ended. A longer
  // chain or a circle gives nothing.
  for (int links = 0; links <= kMaxLinks; ++links) {
    std::error_code notALink;
    const std::filesystem::path next = std::filesystem::read_symlink(current, notALink);
    // Reading fails for a missing file too, so a dangling link yields the name of its absent
    // target.
    if (notALink) return current.string();
    // A relative target counts from the link's own folder: "/a/l" pointing to "../b" gives
    // "/a/../b". An absolute target replaces the whole path.
    current = current.parent_path() / next;
  }
  return std::nullopt;
}

// Links on the way are allowed, but the last step must not come from one. If /a/l links to /b,
// "/a/l/f" gives "/b/f", while "/a/l" gives nothing. Each named part must exist.
std::optional<std::string> reachedWithoutLink(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::error_code error;
  // Each place that the name reaches, and whether a link led there.
  std::vector<std::pair<std::filesystem::path, bool>> way;
  way.emplace_back(path.front() == '/' ? std::filesystem::path("/") : std::filesystem::current_path(error), false);
  if (error) return std::nullopt;
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The parent of the place itself, which for one that a link led to is not the place before it.
      const std::filesystem::path parent = way.back().first.parent_path();
      const bool throughLink = way.back().second;
      // The first place is never popped, so there is one to go on from even when the name climbs
      // above its start.
      if (way.size() > 1) way.pop_back();
      if (way.back().first != parent) way.emplace_back(parent, throughLink);
      continue;
    }
    std::filesystem::path next = way.back().first / part;
    struct stat status;
    if (lstat(next.c_str(), &status) != 0) return std::nullopt;
    const bool link = S_ISLNK(status.st_mode);
    // Fails for a dangling or circular link, which ends the walk at the next line.
    if (link) next = std::filesystem::canonical(next, error);
    if (error) return std::nullopt;
    way.emplace_back(std::move(next), link);
  }
  if (way.back().second) return std::nullopt;
  return way.back().first.string();
}

std::optional<std::string> resolvedPath(const std::string& path) {
  std::error_code error;
  // From the root, since a relative path none of whose parts is there would stay relative.
  const std::filesystem::path absolute = std::filesystem::absolute(path.empty() ? "." : path, error);
  if (error) return std::nullopt;
  // Links are resolved in the part that exists, and the rest is only normalized, so the path need
  // not exist.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) return std::nullopt;
  return resolved.string();
}

// The names include "." and "..", and are sorted by their bytes because readdir promises no order.
std::optional<std::vector<std::string>> folderEntries(const std::string& folder) {
  DIR* const stream = opendir(folder.c_str());
  if (!stream) return std::nullopt;
  const ScopeExit closeStream([&] { closedir(stream); });

  // Only errno tells an error from the end of the folder.
  const auto nextEntry = [&] {
    errno = 0;
    return readdir(stream);
  };
  std::vector<std::string> names;
  while (const dirent* entry = nextEntry()) names.emplace_back(entry->d_name);
  if (errno != 0) return std::nullopt;
  std::ranges::sort(names);
  return names;
}

bool makeFolder(const std::string& path) { return mkdir(path.c_str(), S_IRWXU | S_IRWXG | S_IRWXO) == 0; }

std::optional<std::string> makePrivateFolder(const std::string& prefix) {
  std::string path = prefix + "XXXXXX";
  // Replaces the six X in place and creates the folder for its owner alone, so `path` then holds
  // the real name.
  if (!mkdtemp(path.data())) return std::nullopt;
  return path;
}

// A path that is not there counts as removed. Links inside are removed themselves, not followed.
bool removeFolderTree(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  return !error;
}

bool removeFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

// A link in the last place is refused. With `fresh` an existing file is an error, otherwise it is
// emptied and keeps the permissions it had; for reading, `fresh` has no effect.
FilePtr openPrivateFile(const std::string& path, bool forWriting, bool fresh) {
  const int access = forWriting ? O_WRONLY | O_CREAT | (fresh ? O_EXCL : O_TRUNC) : O_RDONLY;
  const int descriptor = open(path.c_str(), access | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (descriptor < 0) return nullptr;
  FilePtr file(fdopen(descriptor, forWriting ? "wb" : "rb"));
  // A failed fdopen has not taken over the descriptor.
  if (!file) close(descriptor);
  return file;
}

void logOpenFailure(const Any& path, const char* mode) {
  ov_dbg()->debug("ovfopen: failed to open '%s' in mode '%s'", path.utf8().c_str(), mode);
}

const char* path_separator() { return "/"; }

std::FILE* OvFopen(const Any& path, const char* mode) {
  OV_ASSERT(path.isText());
  // The added letter makes "rb" into "rbe", so that a program started later does not inherit the
  // file.
  const std::string closeOnExecMode = std::string(mode) + 'e';
  FilePtr file(std::fopen(systemPath(path).c_str(), closeOnExecMode.c_str()));

  // The C library opens a folder for reading, and fails only at the first read.
  struct stat status;
  if (file && fstat(fileno(file.get()), &status) == 0 && !S_ISDIR(status.st_mode)) return file.release();
  logOpenFailure(path, mode);
  return nullptr;
}

std::FILE* ovfopen(const Any& path, const char* mode) { return OvFopen(path, mode); }

// Windows forms count as absolute here too: a drive, or two backslashes with something after them.
bool ov_arch_is_absolute_path(const Any& path) {
  const std::string text = path.utf8();
  return text.starts_with('/') || startsWithDrive(text) || (text.size() > 2 && text.starts_with("\\\\"));
}

uint64_t ov_arch_free_disk_space(const Any& path) {
  constexpr uint64_t kUnknown = 1;
  if (!ov_arch_is_absolute_path(path)) return kUnknown;

  std::string folder = systemPath(path);
  // Only the part before the file name is asked about, so the file itself need not exist.
  folder.resize(fileNameStart<char>(folder));
  struct statvfs volume;
  if (statvfs(folder.c_str(), &volume) != 0) return kUnknown;
  return uint64_t{volume.f_bavail} * volume.f_frsize;
}

std::string systemErrorText(int error) { return std::system_category().message(error); }

bool acceptsWrites(std::FILE* file) {
  // A write of nothing reaches the file's own check, which a device that refuses every write fails.
  return ::write(fileno(file), "", 0) == 0;
}
