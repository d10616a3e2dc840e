#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/stream/buf_stream_fifo.h"

class OvFileBufStream;

/// What the stream splitters share. A splitter either writes files of its own, from inside the encoder's `auxinfo`
/// calls, or hands everything to a file stream that writes "outfilename".
///
/// A file that cannot be written makes the splitter refuse further data, and sets `writeFailed`.
class OV_API OvBsSplitBase : public OvBufStreamFifoCb {
 public:
  ~OvBsSplitBase() override;

  void destroy(int abort) override;
  void flush() override;
  /// Asserts before `init`.
  bufstream* input() override;
  /// Asserts before `init`.
  bufstream* output() override;
  void cbProgress(int) override {}

 protected:
  explicit OvBsSplitBase(OvCodec* owner);

  /// The whole of `init` for the file stream, which gets the stored parameters, updated by `params`.
  int _initFileStream(const AnyDict& params);
  /// Reports "[split writer] Failed to <action> <name>." and remembers the failure.
  /// With the system's `error`, the message tells why.
  void _reportFailure(const char* action, const Any& name, int error = 0);

  std::unique_ptr<OvFileBufStream> _fileStream;  ///< Null unless the splitter delegates.
  OvAuxInfoObserverList _observers;              ///< Every new file stream gets these.
};
