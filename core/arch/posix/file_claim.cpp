#include "core/arch/detail/file_claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "core/arch/detail/file_system.h"
#include "core/base/detail/file_id.h"
#include "core/base/detail/path_text.h"
#include "core/base/format.h"
#include "core/value/any.h"

namespace {

// The files that claims of this process hold. Its lock also keeps a removal from coming between the test and the
// claim of another writer.
struct Claims {
  std::mutex mutex;
  std::vector<FileId> held;

  bool holds(const FileId& id) const { return std::ranges::find(held, id) != held.end(); }
};

// Never destroyed, since claims may end in the destructors of other static objects.
Claims& claims() {
  static Claims* const all = new Claims;
  return *all;
}

thread_local NewOutputs* noting = nullptr;
thread_local ClaimsAhead* ahead = nullptr;

FileId idOf(const struct stat& status) { return {uint64_t(status.st_dev), uint64_t(status.st_ino)}; }

// The lock of an open file description. Unlike a process's fcntl lock it is not dropped when this process closes some
// other descriptor of the file, such as a reader's; unlike flock it meets the record locks (fcntl, lockf) that other
// programs take.
struct flock wholeFile(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  return range;
}

enum class Lock { Taken, Refused, Unsupported };

Lock lockForWriting(int descriptor) {
  struct flock range = wholeFile(F_WRLCK);
  if (fcntl(descriptor, F_OFD_SETLK, &range) == 0) return Lock::Taken;
  return errno == EAGAIN || errno == EACCES ? Lock::Refused : Lock::Unsupported;
}

bool lockedElsewhere(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct flock range = wholeFile(F_WRLCK);
  const bool locked = fcntl(descriptor, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
  close(descriptor);
  return locked;
}

// Creates the file when it is not there, and says whether it did.
int openForWriting(const std::string& path, int access, bool mayCreate, bool& created) {
  created = false;
  if (!mayCreate) return open(path.c_str(), access);
  const int fresh = open(path.c_str(), access | O_CREAT | O_EXCL, 0666);
  if (fresh >= 0 || errno != EEXIST) {
    created = fresh >= 0;
    return fresh;
  }
  return open(path.c_str(), access | O_CREAT, 0666);
}

// A file opened for writing and, where it is a regular one, held.
struct Taken {
  int descriptor = -1;       // -1 when refused.
  std::optional<FileId> id;  // The regular file held.
  bool created = false;
  int error = 0;  // Why it was refused: the system's errno, or 0 where another writer holds it.
};

enum class Ahead {
  TakeOver,  // A claim ahead of this thread gives the file over to this one.
  Keep,      // One that holds it keeps it, and the file counts as taken.
};

// The one sequence by which every claim takes a file: it is opened, created where that is allowed, and found to be no
// folder; a regular file is then taken over from a claim ahead or locked against other writers, and held. Nothing is
// emptied here, so that whoever is refused leaves the file as it was.
Taken takeForWriting(const std::string& name, int access, bool mayCreate, Ahead ahead) {
  Taken taken;
  taken.descriptor = openForWriting(name, access, mayCreate, taken.created);
  struct stat status;
  if (taken.descriptor < 0) {
    taken.error = errno;
    return taken;
  }
  const bool known = fstat(taken.descriptor, &status) == 0;
  if (!known || S_ISDIR(status.st_mode)) {
    taken.error = known ? EISDIR : errno;
    close(taken.descriptor);
    taken.descriptor = -1;
    return taken;
  }
  // Devices and pipes are written without a claim.
  if (!S_ISREG(status.st_mode)) return taken;

  const FileId id = idOf(status);
  Claims& all = claims();
  const std::scoped_lock lock(all.mutex);
  if (ahead == Ahead::Keep && ClaimsAhead::holdsOnThisThread(id)) {
    close(taken.descriptor);
    taken.descriptor = -1;
    taken.id = id;
    return taken;
  }
  const int heldAhead = ahead == Ahead::TakeOver ? ClaimsAhead::handOver(all.held, id, access & O_RDWR) : -1;
  if (heldAhead >= 0) {
    close(taken.descriptor);
    taken.descriptor = heldAhead;
  }
  // A file system without locks leaves only the claim within this process.
  if (all.holds(id) || (heldAhead < 0 && lockForWriting(taken.descriptor) == Lock::Refused)) {
    // What another process has opened and locked since it was made is that one's now.
    close(taken.descriptor);
    taken.descriptor = -1;
    return taken;
  }
  all.held.push_back(id);
  taken.id = id;
  return taken;
}

void letGo(const FileId& id) {
  Claims& all = claims();
  const std::scoped_lock lock(all.mutex);
  std::erase(all.held, id);
}

// Removes the file under `path` when it is still the one of that id and no other process writes it. Called with the
// claims locked, so that no call of this process takes it meanwhile.
bool removeIfStill(const std::string& path, const FileId& id) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status;
  // Holding the lock keeps another process from taking the file over meanwhile.
  const bool removed = fstat(descriptor, &status) == 0 && idOf(status) == id &&
                       lockForWriting(descriptor) != Lock::Refused && removeFile(path);
  close(descriptor);
  return removed;
}

}  // namespace

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept {
  if (this != &other) {
    release();
    _id = std::exchange(other._id, std::nullopt);
    _created = std::exchange(other._created, false);
  }
  return *this;
}

bool FileClaim::isStillAt(const Any& path) const { return !_id || fileId(path) == _id; }

bool FileClaim::removeCreated(const Any& path) {
  if (!_id || !_created) return false;
  const FileId id = *std::exchange(_id, std::nullopt);
  _created = false;
  Claims& all = claims();
  const std::scoped_lock lock(all.mutex);
  std::erase(all.held, id);
  return removeIfStill(systemPath(path), id);
}

