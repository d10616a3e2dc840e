#pragma once

#include <cstdint>

#include "core/base/export.h"
#include "core/base/stream_type.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/framerate.h"

/// Describes one encoded stream in a file, for the file remuxer. See OvDecodePipe::elementaryStream.
class OV_API OvElementaryStream {
 public:
  /// Writes "name" = "muxStream" and the members, but for `codec` and `reserved`; other keys stay.
  void store(AnyDict& state) const;
  /// Takes the members that are present with their right types; OV_ERR_FAILED when "name" is not "muxStream".
  int restore(const AnyDict& state);

  int32_t streamType = OV_STREAM_VIDEO;
  Any filename{""};
  int64_t filesize = 0;
  int32_t streamId = 0;
  int32_t substreamId = 0;
  int32_t bitrate = 0;  ///< Bits per second.
  int32_t pid = 0;      ///< Transport-stream packet identifier.
  int32_t delayMs = 0;
  Any codec{""};  ///< The video codec as the decoder names it.
  Any langCode{""};
  Any fontFile;
  OvFramerate framerate{25.0};
  int32_t reserved = 0;  ///< Carried along; the engine does not read it.
};
