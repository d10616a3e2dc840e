/*
 * Keeps the pointer in use apart from the owning one, so that copying or assigning a record never
 * transfers an encoder.
 */
#include "core/transcode/output_stream.h"

OvOStream::OvOStream(OvEncoder* encoder, int type, OvBufStream* stream)
    : type(type), encoder(encoder), stream(stream), _ownedEncoder(encoder) {}

OvOStream::OvOStream(const OvOStream& other)
    : type(other.type), encoder(other.encoder), stream(other.stream), filters(other.filters) {}

OvOStream& OvOStream::operator=(const OvOStream& other) {
  type = other.type;
  encoder = other.encoder;
  stream = other.stream;
  return *this;
}

OvOStream::~OvOStream() = default;

void OvOStream::adoptEncoder(OvEncoder* replacement) {
  encoder = replacement;
  // Adopting the encoder that is already owned must skip the reset, which would destroy it.
  if (replacement != _ownedEncoder.get()) _ownedEncoder.reset(replacement);
}
