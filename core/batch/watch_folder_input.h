#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "core/base/export.h"
#include "core/value/any_dict.h"

// What becomes of a file that has been processed.
inline constexpr int OV_WFINPUT_REMEMBER = 1;  ///< It stays, and is not taken again while the input is open.
inline constexpr int OV_WFINPUT_MOVE = 2;      ///< It is moved to another folder, where it replaces one of its name.
inline constexpr int OV_WFINPUT_DELETE = 3;

/// The queue of the files that have appeared in a folder; see OvWatchProcessor. One thread uses it at a time.
///
/// A scan looks at each new file twice, two seconds apart, and queues those that are not empty and have kept their
/// length and time. It sleeps even when there is no new file. Only regular files count.
class OV_API OvWatchFolderInput {
 public:
  /// Closes, opens and scans. `moveTo`, which is created if need be, is for OV_WFINPUT_MOVE alone. OV_ERR_FILE_READ
  /// when `folder` is none; OV_ERR_INVALID_ARG when `moveTo` is missing or is the watched folder itself.
  int open(const Any& folder, int mode, const Any* moveTo = nullptr, const Any* unused = nullptr);
  /// Forgets the queue, and which files have been processed or have failed.
  void close();

  /// OV_ERR_STATE when the input is closed.
  int scan();
  int nrFiles() const { return static_cast<int>(_queue.size()); }
  /// The path of the first file in the queue; invalid when there is none.
  Any nextFile() const;
  /// Takes that file off the queue, treats it as the mode says, and scans. A file that has changed since it was queued
  /// is left in place, to be queued again. OV_ERR_FILE_WRITE, without a scan, when it cannot be moved or deleted;
  /// OV_ERR_STATE when there is no such file.
  int fileProcessed();

  void debugDump() const;

 private:
  friend class OvWatchProcessor;

  /// Tells whether a file is still what it was.
  struct Stamp {
    /// With a length of -1 for what is not a regular file or cannot be opened.
    static Stamp of(const Any& path);
    bool operator==(const Stamp&) const = default;

    int64_t length = -1;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
  };

  struct File {
    std::string name;
    Stamp stamp;
  };

  using Stamps = std::map<std::string, Stamp>;

  Any _pathOf(const std::string& name) const;
  bool _isNew(const std::string& name) const;
  void _scan();
  int _postprocess(const File& file);

  // For the processor. "Next" is the first file in the queue.
  /// A regular file that cannot be opened is unreadable; a file that is gone is unchanged, as it cannot be processed.
  enum class Next { Unchanged, Changed, Unreadable };
  Next _next() const;
  bool _nextHasChanged() const { return _next() != Next::Unchanged; }
  /// Takes it off the queue and scans. It stays in the folder, and is passed over for as long as it does not change.
  void _setNextAside();
  /// Whether it is to be moved to that path.
  bool _movesNextTo(const Any& path) const;
  void _noteOutput(const Any& path);

  bool _opened = false;
  int _mode = OV_WFINPUT_REMEMBER;
  Any _folder;
  Any _moveTo;
  std::deque<File> _queue;
  AnyDict _processed;  // The names, under their MD5.
  Stamps _setAside;
  Stamps _outputs;  // Written into the watched folder. They outlast `close`: an output must never pass for a source.
};
