#pragma once

// Output files that one writer at a time may write.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/detail/file_id.h"
#include "core/base/detail/file_ptr.h"

class Any;

/// Whether the file goes with the other outputs of an open that fails (see NewOutputs). A record of the job, such as
/// its log, tells why it failed and stays.
enum class WhenOpenFails { Remove, Keep };

/// Holds an output file against the other writers of this process until it is released or goes. It must outlive the
/// stream that openClaimed gave with it.
class FileClaim {
 public:
  FileClaim() = default;
  FileClaim(FileClaim&& other) noexcept
      : _id(std::exchange(other._id, std::nullopt)), _created(std::exchange(other._created, false)) {}
  FileClaim& operator=(FileClaim&& other) noexcept;
  ~FileClaim() { release(); }

  void release();
  /// The file held; nothing when none is.
  const std::optional<FileId>& id() const { return _id; }
  /// False when `path` no longer leads to the file held, as after another program removed or replaced it; true when
  /// none is held.
  bool isStillAt(const Any& path) const;
  /// Whether the open made the file that is held, which was not there before; false for one that it emptied.
  bool created() const { return _created; }
  /// Lets the file go and removes it, when the open made it and it is still the file under `path` that no other
  /// process writes. True when it is removed.
  bool removeCreated(const Any& path);

 private:
  friend FilePtr openClaimed(const Any& path, const char* mode, FileClaim& claim, WhenOpenFails whenOpenFails);
  std::optional<FileId> _id;
  bool _created = false;
};

/// Opens an output file as std::fopen would with `mode` ("wb", "w+b" or "r+b"). A regular file is held: `claim` keeps
/// every other call of this process from opening it, and an advisory lock, for as long as the stream is open, keeps
/// out those of other processes. The file is emptied only once it is held, so that a refusal leaves it as it was.
/// Other files, such as devices and pipes, are opened without a claim. Null on failure, when `writerConflict` tells
/// whether another writer was the reason.
FilePtr openClaimed(const Any& path, const char* mode, FileClaim& claim,
                    WhenOpenFails whenOpenFails = WhenOpenFails::Remove);

/// Holds the outputs that are about to be opened on this thread, before any of them is emptied, so that an open that is
/// refused one of them leaves every file as it was. openClaimed on this thread takes a file over from it, lock and
/// all; what it still holds when it goes is let go.
class ClaimsAhead {
 public:
  ClaimsAhead();
  ClaimsAhead(const ClaimsAhead&) = delete;
  ClaimsAhead& operator=(const ClaimsAhead&) = delete;
  ~ClaimsAhead();

  /// Holds the regular file at `path`, when there is one, without changing it. False when the file cannot be written:
  /// errno is then 0 where another writer holds it (writerConflict tells which), else the reason, such as EISDIR for a
  /// folder or EACCES for a file, or the folder of a missing one, that may not be written. Devices and pipes pass.
  bool claim(const Any& path);

  /// The descriptor of the file, with its lock, for a claim that takes it over, and out of the `held` ones; -1 when
  /// none of this thread holds it, or when its descriptor cannot read as asked, and it is let go. Called with the
  /// claims locked.
  static int handOver(std::vector<FileId>& held, const FileId& id, bool reading);
  /// Whether a scope of this thread holds the file. Called with the claims locked.
  static bool holdsOnThisThread(const FileId& id);

 private:
  struct Entry {
    FileId id;
    int descriptor;
    bool readable;
  };

  /// The entry of a scope of this thread that holds the file, or null.
  static Entry* _find(const FileId& id);

  std::vector<Entry> _entries;
  ClaimsAhead* _outer = nullptr;
};

/// The message for an output file that another writer holds through openClaimed, naming the job or the process that
/// does; empty when none does.
std::string writerConflict(const Any& path);
/// The message for an output file that a claim found held: `writerConflict`, or, for a writer that has let go since, a
/// message that still names the file, since it was there.
std::string heldOutputText(const Any& path);

/// Notes the files that openClaimed creates on this thread while it lives, but for those that it is told to keep, so
/// that an open that fails can take them away again. A file that was there and was emptied is never noted: it was the
/// user's. Unless discarded, what it noted passes to the one that was noting before it.
class NewOutputs {
 public:
  enum class Noting {
    OnThisThread,
    Off,  ///< Only keeps what `take` gives it, for an open that ends on another thread.
  };

  explicit NewOutputs(Noting noting = Noting::OnThisThread);
  NewOutputs(const NewOutputs&) = delete;
  NewOutputs& operator=(const NewOutputs&) = delete;
  ~NewOutputs();

  /// Removes each file noted that no writer holds and that is still the file that was written under its name, and
  /// forgets them all. Files that a writer still holds, its own included, stay.
  void discard();
  /// Takes over what `other` has noted.
  void take(NewOutputs& other);

 private:
  friend FilePtr openClaimed(const Any& path, const char* mode, FileClaim& claim, WhenOpenFails whenOpenFails);
  struct Entry {
    std::string path;
    FileId id;
  };

  std::vector<Entry> _entries;
  const bool _noting;
  NewOutputs* _outer = nullptr;
};
