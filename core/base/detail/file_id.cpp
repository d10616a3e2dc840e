/*
 * Takes the identity from the file's status; a failed status query gives nothing.
 */
#include "core/base/detail/file_id.h"

#include "core/arch/detail/file_system.h"

std::optional<FileId> fileId(const Any& path) {
  const std::optional<FileStatus> status = fileStatus(systemPath(path));
  if (!status) return std::nullopt;
  return status->id;
}
