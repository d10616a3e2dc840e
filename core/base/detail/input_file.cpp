#include "core/base/detail/input_file.h"

#include <algorithm>
#include <cerrno>

#include "core/arch/detail/file_system.h"
#include "core/base/file.h"

bool isPipe(const Any& path) {
  const std::optional<FileStatus> status = fileStatus(systemPath(path));
  return status && status->isPipe;
}

std::string whyNotSeekable(const Any& path) {
  const std::optional<FileStatus> status = fileStatus(systemPath(path));
  if (!status || status->isRegular) return {};
  return status->isPipe ? "it is a pipe" : "it is not a regular file";
}

bool InputFile::open(const Any& path, Pipes pipes) {
  close();
  if (pipes == Pipes::Refuse && isPipe(path)) return false;
  _file = openFile(path, "rb");
  const long long size = OvFile::flength(_file.get());
  // A pipe has no length; a file whose length cannot be read must not pass for an empty one.
  if (size < 0 && errno != ESPIPE) _file.reset();
  _size = std::max(size, 0LL);
  return isOpen();
}

bool InputFile::seek(int64_t offset) {
  if (!isOpen()) return false;
  if (offset == _position) return true;
  if (offset < 0 || offset > _size || fseeko(_file.get(), offset, SEEK_SET) != 0) return false;
  _position = offset;
  return true;
}

size_t InputFile::readSome(void* buffer, size_t size) {
  if (!isOpen() || size == 0) return 0;
  const size_t count = std::fread(buffer, 1, size, _file.get());
  _position += int64_t(count);
  return count;
}

std::optional<std::string> readWholeFile(const Any& path) {
  InputFile file(path);
  if (!file.isOpen()) return std::nullopt;

  // The size is only a hint: a pipe has none, and a file may grow.
  std::string content;
  content.reserve(file.size());
  char block[16384];
  while (const size_t count = file.readSome(block, sizeof block)) content.append(block, count);
  if (file.failed()) return std::nullopt;
  return content;
}
