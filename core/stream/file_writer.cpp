/*
 * Writes a stream into one file or a numbered series of them, and decides when each file is really
 * closed. Data goes through the buffer or, with `copybytes`, straight to the file after the
 * waiting bytes. Files are shared: the patch record and the navigation may need one after the
 * writer is done with it, so each holder ends with `letGo`, and the last one closes the file. The
 * functions at the end let the patch record find the writer's file and name.
 */
#include "core/stream/detail/file_writer.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/base/detail/output_file.h"
#include "core/base/format.h"
#include "core/stream/auxinfo.h"
#include "core/stream/detail/dvd_navigation.h"
#include "core/stream/detail/file_buffer.h"
#include "core/stream/detail/file_name.h"
#include "core/stream/detail/slots.h"
#include "core/stream/detail/write_failure.h"
#include "core/stream/file_records.h"
#include "core/value/any.h"

namespace {

// "movie.vob" gives "movie001.vob"; a dot in a folder's name starts no extension.
std::string numberedName(std::string name, uint32_t number) {
  // In "my.dir/movie" the last match is the slash, so the number goes to the end:
  // "my.dir/movie001". Numbers above 999 simply take more digits.
  const size_t last = name.find_last_of("./\\");
  const bool hasExtension = last != std::string::npos && name[last] == '.';
  return name.insert(hasExtension ? last : name.size(), ovFormat("%03u", number));
}

// Read back too, where it can be, for the patches and navigation packs that complete it.
SharedFile openOutput(const std::string& name) {
  // The pointer is not null even when opening fails; callers must ask `ok`.
  auto file = std::make_shared<OutputFile>();
  (void)openWithReadBack(*file, name);
  return file;
}

class FileWriter {
 public:
  bool open(const Any& path, uint32_t size, bool* failed) {
    _failure = WriteFailure(failed);
    _firstName = _name = path.utf8();
    _buffer.allocate(size);
    if (!isUsableFileName(path)) return false;
    _file = openOutput(_name);
    // Held weakly, so that this reference does not count in `letGo` and keep the file from being
    // closed.
    _first = _file;
    return _file->ok();
  }

  const std::string& name() const { return _name; }
  SharedFile firstFile() const { return _first.lock(); }
  uint32_t usable() { return _buffer.room(); }
  uint32_t chunk_size() { return _buffer.capacity(); }

  uint8_t* request(uint32_t count) {
    if (!_writable()) return nullptr;
    uint8_t* block = _buffer.requestRoom(count, *_file);
    _check(_file->ok());
    return block;
  }

  uint32_t confirm(uint32_t count) { return _writable() ? _count(_buffer.commit(count)) : 0; }

  uint32_t copybytes(uint8_t* data, uint32_t count) {
    // The waiting bytes go first to keep the order. The count is all or nothing.
    return _writable() && _check(_buffer.writeOut(*_file) && _file->write(data, count)) ? _count(count) : 0;
  }

  int32_t auxinfo(uint32_t param, uint32_t id, void* info, uint32_t size) {
    switch (id) {
      case FLUSH_BUFFER:
        return _writable() && _check(_file->flush()) ? OV_OK : OV_ERR_FAILED;
      case SPLIT_OUTPUT:
        return split(param, id, info);
      case BYTECOUNT_INFO:
        return answerInfo(info, size, _written);
      case SPLIT_COUNT_INFO:
        return answerInfo(info, size, _splitCount);
      case FILENAME_INFO:
        _tellName(info, size);
        return OV_OK;
      default:
        // The navigation is given the file itself, so that it can complete its packs after the
        // writer has moved on.
        return _navigation.command(param, id, info, size, _name, _file);
    }
  }

