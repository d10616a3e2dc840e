/*
 * Keeps numbered side files for an encoder and works them through commands that arrive as
 * `auxinfo` identifiers. `OvMetadataFile` owns the record of one store; its `destroy` first asks
 * for deletion on close and then closes, so that the files the store made go away with it.
 * `metadataFileNames` lists the names under which the store creates its files.
 */
#include "core/stream/metadata_file.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "core/arch/detail/file_system.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/file_ptr.h"
#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/stream/auxinfo.h"
#include "core/stream/detail/file_name.h"
#include "core/stream/detail/metadata_names.h"
#include "core/stream/detail/slots.h"

namespace {

constexpr uint32_t kFileCount = 8;

// A length that cannot be found, or one above 2147483647, fails and leaves `info` unwritten.
bool tellSize(std::FILE* file, void* info) {
  const long long size = OvFile::flength(file);
  if (size < 0 || size > INT32_MAX) return false;
  answerInfo(info, sizeof(uint32_t), uint32_t(size));
  return true;
}

class MetadataStore {
 public:
  bool open(const Any& name) {
    _name = systemPath(name);
    return isUsableFileName(name);
  }

  // The index is checked here, before `_run` uses it on both arrays.
  int32_t auxinfo(uint32_t index, uint32_t id, void* info, uint32_t size) {
    return index < kFileCount && _run(index, id, info, size) ? OV_OK : OV_ERR_FAILED;
  }

  void close(bool) {
    for (uint32_t index = 0; index < kFileCount; ++index) {
      // Closed before it is removed, since some platforms refuse to delete an open file.
      _files[index].reset();
      if (_deleteOnClose && _made[index]) _delete(index);
    }
  }

 private:
  bool _run(uint32_t index, uint32_t id, void* info, uint32_t size) {
    FilePtr& file = _files[index];
    switch (id) {
      case MD_OPEN_WRITE:
      case MD_OPEN_READ:
        if (file) return false;
        // Only a file that this store made may be written again: one that was there before is left as it was.
        file = openPrivateFile(_path(index), id == MD_OPEN_WRITE, !_made[index]);
        // Set only after the open has succeeded: a file whose presence made the open fail must not
        // be marked for removal.
        if (file && id == MD_OPEN_WRITE) _made[index] = true;
        return file != nullptr;
      case MD_CLOSE:
        // Closing what is not open succeeds. `release` empties the slot first, so it can be opened
        // again even when `fclose` reports that the last bytes could not be written.
        return !file || std::fclose(file.release()) == 0;
      case MD_WRITE:
        // The block counts as one item, so it succeeds whole or fails. A size of 0 fails too,
        // because `fwrite` then returns 0.
        return file && info && std::fwrite(info, size, 1, file.get()) == 1;
      case MD_READ:
        return file && info && std::fread(info, size, 1, file.get()) == 1;
      case MD_REWIND:
        return file && std::fseek(file.get(), 0, SEEK_SET) == 0;
      case MD_DELETE:
        // Refused while the file is open. A file that the store did not make is left alone, and
        // that counts as success.
        return !file && (!_made[index] || _delete(index));
      case MD_DELETE_ON_CLOSE:
        _deleteOnClose = true;
        return true;
      case MD_SIZE:
        return file && info && tellSize(file.get(), info);
      default:
        return false;
    }
  }

  std::string _path(uint32_t index) const { return _name + ".md" + std::to_string(index); }

  bool _delete(uint32_t index) {
    _made[index] = false;
    // Also a success when the file is already gone.
    return removeFile(_path(index)) || !fileStatus(_path(index));
  }

  std::string _name;
  std::array<FilePtr, kFileCount> _files;
  std::array<bool, kFileCount> _made{};  // The files that this store created, the only ones it removes.
  bool _deleteOnClose = false;
};

}  // namespace

AnyVector metadataFileNames(const Any& name) {
  AnyVector names;
  // Must build the same names as `MetadataStore::_path`: "clip" gives "clip.md0" to "clip.md7".
  for (uint32_t index = 0; index < kFileCount; ++index) names.append(Any::strcat(name, ".md" + std::to_string(index)));
  return names;
}

metadata_storage* metadata_storage_new(const Any& name) { return newRecord<MetadataStore, FreedBy::Release>(0, name); }

void OvMetadataFile::init(const Any& fileName, bool dummy) {
  destroy(0);
  _fileName = fileName;
  _dummy = dummy;
  const std::string name = fileName.utf8();
  if (dummy) {
    ov_dbg()->debug("new dummy metadata filename is %s", name.c_str());
  } else {
    _storage = metadata_storage_new(fileName);
    ov_dbg()->debug("XXX new metadata object %x filename is %s", unsigned(uintptr_t(_storage)), name.c_str());
    OV_ASSERT(_storage);
  }
  _inited = true;
}

void OvMetadataFile::destroy(int abort) {
  if (!_storage) return;
  // Has to come before the close, which is where the flag is read. The index 0 only passes the
  // range check.
  _storage->auxinfo(_storage, 0, MD_DELETE_ON_CLOSE, nullptr, 0);
  bufstream_close_release(std::exchange(_storage, nullptr), abort);
  _inited = false;
}

metadata_storage* OvMetadataFile::metadata() {
  if (!_inited) ov_dbg()->debug("metadata not inited!!!!!!!!!!!!!!!!!!");
  return _storage;
}
