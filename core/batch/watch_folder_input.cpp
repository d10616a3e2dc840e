/*
 * Keeps a queue of the files that turn up in a folder and hands them out one at a time. The front
 * of the queue is the job in hand: nextFile() only looks at it, while fileProcessed() and
 * _setNextAside() take it off and then normally run _scan(), so the queue refills without a
 * separate call. Three collections keep names out of it. Entries of _processed hold until close(),
 * whereas those of _setAside and _outputs lapse as soon as the stamp of the file differs from the
 * stored one.
 */
#include "core/batch/watch_folder_input.h"

#include <algorithm>
#include <cinttypes>
#include <set>
#include <vector>

#include "core/arch/detail/file_system.h"
#include "core/arch/thread.h"
#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/base/status.h"
#include "core/base/util.h"

namespace {

// Every _scan() blocks its caller for this long, so a larger value also slows down open() and each
// finished file.
constexpr int kSettleMs = 2000;

// The key comes from the name alone, not from the content, so in OV_WFINPUT_REMEMBER mode a new
// file under a processed name is not taken until the input is opened again.
std::string keyOf(const std::string& name) { return OvUtil::md5Digest(name).utf8(); }

bool isRegularFile(const Any& path) {
  const std::optional<FileStatus> status = fileStatus(systemPath(path));
  return status && status->isRegular;
}

// A bare file name has no parent and counts as lying in the current folder.
bool liesIn(const Any& path, const Any& folder) {
  const Any parent = OvFile::getPath(path);
  return sameFile(parent ? parent : Any("."), folder);
}

// A failure is logged but does not stop open().
void createMoveFolder(const Any& folder) {
  if (OvFile::isDir(folder)) return;
  if (OvFile::mkpath(folder) == OV_OK) {
    ov_dbg()->info("OvWatchFolderInput::open, created 'move to' folder %s.", folder.utf8().c_str());
  } else {
    ov_dbg()->error("OvWatchFolderInput::open, can not create 'move to' folder %s.", folder.utf8().c_str());
  }
}

int fail(int status, const char* message) {
  ov_dbg()->error("OvWatchFolderInput::%s", message);
  return status;
}

}  // namespace

OvWatchFolderInput::Stamp OvWatchFolderInput::Stamp::of(const Any& path) {
  const std::optional<FileStatus> status = fileStatus(systemPath(path));
  // Opening a pipe would block.
  if (!status || !status->isRegular) return {};
  // Device and inode expose a file that was replaced by another of the same length and time.
  return {OvFile::flength(path), status->modified.tv_sec, status->modified.tv_nsec, status->id.device,
          status->id.inode};
}

int OvWatchFolderInput::open(const Any& folder, int mode, const Any* moveTo, const Any*) {
  // Closing first means that an open() that fails leaves the input closed and its queue empty,
  // even if it was open before.
  close();
  if (!OvFile::isDir(folder)) {
    ov_dbg()->error("OvWatchFolderInput::open, %s is not folder.", folder.utf8().c_str());
    return OV_ERR_FILE_READ;
  }
  if (mode == OV_WFINPUT_MOVE) {
    if (!moveTo || moveTo->utf8().empty()) {
      return fail(OV_ERR_INVALID_ARG, "open, 'move to' folder not set, required for OV_WFINPUT_MOVE mode.");
    }
    createMoveFolder(*moveTo);
    if (sameFile(*moveTo, folder)) return fail(OV_ERR_INVALID_ARG, "open, 'move to' folder is the watched folder.");
    _moveTo = *moveTo;
  }
  _folder = folder;
  _mode = mode;
  _opened = true;
  // Files that lay in the folder before the call count as new too.
  _scan();
  return OV_OK;
}

void OvWatchFolderInput::close() {
  _opened = false;
  _queue.clear();
  _processed.clear();
  _setAside.clear();
  _moveTo.invalidate();
}

int OvWatchFolderInput::scan() {
  if (!_opened) return fail(OV_ERR_STATE, "scan, not opened");
  _scan();
  return OV_OK;
}

Any OvWatchFolderInput::_pathOf(const std::string& name) const { return OvFile::joinPath(_folder, name); }

bool OvWatchFolderInput::_isNew(const std::string& name) const {
  const Any path = _pathOf(name);
  // A backslash, or bytes that a wide path cannot hold, would lead to another file.
  if (OvFile::getFilename(path).utf8() != name || !isRegularFile(path)) return false;
  // Being listed in _setAside or _outputs is enough here, because _scan() has just dropped the
  // entries whose files have changed.
  return !_processed.contains(keyOf(name)) && !_setAside.contains(name) && !_outputs.contains(name);
}

