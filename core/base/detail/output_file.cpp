#include "core/base/detail/output_file.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "core/arch/detail/file_claim.h"
#include "core/arch/detail/file_system.h"
#include "core/base/detail/varargs.h"
#include "core/base/log_buffer.h"

bool OutputFile::open(const Any& path, Mode mode) {
  abandon();
  _position = 0;
  if (mode == Mode::Replace) {
    _openReplacement(path);
  } else {
    _file = openClaimed(path, mode == Mode::Update ? "r+b" : mode == Mode::TruncateAndRead ? "w+b" : "wb", _claim);
  }
  _failed = !isOpen();
  _error = _failed ? errno : 0;
  _heldPath = isOpen() && _claim.id() ? systemPath(path) : "";
  _end = _lengthSeen = mode == Mode::Update && isOpen() ? systemFileLength(_file.get()).value_or(0) : 0;
  return ok();
}

void OutputFile::_openReplacement(const Any& path) {
  const std::string name = systemPath(path);
  const std::optional<FileStatus> status = fileStatus(name);
  if (status && !status->isRegular) {
    _file = openFile(path, "wb");
    return;
  }
  _target = followLinks(name).value_or("");
  _file = createReplacement(_target, _temporary);
  if (!_file) logOpenFailure(path, "wb");
}

bool OutputFile::close() {
  if (!isOpen()) return ok();

  // A replacement must be on the disk first, or a crash could leave the name to an empty file.
  const bool replacing = !_temporary.empty();
  if (replacing && ok()) sync();
  if (ok()) _isAsWritten(true);
  _check(std::fclose(_file.release()) == 0);
  if (replacing && ok()) _refuseHeldTarget();
  if (replacing && ok() && _check(replaceFile(_temporary, _target))) _temporary.clear();
  abandon();
  return ok();
}

void OutputFile::abandon() {
  if (isOpen()) _failed = true;
  _file.reset();
  _claim.release();
  if (!_temporary.empty()) removeFile(_temporary);
  _temporary.clear();
}

std::optional<int64_t> OutputFile::lengthOnDisk() {
  if (!isOpen() || _heldPath.empty() || _error == ESTALE) return std::nullopt;
  dropUnwritten(_file.get());
  return systemFileLength(_file.get());
}

bool OutputFile::endAt(int64_t length, std::span<const uint8_t> start) {
  if (!isOpen() || _heldPath.empty()) return false;
  dropUnwritten(_file.get());
  std::FILE* file = _file.get();
  const bool ended = cutFile(file, length) && writeFileAt(file, 0, start) && syncFile(file);
  const bool closed = std::fclose(_file.release()) == 0;
  abandon();
  return ended && closed;
}

bool OutputFile::isStillAt(const Any& path) const { return _claim.isStillAt(path); }

bool OutputFile::write(const void* data, size_t size) {
  if (!_usable() || size == 0 || !_isAsWritten(false)) return ok();
  const size_t written = std::fwrite(data, 1, size, _file.get());
  _position += int64_t(written);
  _end = std::max(_end, _position);
  // What reached the system is the length that the next write compares with.
  return _check(written == size) && _isAsWritten(false);
}

bool OutputFile::print(const char* format, ...) {
  std::string text;
  OV_WITH_VARARGS(format, text = ovFormatV(format, args));
  return write(text);
}

bool OutputFile::writeAt(int64_t offset, const void* data, size_t size) {
  const int64_t resumeAt = _position;
  return seek(offset) && write(data, size) && seek(resumeAt);
}

// Both may write what the stream buffers.
bool OutputFile::seek(int64_t offset) {
  if (!_usable() || !_isAsWritten(false) || !_check(fseeko(_file.get(), offset, SEEK_SET) == 0)) return false;
  _position = offset;
  return _isAsWritten(false);
}

bool OutputFile::flush() {
  return _usable() && _isAsWritten(false) && _check(std::fflush(_file.get()) == 0) && _isAsWritten(false);
}

bool OutputFile::sync() { return _usable() && _check(syncFile(_file.get())); }

size_t OutputFile::readSome(void* buffer, size_t size) {
  // A C stream must be positioned between writing and reading, either way round.
  if (!seek(_position)) return 0;
  const size_t count = std::fread(buffer, 1, size, _file.get());
  return _check(!std::ferror(_file.get())) && seek(_position + int64_t(count)) ? count : 0;
}

int64_t OutputFile::length() {
  if (!_usable() || !_check(fseeko(_file.get(), 0, SEEK_END) == 0)) return 0;
  const int64_t end = ftello(_file.get());
  return _check(end >= 0) && seek(_position) ? end : 0;
}

// Our own writes only lengthen a held file, so while it is written a shorter one was cut by another program; a file
// written over again after the cut would have the length again, with zeros in the place of what was cut. Ending, it
// must hold at least all that was written, under its name.
bool OutputFile::_isAsWritten(bool ending) {
  if (_heldPath.empty()) return true;
  if (ending && !flush()) return false;
  const std::optional<int64_t> length = systemFileLength(_file.get());
  if (!_check(length.has_value())) return false;
  const bool whole = *length >= (ending ? _end : _lengthSeen);
  _lengthSeen = *length;
  const std::optional<FileStatus> status = ending && whole ? fileStatus(_heldPath) : std::nullopt;
  if (whole && (!ending || (status && status->id == _claim.id()))) return true;
  reportChangedOutput(_heldPath);
  errno = ESTALE;
  return _check(false);
}

// A writer that holds the target would go on in a file that no name leads to, and all that it wrote would be lost.
void OutputFile::_refuseHeldTarget() {
  const std::string conflict = writerConflict(_target);
  if (conflict.empty()) return;
  ov_log()->error("%s", conflict.c_str());
  errno = ETXTBSY;
  _check(false);
}

bool OutputFile::_check(bool succeeded) {
  if (!succeeded && !_failed) _error = errno;
  if (!succeeded) _failed = true;
  return ok();
}

bool openWithReadBack(OutputFile& file, const Any& path) {
  const std::optional<FileStatus> status = fileStatus(systemPath(path));
  const bool readable = !status || status->isRegular;
  if (readable && (file.open(path, OutputFile::Mode::TruncateAndRead) || file.error() != EACCES)) return file.ok();
  return file.open(path);
}

void reportChangedOutput(const std::string& path) {
  ov_log()->error("%s was removed, replaced or cut short by another program while it was written", path.c_str());
}

bool writeWholeFile(const Any& path, std::string_view content) {
  OutputFile file(path, OutputFile::Mode::Replace);
  file.write(content);
  return file.close();
}
