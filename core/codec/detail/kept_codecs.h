#pragma once

#include <vector>

class OvCodec;

/// Codecs that a job may still use after their owner was told it could destroy them, as after a stop that gave up on
/// the job. A codec that is kept outlives its `OvCodec::destroy` until its keeper lets go of it, and while any codec is
/// kept no plug-in library is unloaded, for the job may be inside one. Any thread may call.
class KeptCodecs {
 public:
  KeptCodecs() = default;
  KeptCodecs(const KeptCodecs&) = delete;
  KeptCodecs& operator=(const KeptCodecs&) = delete;
  /// Lets go of the codecs, and destroys those whose destruction was put off and that nothing else keeps.
  ~KeptCodecs();

  /// Null entries are ignored, and so is a codec that this keeper keeps already.
  void keep(const std::vector<OvCodec*>& codecs);

  /// For OvCodec::destroy: true when the codec is kept, and is to be destroyed once the last keeper lets go of it.
  static bool putOff(OvCodec* codec);
  /// Whether any keeper keeps a codec.
  static bool anyKept();
};
