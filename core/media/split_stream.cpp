/*
 * Routes stream calls either to a delegate file stream or to the inherited FIFO. A delegate exists
 * only after `_initFileStream` succeeds and until `destroy`, so the null test on `_fileStream`
 * picks the path in each forwarding method. The name helpers build the numbered siblings of an
 * output file, and `_reportFailure` logs and sets the flag that stops later writes.
 */
#include "core/media/split_stream.h"

#include "core/media/detail/split_names.h"

#include "core/arch/detail/file_system.h"
#include "core/base/file.h"
#include "core/base/format.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/stream/file_buf_stream.h"

OvBsSplitBase::OvBsSplitBase(OvCodec* owner) : OvBufStreamFifoCb(owner) {}

OvBsSplitBase::~OvBsSplitBase() = default;

void OvBsSplitBase::destroy(int abort) {
  if (_fileStream) {
    _fileStream->destroy(abort);
    // Asked only after the delegate's `destroy`, so that a failure while it finishes the file
    // counts too, and before `reset`, since the name comes from it.
    if (_fileStream->writeFailed()) _reportFailure("write to", _fileStream->getParam("outfilename"));
    _fileStream.reset();
  }
  OvBufStreamFifoCb::destroy(abort);
}

void OvBsSplitBase::flush() { _fileStream ? _fileStream->flush() : OvBufStreamFifoCb::flush(); }

bufstream* OvBsSplitBase::input() { return _fileStream ? _fileStream->input() : OvBufStreamFifoCb::input(); }

bufstream* OvBsSplitBase::output() { return _fileStream ? _fileStream->output() : OvBufStreamFifoCb::output(); }

int OvBsSplitBase::_initFileStream(const AnyDict& params) {
  AnyDict merged = _params;
  merged.update(params);
  OvBufStream::init(merged);

  auto stream = std::make_unique<OvFileBufStream>(owner());
  // Observers join before `init`, and the stream becomes `_fileStream` only once that succeeds; a
  // failure leaves no delegate behind.
  for (OvAuxInfoObserver* observer : _observers) stream->registerObserver(observer);
  if (const int status = stream->init(merged); status != OV_OK) return status;
  _fileStream = std::move(stream);
  _inited = true;
  return OV_OK;
}

Any siblingFileName(const Any& name, const Any& suffix) {
  return OvFile::joinPath(OvFile::getPath(name), Any::strcat(OvFile::getBasename(name), suffix));
}

Any frameFileName(const Any& name, bool images, int digits, int number) {
  // With 3 digits, number 7 of "clip.264" gives the suffix "#007.264". The width is a minimum, so
  // number 1000 still prints in full.
  return siblingFileName(name,
                         Any::strcat(ovFormat("#%0*d.", digits, number), images ? Any("png") : OvFile::getExt(name)));
}

void OvBsSplitBase::_reportFailure(const char* action, const Any& name, int error) {
  if (error == 0) {
    ov_log()->error("[split writer] Failed to %s %s.", action, name.utf8().c_str());
  } else {
    ov_log()->error("[split writer] Failed to %s %s: %s.", action, name.utf8().c_str(), systemErrorText(error).c_str());
  }
  _writeFailed = true;
}
