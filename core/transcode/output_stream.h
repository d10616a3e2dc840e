#pragma once

#include "core/base/export.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/encoder.h"
#include "core/transcode/filters_state.h"

class OvBufStream;

/// One output stream of an encode pipe.
///
/// A record owns the encoder that it was constructed with or has adopted. A copy only refers to that encoder.
class OV_API OvOStream {
 public:
  OvOStream() = default;
  /// Takes the encoder over.
  OvOStream(OvEncoder* encoder, int type, OvBufStream* stream);
  OvOStream(const OvOStream& other);
  /// Keeps its own `filters`.
  OvOStream& operator=(const OvOStream& other);
  ~OvOStream();

  /// Takes `replacement` over as the encoder, and destroys the one owned so far.
  void adoptEncoder(OvEncoder* replacement);

  int type = -1;                  ///< An OV_STREAM_ type.
  OvEncoder* encoder = nullptr;   ///< Null for a subpicture stream.
  OvBufStream* stream = nullptr;  ///< The muxer's input, which the encoder writes into. Not owned.
  FiltersState filters;

 private:
  CodecPtr<OvEncoder> _ownedEncoder;
};
