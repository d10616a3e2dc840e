#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/stream/auxinfo_queue.h"
#include "core/stream/buf_stream.h"

class BufMemOut;

/// Turns what an encoder writes into the records of an OvAuxinfoQueue: one with a payload for each video or audio unit,
/// made when its description arrives, and one without for most other identifiers. For those others `auxinfo` returns -1
/// although it has queued them.
class OV_API OvMemOutStream : public OvBufStream {
 public:
  explicit OvMemOutStream(OvCodec* owner = nullptr);
  ~OvMemOutStream() override;

  /// Stores the queue, which must outlive the stream's writing, as the parameter "outputQueue".
  void setOutputQueue(OvAuxinfoQueue* queue);

  using OvBufStream::init;
  /// Of `params` only "size" is taken: the longest unit, when that is more than 2 MiB. OV_ERR_STATE when the stream has
  /// no queue; OV_ERR_NO_MEMORY.
  int init(const AnyDict& params) override;
  /// A stream that has no queue yet keeps the size for its `init`.
  int resize(int size, int chunk) override;
  using OvBufStream::destroy;
  /// Frees the writer; `destroy(int)` does not.
  void destroy();
  /// Null before `init`.
  bufstream* input() override;
  bufstream* output() override { return nullptr; }

 private:
  OvAuxinfoQueue* _queue() const;

  std::unique_ptr<BufMemOut> _writer;
};
