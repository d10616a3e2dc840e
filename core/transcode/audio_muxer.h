#pragma once

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_vector.h"

class OvAudioEncoder;
class OvDecodePipe;

/// Builds and edits the connection matrix of one audio stream: for each channel of the encoder, a vector of
/// dictionaries {"channel"} with the input channels that feed it. It owns neither the decoder nor the encoder.
class OV_API AudioMuxer {
 public:
  /// Takes a copy of `matrix`, which must have `outChannels` entries, or builds the default when that is null.
  /// A `decStream` of -1 means the first selected audio stream. OV_OK, OV_ERR_INVALID_VALUE for more channels than an
  /// output can hold, or OV_ERR_FAILED.
  int init(OvDecodePipe* dp, OvAudioEncoder* enc, int outChannels, const AnyVector* matrix = nullptr,
           int decStream = -1);
  /// Replaces the matrix by the default for the source's codec and the encoder, whose channel orders differ.
  void setPassthrough();

  /// An output channel that does not exist is logged and ignored.
  void connect(int in, int out);
  void disconnect(int in, int out);
  bool isConnected(int in, int out) const { return connectedTo(out).contains(in); }
  /// The numbers of the input channels that feed `out`.
  AnyVector connectedTo(int out) const;

  int nrOutChannels() const { return _matrix.size(); }
  void store(AnyVector& out) const { out = _matrix; }

 private:
  Any _getDecParam(const char* name) const;

  int _decStream = -1;
  int _inChannels = 0;
  int _outChannels = 0;
  AnyVector _matrix;
  OvDecodePipe* _decoder = nullptr;
  Any _sourceCodec;
  Any _encoderName;
};
