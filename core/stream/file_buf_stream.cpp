/*
 * Opens one file, for reading or for writing as the parameters decide, and lends its record out
 * through `output` or `input`. A writer is a chain of two records: data and auxiliary records
 * enter the patch record, which passes what it does not keep to the file writer behind it. Both
 * report failures through `_writeFailed`, and both `flush` and `destroy` close them in that order:
 * file writer, then patch record.
 */
#include "core/stream/file_buf_stream.h"

#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/stream/file_records.h"

OvFileBufStream::~OvFileBufStream() { OvFileBufStream::destroy(0); }

int OvFileBufStream::init(const AnyDict& params) {
  OvBufStream::init(params);
  const int size = _paramOrDefault("size", OV_FILE_BUFFER_DEFAULT_SIZE);
  const Any& inputName = _params.get("infilename");
  _writerMode = !inputName.isValid();
  if (_writerMode) {
    _openWriter(size);
  } else if (size >= 0) {
    _record = bufstream_file_read_new(inputName, size);
  }
  _inited = _record != nullptr;
  return _inited ? OV_OK : OV_ERR_FAILED;
}

void OvFileBufStream::_openWriter(int size) {
  const Any& name = _params.get("outfilename");
  // The creator takes an unsigned size, so -1 would ask for 4294967295 bytes. A negative size
  // leaves the record null instead, and `init` fails.
  if (size >= 0) _record = bufstream_file_write_new(name, size, &_writeFailed);
  if (_record) {
    const int sendProgress = _params.getInt32("sendProgress");
    _patchRecord =
        bufstream_patch_new(_record, OvAuxInfoObserverList::dispatch, &_observers, sendProgress, &_writeFailed);
    // The bare writer would drop the muxer's patches without a word.
    if (!_patchRecord) bufstream_close_release(std::exchange(_record, nullptr), 1);
  }
  if (!_record) ov_dbg()->error("Cannot open file '%s'", name.utf8().c_str());
}

// The writer goes first, so that the patches and the block move find the finished file.
void OvFileBufStream::destroy(int abort) {
  bufstream_close_release(std::exchange(_record, nullptr), abort);
  bufstream_close_release(std::exchange(_patchRecord, nullptr), abort);
  _inited = false;
}

void OvFileBufStream::flush() {
  if (bufstream* reader = output()) {
    reader->confirm(reader, reader->usable(reader));
    return;
  }
  // Closed but not released, so a pointer from `input` stays valid until `destroy`. The patches
  // are applied here, whatever `abort` says later.
  _record->close(_record, 0);
  if (_patchRecord) _patchRecord->close(_patchRecord, 0);
}

bufstream* OvFileBufStream::input() {
  OV_ASSERT(_inited, "not inited");
  if (!_writerMode) return nullptr;
  return _patchRecord ? _patchRecord : _record;
}

bufstream* OvFileBufStream::output() {
  OV_ASSERT(_inited, "not inited");
  return _writerMode ? nullptr : _record;
}

int OvFileBufStreamRwWrite::init(const AnyDict& params) {
  OvBufStream::init(params);
  const int size = _paramOrDefault("size", OV_FILE_BUFFER_DEFAULT_SIZE);
  const Any& name = _params.get("outfilename");
  // `_writerMode` keeps its default, true, so `input` hands out this record. No patch record
  // stands in front, since this one carries out BUF_SEEK_INFO itself.
  if (size >= 0) _record = bufstream_rw_new(name, size, false, &_writeFailed);
  if (!_record) {
    ov_dbg()->error("Can not open file %s", name.utf8().c_str());
    return OV_ERR_FAILED;
  }
  _inited = true;
  return OV_OK;
}
