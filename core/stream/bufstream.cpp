#include "core/stream/bufstream.h"

#include "core/base/status.h"
#include "core/stream/detail/slots.h"

void bufstream_close_release(bufstream* stream, int32_t abort) {
  if (!stream) return;
  stream->close(stream, abort);
  if (stream->release) stream->release(stream);
}

int Bufstream::initRecord() {
  _record = recordOver(this);
  _record.close = [](bufstream* stream, int32_t abort) { stateOf<Bufstream>(stream)->close(abort); };
  _record.reserved_op = [](bufstream* stream) { return stateOf<Bufstream>(stream)->reservedOp(); };
  return OV_OK;
}

int32_t Bufstream::split(uint32_t, uint32_t, void*) { return OV_OK; }

void Bufstream::reserved1() {}

int32_t Bufstream::reserved2() { return 0; }

int32_t Bufstream::reservedOp() { return 0; }
