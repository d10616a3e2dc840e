#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// A fresh folder that is removed, with all it holds, when the object goes.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return _path; }
  /// The path of `name` inside the folder.
  std::string operator/(std::string_view name) const { return _path + '/' + std::string(name); }
  /// Writes a file inside the folder, making the folders on its way, and returns its path.
  std::string write(std::string_view name, std::string_view content) const;
  /// The sorted names of all that lies directly in the folder.
  std::vector<std::string> names() const;

 private:
  std::string _path;
};

/// The bytes of a file; throws when it cannot be opened.
std::string readFile(const std::string& path);
/// At most `count` bytes from `offset` on, for a file too large to read whole; throws when it cannot be opened.
std::string readFileAt(const std::string& path, uint64_t offset, size_t count);

/// While it lives no file can grow beyond `bytes`: writes fail as they would on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit _previous{};
};

/// While it lives the process can open no further file, as when it holds as many as it may.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors();
  ~NoFreeDescriptors();
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

 private:
  rlimit _previous{};
};

/// Makes the named pipe `fifo` and runs `open`, which should refuse it. One that waits for a writer instead is let go
/// after `seconds`, as often as it opens the pipe, by a writer that writes nothing, and the test fails. Returns the
/// result of `open`.
int openOfPipe(const std::string& fifo, const std::function<int()>& open, int seconds = 10);