void FileClaim::release() {
  if (!_id) return;
  Claims& all = claims();
  const std::scoped_lock lock(all.mutex);
  std::erase(all.held, *_id);
  _id.reset();
  _created = false;
}

FilePtr openClaimed(const Any& path, const char* mode, FileClaim& claim, WhenOpenFails whenOpenFails) {
  claim.release();
  const std::string_view given = mode;
  const bool truncates = given.starts_with('w');
  const int access = (given.find('+') != std::string_view::npos ? O_RDWR : O_WRONLY) | O_CLOEXEC;
  const std::string name = systemPath(path);
  Taken taken = takeForWriting(name, access, truncates, Ahead::TakeOver);
  // Emptied only once it is held, so that a refusal leaves it as it was.
  bool usable =
      taken.descriptor >= 0 && (!truncates || taken.created || !taken.id || ftruncate(taken.descriptor, 0) == 0);
  FilePtr file(usable ? fdopen(taken.descriptor, mode) : nullptr);
  if (!file) {
    if (taken.descriptor >= 0) {
      if (taken.created) removeFile(name);
      close(taken.descriptor);
    }
    if (taken.id) letGo(*taken.id);
    logOpenFailure(path, mode);
    return nullptr;
  }
  claim._id = taken.id;
  claim._created = taken.created && taken.id;
  // Only what the job made goes with a failed open: a file it emptied was the user's.
  if (taken.created && taken.id && noting && whenOpenFails == WhenOpenFails::Remove) {
    noting->_entries.push_back({name, *taken.id});
  }
  return file;
}

ClaimsAhead::ClaimsAhead() : _outer(std::exchange(ahead, this)) {}

ClaimsAhead::~ClaimsAhead() {
  ahead = _outer;
  Claims& all = claims();
  const std::scoped_lock lock(all.mutex);
  for (const Entry& entry : _entries) {
    if (entry.descriptor < 0) continue;
    std::erase(all.held, entry.id);
    close(entry.descriptor);
  }
}

bool ClaimsAhead::claim(const Any& path) {
  const std::string name = systemPath(path);
  const std::optional<FileStatus> status = fileStatus(name);
  if (!status) {
    // Nothing there to lose; a folder that the user may not write in is refused now. Asked with the rights that the
    // open will have, which are not the real user's in a process that acts for another.
    const size_t start = fileNameStart(std::string_view(name));
    const std::string folder = start == 0 ? "." : name.substr(0, start);
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 || errno != EACCES) return true;
    errno = EACCES;
    return false;
  }
  if (status->isFolder) {
    errno = EISDIR;
    return false;
  }
  if (!status->isRegular) return true;
  bool readable = true;
  Taken taken = takeForWriting(name, O_RDWR | O_CLOEXEC, false, Ahead::Keep);
  if (taken.descriptor < 0 && !taken.id && taken.error == EACCES) {
    readable = false;
    taken = takeForWriting(name, O_WRONLY | O_CLOEXEC, false, Ahead::Keep);
  }
  if (taken.descriptor >= 0 && taken.id) {
    _entries.push_back({*taken.id, taken.descriptor, readable});
  } else if (taken.descriptor >= 0) {
    close(taken.descriptor);  // No regular file after all.
  }
  // Held by this scope or one around it when there is no descriptor.
  errno = taken.error;
  return taken.descriptor >= 0 || taken.id;
}

ClaimsAhead::Entry* ClaimsAhead::_find(const FileId& id) {
  for (ClaimsAhead* scope = ahead; scope; scope = scope->_outer) {
    for (Entry& entry : scope->_entries) {
      if (entry.id == id && entry.descriptor >= 0) return &entry;
    }
  }
  return nullptr;
}

bool ClaimsAhead::holdsOnThisThread(const FileId& id) { return _find(id) != nullptr; }

int ClaimsAhead::handOver(std::vector<FileId>& held, const FileId& id, bool reading) {
  Entry* entry = _find(id);
  if (!entry) return -1;
  std::erase(held, id);
  const int descriptor = std::exchange(entry->descriptor, -1);
  if (!reading || entry->readable) return descriptor;
  // Let go, for the open to take it anew.
  close(descriptor);
  return -1;
}

std::string writerConflict(const Any& path) {
  const std::string name = systemPath(path);
  const std::optional<FileStatus> status = fileStatus(name);
  if (!status || !status->isRegular) return {};
  bool here = false;
  {
    Claims& all = claims();
    const std::scoped_lock lock(all.mutex);
    // What this thread holds ahead is its own to open.
    if (ClaimsAhead::holdsOnThisThread(status->id)) return {};
    here = all.holds(status->id);
  }
  if (!here && !lockedElsewhere(name)) return {};
  return ovFormat("Output file '%s' is being written by another %s", path.utf8().c_str(), here ? "job" : "process");
}

std::string heldOutputText(const Any& path) {
  const std::string conflict = writerConflict(path);
  return conflict.empty() ? ovFormat("Output file '%s' is being written by another process", path.utf8().c_str())
                          : conflict;
}

NewOutputs::NewOutputs(Noting mode) : _noting(mode == Noting::OnThisThread) {
  if (_noting) _outer = std::exchange(noting, this);
}

NewOutputs::~NewOutputs() {
  if (!_noting) return;
  noting = _outer;
  if (_outer) _outer->take(*this);
}

void NewOutputs::take(NewOutputs& other) {
  _entries.insert(_entries.end(), other._entries.begin(), other._entries.end());
  other._entries.clear();
}

void NewOutputs::discard() {
  Claims& all = claims();
  const std::scoped_lock lock(all.mutex);
  for (const Entry& entry : _entries) {
    if (!all.holds(entry.id)) removeIfStill(entry.path, entry.id);
  }
  _entries.clear();
}
