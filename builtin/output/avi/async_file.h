#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "core/base/detail/file_ptr.h"

/// A new file that grows through a few large buffers, which a thread of its own writes. One thread at a time calls it.
/// The first failure is remembered and all that follows fails too, so a caller may check only its last call.
class AsyncFile {
 public:
  AsyncFile(FilePtr file, size_t bufferSize, size_t maxBuffers);
  AsyncFile(const AsyncFile&) = delete;
  AsyncFile& operator=(const AsyncFile&) = delete;
  /// Without `close`, what is still buffered may be lost.
  ~AsyncFile();

  /// Allocates the first buffers and starts the thread. Without it the caller writes each buffer as it fills.
  [[nodiscard]] bool start();

  /// Where the next byte will lie in the file.
  int64_t position() const { return _position; }
  /// Waits only while every buffer is full.
  bool append(std::span<const uint8_t> bytes);
  /// Returns when all that was appended has been written.
  bool flush();
  /// Overwrites bytes that were appended.
  bool patch(int64_t offset, std::span<const uint8_t> bytes);
  /// The errno of the first failure; 0 while there was none. ESTALE tells that another program cut the file short, as
  /// the file is only written by this one.
  int error() const { return _error; }
  /// True when the whole file is on the disk. Otherwise `unfinishedStart`, when given, is written over the start of the
  /// file, where it needs no new room, so that the file can say that it is incomplete.
  [[nodiscard]] bool close(std::span<const uint8_t> unfinishedStart = {});

 private:
  struct Buffer {
    std::unique_ptr<uint8_t[]> data;
    int64_t offset = 0;
    size_t used = 0;
  };

  void _fail(int error);
  bool _holdsAllBefore(int64_t offset) const;
  bool _allocateBuffer();
  bool _takeBuffer();
  void _handOver();
  void _writeOldest(std::unique_lock<std::mutex>& lock);
  void _run();
  void _stopThread();

  FilePtr _file;
  const size_t _bufferSize;
  const size_t _maxBuffers;
  const bool _hasLength;  // A file has; a device or a pipe has not.
  size_t _allocated = 0;
  int64_t _position = 0;
  std::list<Buffer> _filling;  // At most one. Buffers move between the lists without allocating.

  std::mutex _mutex;
  std::condition_variable _changed;
  std::list<Buffer> _free;
  std::list<Buffer> _full;  // The first stays in the list while it is being written.
  std::atomic<bool> _failed = false;
  std::atomic<int> _error = 0;
  bool _stopping = false;
  std::thread _thread;
};
