#pragma once

#include <optional>

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/bitrate.h"
#include "core/value/framerate.h"
#include "core/value/geometry.h"

class OvAudioEncoder;
class OvCodec;
class OvDecodePipe;
class OvEncodePipe;
class OvPreset;
class OvPresetMeta;
class OvVideoEncoder;

// The properties that OvFormatMatcher can match.

inline constexpr int OV_MATCH_PAL = 0x1;
inline constexpr int OV_MATCH_SIZE = 0x2;
inline constexpr int OV_MATCH_FRAMERATE = 0x4;
inline constexpr int OV_MATCH_VIDEO_BITRATE = 0x8;
inline constexpr int OV_MATCH_ASPECT = 0x10;
inline constexpr int OV_MATCH_GOP = 0x20;  ///< Only from MPEG-1/2 video to the MPEG-1/2 video encoder.
inline constexpr int OV_MATCH_CHANNELS = 0x1000;
inline constexpr int OV_MATCH_SAMPLERATE = 0x2000;
inline constexpr int OV_MATCH_AUDIO_BITRATE = 0x4000;
inline constexpr int OV_MATCH_BITS_PER_SAMPLE = 0x8000;
inline constexpr int OV_MATCH_ALL = -1;

/// Sets encoders to the values nearest to those of an input that they allow ("sizeRange", "framerateRange" and so on).
///
/// A property is left alone when the input does not give it or there is no range for it. The operations return OV_OK;
/// an encoder's OvParamException reaches the caller, but for that of "bitsPerSample".
class OV_API OvFormatMatcher {
 public:
  /// The ranges in the meta data of `preset`, which must outlive the matcher, override those of video encoders.
  explicit OvFormatMatcher(int flags = OV_MATCH_ALL, int unused = 0, const OvPreset* preset = nullptr);

  /// Matches each stream of the pipe to the decoder's stream of the same number or, failing that, to its first.
  int matchFile(const OvDecodePipe* decoder, OvEncodePipe* pipe) const;
  int matchVideo(const OvDecodePipe* decoder, int stream, OvVideoEncoder* encoder) const;
  int matchAudio(const OvDecodePipe* decoder, int stream, OvAudioEncoder* encoder) const;

 private:
  /// One stream of a decoder.
  struct Source;

  bool _matches(int property) const { return (_flags & property) != 0; }
  Any _videoRange(const OvCodec& encoder, const char* name) const;
  void _matchPal(const Source& source, OvCodec& target) const;
  void _matchFramerate(const Source& source, OvCodec& encoder, const char* verb) const;
  void _matchVideo(const Source& source, OvCodec& encoder) const;

  // The choices: none, or a bit rate without a target, for a property that is not to be set.

  std::optional<Pair> _dimensionsMatch(const Source& source, const OvCodec& encoder) const;
  std::optional<OvFramerate> _framerateMatch(const Source& source, const OvCodec& encoder) const;
  OvBitrate _videoBitrateMatch(const Source& source, const OvCodec& encoder) const;
  std::optional<double> _frameAspectMatch(const Source& source, const OvCodec& encoder) const;
  std::optional<Pair> _gopMatch(const Source& source, const OvCodec& encoder) const;
  std::optional<int> _audioChannelsMatch(const Source& source, const OvCodec& encoder) const;
  std::optional<int> _audioSamplerateMatch(const Source& source, const OvCodec& encoder) const;
  std::optional<int> _audioQuantizationMatch(const Source& source, const OvCodec& encoder) const;
  OvBitrate _audioBitrateMatch(const Source& source, const OvCodec& encoder) const;

  int _flags;
  const OvPresetMeta* _meta;
};
