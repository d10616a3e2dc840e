#include "builtin/output/avi/async_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "core/arch/detail/file_system.h"
#include "core/base/detail/job_context.h"
#include "core/base/format.h"

namespace {

// One to fill while the other is written.
constexpr size_t kFirstBuffers = 2;

void trace(const std::string& text) { debug_trace(("ovAVIwriter::writeDataAsync - " + text).c_str()); }

}  // namespace

AsyncFile::AsyncFile(FilePtr file, size_t bufferSize, size_t maxBuffers)
    : _file(std::move(file)),
      _bufferSize(bufferSize),
      _maxBuffers(maxBuffers),
      _hasLength(_file && systemFileLength(_file.get()).has_value()) {}

AsyncFile::~AsyncFile() { _stopThread(); }

bool AsyncFile::start() {
  while (_allocated < kFirstBuffers) {
    if (!_allocateBuffer()) return false;
  }
  try {
    _thread = startJobThread([this] { _run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool AsyncFile::append(std::span<const uint8_t> bytes) {
  while (!bytes.empty() && !_failed && (!_filling.empty() || _takeBuffer())) {
    Buffer& buffer = _filling.front();
    const size_t count = std::min(bytes.size(), _bufferSize - buffer.used);
    std::memcpy(buffer.data.get() + buffer.used, bytes.data(), count);
    buffer.used += count;
    _position += int64_t(count);
    bytes = bytes.subspan(count);
    if (buffer.used == _bufferSize) _handOver();
  }
  return !_failed;
}

bool AsyncFile::flush() {
  if (!_filling.empty()) _handOver();
  std::unique_lock lock(_mutex);
  _changed.wait(lock, [&] { return _full.empty(); });
  return !_failed;
}

bool AsyncFile::patch(int64_t offset, std::span<const uint8_t> bytes) {
  if (flush() && !writeFileAt(_file.get(), offset, bytes)) _fail(errno);
  return !_failed;
}

bool AsyncFile::close(std::span<const uint8_t> unfinishedStart) {
  flush();
  _stopThread();
  if (_file && !_failed && !_holdsAllBefore(_position)) _fail(ESTALE);
  if (_file && !syncFile(_file.get())) _fail(errno);
  // Nothing may be written from here on but the mark of an unfinished file.
  const bool whole = _file && !_failed.exchange(true);
  if (!whole && _file && !unfinishedStart.empty() && writeFileAt(_file.get(), 0, unfinishedStart)) {
    (void)syncFile(_file.get());  // The file has failed already; this only makes the mark more likely to last.
  }
  if (_file && std::fclose(_file.release()) != 0) _fail(errno);
  return whole && _error == 0;
}

void AsyncFile::_fail(int error) {
  int none = 0;
  _error.compare_exchange_strong(none, error == 0 ? EIO : error);
  _failed = true;
}

bool AsyncFile::_allocateBuffer() {
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[_bufferSize]);
  if (!data) return false;
  _free.push_back({std::move(data)});
  ++_allocated;
  return true;
}

bool AsyncFile::_takeBuffer() {
  std::unique_lock lock(_mutex);
  if (_free.empty() && _allocated < _maxBuffers) {
    if (!_allocateBuffer()) {
      _fail(ENOMEM);
      return false;
    }
    trace(ovFormat("num buffers allocated %zu", _allocated));
  } else if (_free.empty()) {
    trace(ovFormat("wait for free buffers, allocated %zu", _allocated));
    _changed.wait(lock, [&] { return !_free.empty(); });
    trace("wait for free buffers done");
  }
  _filling.splice(_filling.end(), _free, _free.begin());
  _filling.front().offset = _position;
  _filling.front().used = 0;
  return true;
}

void AsyncFile::_handOver() {
  std::unique_lock lock(_mutex);
  _full.splice(_full.end(), _filling);
  if (!_thread.joinable()) _writeOldest(lock);
  _changed.notify_all();
}

// After a failure buffers are only given back, so that nobody waits for ever.
void AsyncFile::_writeOldest(std::unique_lock<std::mutex>& lock) {
  const Buffer& buffer = _full.front();
  lock.unlock();
  if (!_failed && !_holdsAllBefore(buffer.offset)) _fail(ESTALE);
  if (!_failed) {
    if (writeFileAt(_file.get(), buffer.offset, {buffer.data.get(), buffer.used})) {
      startWriteBack(_file.get(), buffer.offset, int64_t(buffer.used));
    } else {
      _fail(errno);
    }
  }
  lock.lock();
  _free.splice(_free.begin(), _full, _full.begin());
}

// Buffers are written in order and patches land within them, so the file is as long as what was written; a shorter one
// was cut by another program, and writing on would leave zeros where it cut. A device or a pipe has no length to tell.
bool AsyncFile::_holdsAllBefore(int64_t offset) const {
  if (!_hasLength) return true;
  const std::optional<int64_t> length = systemFileLength(_file.get());
  return length && *length == offset;
}

void AsyncFile::_run() {
  std::unique_lock lock(_mutex);
  while (true) {
    _changed.wait(lock, [&] { return _stopping || !_full.empty(); });
    if (_full.empty()) return;
    _writeOldest(lock);
    _changed.notify_all();
  }
}

void AsyncFile::_stopThread() {
  if (!_thread.joinable()) return;
  {
    const std::scoped_lock lock(_mutex);
    _stopping = true;
  }
  _changed.notify_all();
  _thread.join();
}