// Works in two passes around one shared sleep, so ten new files cost two seconds and not twenty. A
// candidate that fails the second look is not remembered; the next scan starts afresh with it.
void OvWatchFolderInput::_scan() {
  const std::optional<std::vector<std::string>> names = folderEntries(systemPath(_folder));
  // A folder that is out of reach for a moment has not lost its files.
  if (names) {
    const auto hasChanged = [&](const auto& file) { return Stamp::of(_pathOf(file.first)) != file.second; };
    // A source that is gone yields the empty stamp, which differs from the stored one, so its
    // entry goes and a later file of that name is taken.
    std::erase_if(_setAside, hasChanged);
    std::erase_if(_outputs, hasChanged);
  }

  // Queued files are skipped and keep the stamp they were queued with, which is how _next()
  // notices a later change.
  std::set<std::string_view> queued;
  for (const File& file : _queue) queued.insert(file.name);
  std::vector<File> candidates;
  for (const std::string& name : names.value_or(std::vector<std::string>())) {
    if (queued.contains(name) || !_isNew(name)) continue;
    ov_dbg()->info(" OvWatchFolderInput::_scan Found new file to process %s.", name.c_str());
    candidates.push_back({name, Stamp::of(_pathOf(name))});
  }

  ov_arch_sleep(kSettleMs);
  for (const File& file : candidates) {
    const Stamp now = Stamp::of(_pathOf(file.name));
    // A file that grows from 500 to 800 bytes during the sleep fails the first test. An empty one
    // (0) or one that cannot be opened (-1) fails the second, even if its stamp holds still.
    if (now == file.stamp && now.length >= 1) {
      ov_dbg()->info("Adding %s, l=%" PRId64, file.name.c_str(), now.length);
      _queue.push_back(file);
    } else {
      ov_dbg()->info("Wont add %s yet old l=%" PRId64 ", newl=%" PRId64, file.name.c_str(), file.stamp.length,
                     now.length);
    }
  }
}

Any OvWatchFolderInput::nextFile() const {
  if (_opened && !_queue.empty()) return _pathOf(_queue.front().name);
  fail(OV_ERR_STATE, _opened ? "nextFile, no files in que" : "nextFile, not opened");
  return {};
}

int OvWatchFolderInput::fileProcessed() {
  if (!_opened) return fail(OV_ERR_STATE, "fileProcessed, not opened");
  if (_queue.empty()) return fail(OV_ERR_STATE, "fileProcessed, job que empty and fileProcessed() called.");

  // This has to come before the pop, because _next() reads the front of the queue.
  const bool changed = _nextHasChanged();
  const File file = std::move(_queue.front());
  _queue.pop_front();
  if (changed) {
    ov_dbg()->info("OvWatchFolderInput::fileProcessed, %s has changed and stays.", file.name.c_str());
  } else if (const int status = _postprocess(file)) {
    // The file has left the queue but is not set aside, so a later scan can take it again.
    return status;
  }
  _scan();
  return OV_OK;
}

int OvWatchFolderInput::_postprocess(const File& file) {
  const Any path = _pathOf(file.name);
  if (_mode == OV_WFINPUT_REMEMBER) {
    _processed.set(keyOf(file.name), file.name);
  } else if (_mode == OV_WFINPUT_MOVE) {
    // Narrow, because only then does every name keep its bytes.
    const Any target = OvFile::joinPath(_moveTo.utf8(), file.name);
    if (OvFile::mv(path, target, true) != OV_OK) {
      ov_dbg()->error("OvWatchFolderInput::_postprocess, can not move %s to %s.", path.utf8().c_str(),
                      target.utf8().c_str());
      return OV_ERR_FILE_WRITE;
    }
    // A move onto another link to the same file leaves both, and the file would be queued for ever.
    if (sameFile(path, target)) _setAside[file.name] = file.stamp;
  } else {
    OV_ASSERT(_mode == OV_WFINPUT_DELETE);
    if (OvFile::rm(path) != OV_OK) {
      ov_dbg()->error("OvWatchFolderInput::_postprocess, can not delete %s.", path.utf8().c_str());
      return OV_ERR_FILE_WRITE;
    }
  }
  return OV_OK;
}

// A file that is gone has not changed: whatever is tried with it fails, and says so.
OvWatchFolderInput::Next OvWatchFolderInput::_next() const {
  const Any path = _pathOf(_queue.front().name);
  if (!fileId(path)) return Next::Unchanged;
  const Stamp now = Stamp::of(path);
  if (now == _queue.front().stamp) return Next::Unchanged;
  // Only the stamp of a regular file has an inode.
  return now.length < 0 && now.inode != 0 ? Next::Unreadable : Next::Changed;
}

// Stores the stamp from the time of queueing, not a new one. If the file has changed since, the
// scan below finds a difference, drops the entry at once and can queue the file again; if not, the
// entry holds it back.
void OvWatchFolderInput::_setNextAside() {
  _setAside[_queue.front().name] = _queue.front().stamp;
  _queue.pop_front();
  _scan();
}

// An output written to this path would be replaced when _postprocess() moves the source there. The
// queue must not be empty.
bool OvWatchFolderInput::_movesNextTo(const Any& path) const {
  return _mode == OV_WFINPUT_MOVE && OvFile::getFilename(path).utf8() == _queue.front().name && liesIn(path, _moveTo);
}

// Call this once the output is complete: a stamp taken during writing would differ at the next
// scan, and the output would be queued as a source.
void OvWatchFolderInput::_noteOutput(const Any& path) {
  if (liesIn(path, _folder)) _outputs[OvFile::getFilename(path).utf8()] = Stamp::of(path);
}

void OvWatchFolderInput::debugDump() const {
  ov_dbg()->info("Watch folder input, dump, %d files in que, %d files processed", nrFiles(), _processed.size());
  if (!_queue.empty()) ov_dbg()->info("Files in que:");
  for (const File& file : _queue) ov_dbg()->info("  %s", file.name.c_str());
  if (!_processed.empty()) ov_dbg()->info("Processed files:");
  for (const auto& [key, name] : _processed) ov_dbg()->info("  %s, md5=%s", name.utf8().c_str(), key.c_str());
}
