// Replacing and moving files so that no failure loses one.

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <vector>

#include "core/arch/detail/file_system.h"
#include "core/arch/detail/system.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/format.h"

namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPermissionBits = 0777;
constexpr size_t kCopyBlockSize = 1 << 20;

/// With its last separator.
std::string folderOf(const std::string& path) {
  const size_t separator = path.rfind('/');
  return separator == std::string::npos ? "./" : path.substr(0, separator + 1);
}

// Not made from the path's own name, which may already be as long as a name can be.
std::string temporaryNameBeside(const std::string& path) {
  return folderOf(path) + ovFormat(".ov_%016" PRIx64 ".tmp", systemRandom());
}

bool exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

bool mayWrite(const std::string& path) { return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

/// Takes the owner and permissions of `model`, as far as the process and the file system allow.
FilePtr createNewFile(const std::string& path, const struct stat* model) {
  const int descriptor =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, model ? kPrivateFileMode : kNewFileMode);
  if (descriptor < 0) return nullptr;

  if (model) {
    // Only root may give a file away, but a member of its group may still keep the group.
    [[maybe_unused]] const bool groupKept =
        fchown(descriptor, model->st_uid, model->st_gid) == 0 || fchown(descriptor, uid_t(-1), model->st_gid) == 0;
    fchmod(descriptor, model->st_mode & kPermissionBits);
  }
  FilePtr file(fdopen(descriptor, "wb"));
  if (!file) {
    close(descriptor);
    removeFile(path);
  }
  return file;
}

bool copyContent(std::FILE* from, std::FILE* to) {
  std::vector<char> block(kCopyBlockSize);
  while (const size_t size = std::fread(block.data(), 1, block.size(), from)) {
    if (std::fwrite(block.data(), 1, size, to) != size) return false;
  }
  return !std::ferror(from) && std::fflush(to) == 0;
}

/// Copies a regular file with its permissions and times. The caller removes what a failure leaves at `to`.
bool copyFile(const std::string& from, const std::string& to) {
  struct stat status;
  if (stat(from.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const FilePtr source(std::fopen(from.c_str(), "rbe"));
  FilePtr copy = source ? createNewFile(to, &status) : nullptr;
  if (!copy || !copyContent(source.get(), copy.get())) return false;

  const timespec times[] = {status.st_atim, status.st_mtim};
  futimens(fileno(copy.get()), times);
  return syncFile(copy.get()) && std::fclose(copy.release()) == 0;
}

/// Makes a rename last, where the file system can. False when it may not last. A folder that the process may write to
/// but not read, such as a drop folder, cannot be opened to be synced, and is left to the file system.
bool syncFolder(const std::string& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno == EACCES;
  // EINVAL comes from a file system that has no such operation.
  const bool synced = fsync(descriptor) == 0 || errno == EINVAL;
  close(descriptor);
  return synced;
}

/// Leaves the reason for a failure in errno.
bool renameFile(const std::string& from, const std::string& to, bool overwrite) {
  if (overwrite) return replaceFile(from, to);
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Some file systems do not know the flag.
  return (errno == EINVAL || errno == ENOSYS) && !exists(to) && replaceFile(from, to);
}

bool moveToOtherFileSystem(const std::string& from, const std::string& to, bool overwrite) {
  const bool hadTarget = exists(to);
  if ((hadTarget && !overwrite) || !mayWrite(folderOf(from))) return false;

  const std::string copy = temporaryNameBeside(to);
  const std::string oldTarget = temporaryNameBeside(to);
  const ScopeExit removeTemporaries([&] {
    removeFile(copy);
    removeFile(oldTarget);
  });
  if (!copyFile(from, copy)) return false;

  // A second name keeps the old target until the source is gone. Without one, a failure further on could not put the
  // old target back: only where the file system or the file can have no second name does the move go on without.
  bool canRestore = false;
  if (hadTarget) {
    canRestore = link(to.c_str(), oldTarget.c_str()) == 0;
    if (!canRestore && errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return false;
  }
  if (!renameFile(copy, to, overwrite)) return false;
  // The source goes only once the copy is certain to outlast it.
  if (syncFolder(folderOf(to))) {
    // The copy is taken back only while the source is certainly still there.
    if (removeFile(from) || !exists(from)) return true;
  }
  if (canRestore) replaceFile(oldTarget, to);
  if (!hadTarget) removeFile(to);
  return false;
}

}  // namespace

bool moveFile(const std::string& from, const std::string& to, bool overwrite) {
  if (const std::optional<FileStatus> target = fileStatus(to)) {
    // Also through links: renaming a symbolic link over the file it points to would lose that file.
    const std::optional<FileStatus> source = fileStatus(from);
    if (source && source->id == target->id) return true;
    if (target->isFolder) return false;
  }
  if (renameFile(from, to, overwrite)) return true;
  return errno == EXDEV && moveToOtherFileSystem(from, to, overwrite);
}

FilePtr createReplacement(const std::string& target, std::string& temporary) {
  struct stat status;
  const bool targetExists = stat(target.c_str(), &status) == 0;
  // A rename would go through even where the file is write-protected.
  if (targetExists ? !mayWrite(target) : errno != ENOENT || target.empty()) return nullptr;

  const std::string name = temporaryNameBeside(target);
  FilePtr file = createNewFile(name, targetExists ? &status : nullptr);
  if (file) temporary = name;
  return file;
}

bool replaceFile(const std::string& temporary, const std::string& target) {
  return std::rename(temporary.c_str(), target.c_str()) == 0;
}

bool writeFileAt(std::FILE* file, int64_t offset, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = pwrite(fileno(file), bytes.data(), bytes.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(written);
    offset += written;
  }
  return true;
}

// Only a hint: a failure to store the range still shows in syncFile.
void startWriteBack(std::FILE* file, int64_t offset, int64_t length) {
  sync_file_range(fileno(file), offset, length, SYNC_FILE_RANGE_WRITE);
}

void dropUnwritten(std::FILE* file) { __fpurge(file); }

bool cutFile(std::FILE* file, int64_t length) { return ftruncate(fileno(file), length) == 0; }

std::optional<int64_t> systemFileLength(std::FILE* file) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return int64_t(status.st_size);
}

bool syncFile(std::FILE* file) {
  // EINVAL comes from a file system that has no such operation.
  return std::fflush(file) == 0 && (fsync(fileno(file)) == 0 || errno == EINVAL);
}
