#pragma once

#include "core/base/export.h"
#include "core/value/any_dict.h"
#include "core/value/timecode.h"

/// The metadata of a clip, as a decoder gives it in its parameter "meta".
///
/// A P2 clip has "valid", "format", the list "video" and, as far as its description holds them, "Device",
/// "UserClipName", "ShotMark", "Access", "Shoot", "Scenario", "News" and "MemoList", under the names of the elements.
class OV_API OvMeta : public AnyDict {
 public:
  OvMeta() = default;
  explicit OvMeta(const AnyDict& dict) : AnyDict(dict) {}

  /// Reads the description of a P2 clip. Whatever goes wrong, the result is just {"valid": 0}.
  static OvMeta parseP2(const Any& path);

  /// Zero when the stream has none. Every type but OV_STREAM_VIDEO stands for audio.
  OvTimecode startTimecode(int type, int stream) const;
  /// OV_ERR_FAILED when the stream has no start timecode to replace.
  int setStartTimecode(const OvTimecode& timecode, bool df, int type, int stream);

  /// Keeps a copy of the bytes; none remove the entry.
  void setSonyXmlDarkRaw(const unsigned char* data, int size);
  /// The bytes, valid until the entry changes, or null and 0. `size` may be null.
  const unsigned char* sonyXmlDarkRaw(int* size) const;
};