  int32_t split(uint32_t, uint32_t, void*) {
    const bool finished = _finishFile();
    _written = 0;
    // Built from the first name, so the second split gives movie002.vob and not movie001002.vob.
    const std::string next = numberedName(_firstName, _splitCount + 1);
    _file = openOutput(next);
    // Name and count are unchanged on failure, so another split tries the same number again. Until
    // one succeeds, `_writable` refuses data.
    if (!_file->ok()) {
      _failure.report("open", next, _file->error());
      return OV_ERR_FAILED;
    }
    _name = next;
    ++_splitCount;
    _navigation.startFile(_name, _file);
    // The new file is in use even when this reports that the old one could not be finished.
    return finished ? OV_OK : OV_ERR_FAILED;
  }

  void close(bool) {
    // The last file must be finished before the navigation completes it. The abort argument makes
    // no difference here.
    _finishFile();
    _navigation.patchFiles(_failure);
  }

 private:
  bool _writable() const { return _file && _file->isOpen() && _file->ok(); }

  bool _check(bool succeeded) {
    if (!succeeded) _failure.report("write", _name, _file ? _file->error() : 0);
    return succeeded;
  }

  uint32_t _count(uint32_t bytes) {
    _written += bytes;
    return bytes;
  }

  // The file stays open while others still complete it.
  bool _finishFile() {
    // Nothing to finish after an earlier close or a failed open; the latter has already been
    // reported by `split`.
    if (!_file || !_file->isOpen()) return true;
    _buffer.writeOut(*_file);
    int error = 0;
    if (letGo(_file, &error)) return true;
    _failure.report("write", _name, error);
    return false;
  }

  void _tellName(void* info, uint32_t size) const {
    const std::u16string name = Any(_name).utf16();
    const size_t bytes = (name.size() + 1) * sizeof(char16_t);
    // The name is given whole with its terminator or not at all: "a.vob" needs 12 bytes. The
    // caller gets OV_OK either way, so it should clear its memory beforehand to notice.
    if (info && size >= bytes) std::memcpy(info, name.c_str(), bytes);
  }

  SharedFile _file;
  std::weak_ptr<OutputFile> _first;  // For the patches, which its reader collects.
  FileBuffer _buffer;
  std::string _firstName;
  std::string _name;
  uint64_t _written = 0;  // Into the current file.
  uint32_t _splitCount = 0;
  DvdNavigation _navigation;
  WriteFailure _failure;
};

}  // namespace

bufstream* bufstream_file_write_new(const Any& path, uint32_t size, bool* failed) {
  return newRecord<FileWriter>(OV_BUFSTREAM_WRITABLE, path, size, failed);
}

bool letGo(SharedFile& file, int* error) {
  if (!file) return true;
  // With a patch record in front, the writer's call finds two holders and only asks whether the
  // file is still good; the patch record's later call closes it. The error is read before the
  // reference is dropped.
  const bool written = file.use_count() == 1 ? file->close() : file->ok();
  if (error) *error = file->error();
  file.reset();
  return written;
}

SharedFile firstFileOf(bufstream* writer) {
  // A record of ours is recognised by its `auxinfo` function, the one made for FileWriter. Without
  // this test `stateOf` would treat another record's state as a FileWriter.
  const bool ours = writer->priv && writer->auxinfo == recordOver<FileWriter>(nullptr).auxinfo;
  return ours ? stateOf<FileWriter>(writer)->firstFile() : nullptr;
}

std::string writtenFileName(bufstream* writer) {
  // Our own writer is asked directly, since UTF-16 cannot carry every name.
  if (writer->priv && writer->auxinfo == recordOver<FileWriter>(nullptr).auxinfo) {
    return stateOf<FileWriter>(writer)->name();
  }
  // Cleared, and one unit longer than the writer is told, so the name is terminated whatever is
  // written. A writer that does not answer leaves it empty, which makes `FilePatcher::open` fail.
  char16_t name[kFileNameUnits + 1] = {};
  writer->auxinfo(writer, 0, FILENAME_INFO, name, kFileNameUnits * sizeof(char16_t));
  return Any(name).utf8();
}
