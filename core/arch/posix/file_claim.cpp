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

}  // namespace

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept {
  if (this != &other) {
    release();
    _id = std::exchange(other._id, std::nullopt);
  }
  return *this;
}

void FileClaim::release() {
  if (!_id) return;
  Claims& all = claims();
  const std::scoped_lock lock(all.mutex);
  std::erase(all.held, *_id);
  _id.reset();
}

FilePtr openClaimed(const Any& path, const char* mode, FileClaim& claim, WhenOpenFails whenOpenFails) {
  claim.release();
  const std::string_view given = mode;
  const bool truncates = given.starts_with('w');
  const int access = (given.find('+') != std::string_view::npos ? O_RDWR : O_WRONLY) | O_CLOEXEC;
  const std::string name = systemPath(path);
  bool created = false;
  int descriptor = openForWriting(name, access, truncates, created);
  if (descriptor < 0) {
    logOpenFailure(path, mode);
    return nullptr;
  }

  struct stat status;
  bool usable = fstat(descriptor, &status) == 0 && !S_ISDIR(status.st_mode);
  // What this call made it also takes away, unless another process has opened and locked it since.
  bool removable = created;
  if (usable && S_ISREG(status.st_mode)) {
    const FileId id = idOf(status);
    Claims& all = claims();
    const std::scoped_lock lock(all.mutex);
    const int heldAhead = ClaimsAhead::_handOver(all.held, id, access & O_RDWR);
    if (heldAhead >= 0) {
      close(descriptor);
      descriptor = heldAhead;
    }
    // A file system without locks leaves only the claim within this process.
    const bool refused = all.holds(id) || (heldAhead < 0 && lockForWriting(descriptor) == Lock::Refused);
    removable = removable && !refused;
    usable = !refused && (!truncates || created || ftruncate(descriptor, 0) == 0);
    if (usable) {
      all.held.push_back(id);
      claim._id = id;
      if (truncates && noting && whenOpenFails == WhenOpenFails::Remove) noting->_entries.push_back({name, id});
    }
  }
  FilePtr file(usable ? fdopen(descriptor, mode) : nullptr);
  if (!file) {
    // Removed while the lock is held, so that no other writer can have taken the file over.
    if (removable) removeFile(name);
    close(descriptor);
    claim.release();
    logOpenFailure(path, mode);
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
  if (!status || !status->isRegular) return true;
  bool readable = true;
  int descriptor = open(name.c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor < 0 && errno == EACCES) {
    readable = false;
    descriptor = open(name.c_str(), O_WRONLY | O_CLOEXEC);
  }
  // A file that cannot be opened now is left to the open proper, which reports why.
  struct stat opened;
  if (descriptor < 0) return true;
  if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(descriptor);
    return true;
  }
  const FileId id = idOf(opened);
  Claims& all = claims();
  const std::scoped_lock lock(all.mutex);
  // Held by this scope or one around it.
  const bool mine = _holds(id);
  if (mine || all.holds(id) || lockForWriting(descriptor) == Lock::Refused) {
    close(descriptor);
    return mine;
  }
  all.held.push_back(id);
  _entries.push_back({id, descriptor, readable});
  return true;
}

ClaimsAhead::Entry* ClaimsAhead::_find(const FileId& id) {
  for (ClaimsAhead* scope = ahead; scope; scope = scope->_outer) {
    for (Entry& entry : scope->_entries) {
      if (entry.id == id && entry.descriptor >= 0) return &entry;
    }
  }
  return nullptr;
}

bool ClaimsAhead::_holds(const FileId& id) { return _find(id) != nullptr; }

int ClaimsAhead::_handOver(std::vector<FileId>& held, const FileId& id, bool reading) {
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
    if (ClaimsAhead::_holds(status->id)) return {};
    here = all.holds(status->id);
  }
  if (!here && !lockedElsewhere(name)) return {};
  return ovFormat("Output file '%s' is being written by another %s", path.utf8().c_str(), here ? "job" : "process");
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
    if (all.holds(entry.id)) continue;
    const int descriptor = open(entry.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat status;
    // Holding the lock keeps another process from taking the file over meanwhile.
    if (fstat(descriptor, &status) == 0 && idOf(status) == entry.id && lockForWriting(descriptor) != Lock::Refused) {
      removeFile(entry.path);
    }
    close(descriptor);
  }
  _entries.clear();
}
