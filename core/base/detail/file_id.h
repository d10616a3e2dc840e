#pragma once

#include <cstdint>
#include <optional>

class Any;

/// Identifies a file or folder, by whatever path or link it is reached.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;

  bool operator==(const FileId&) const = default;
};

/// Nothing when the path leads nowhere or is not text.
std::optional<FileId> fileId(const Any& path);

/// True when both paths lead to one existing file or folder.
inline bool sameFile(const Any& a, const Any& b) {
  const std::optional<FileId> id = fileId(a);
  return id && id == fileId(b);
}
