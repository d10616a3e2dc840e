#pragma once

#include "core/base/export.h"
#include "core/stream/buf_stream.h"

inline constexpr int OV_FILE_BUFFER_DEFAULT_SIZE = 0x800000;

/// Reads the file "infilename" or, without that parameter, writes the file "outfilename", through a buffer of "size"
/// bytes. With "sendProgress" the observers also receive a WRITE_TRACE_INFO for every write.
///
/// The file is finished in `destroy`, so only `writeFailed`, asked after that, tells whether it is whole.
class OV_API OvFileBufStream : public OvBufStream {
 public:
  explicit OvFileBufStream(OvCodec* owner = nullptr) : OvBufStream(owner) {}
  ~OvFileBufStream() override;

  using OvBufStream::init;
  /// OV_ERR_FAILED when the file cannot be opened.
  int init(const AnyDict& params) override;
  /// A writer stores what is buffered even on abort, but then drops the patches.
  void destroy(int abort) override;
  /// A reader discards what it has buffered. A writer finishes and closes its file, and refuses all further data.
  void flush() override;
  /// Null for a reader. Asserts before `init`.
  bufstream* input() override;
  /// Null for a writer. Asserts before `init`.
  bufstream* output() override;

  int registerObserver(OvAuxInfoObserver* observer) override { return _observers.registerObserver(observer); }
  int unregisterObserver(OvAuxInfoObserver* observer) override { return _observers.unregisterObserver(observer); }
  int unregisterAllObservers() override { return _observers.unregisterAll(); }
  TPtrList<OvAuxInfoObserver>* observers() override { return &_observers; }

 protected:
  bufstream* _record = nullptr;

 private:
  void _openWriter(int size);

  bufstream* _patchRecord = nullptr;
  bool _writerMode = true;
  OvAuxInfoObserverList _observers;
};

/// Writes "outfilename" through a record in which a muxer may seek, read back and overwrite (see bufstream_rw_new).
/// Its observers receive nothing.
class OV_API OvFileBufStreamRwWrite : public OvFileBufStream {
 public:
  explicit OvFileBufStreamRwWrite(OvCodec* owner = nullptr) : OvFileBufStream(owner) {}

  using OvBufStream::init;
  int init(const AnyDict& params) override;
};
