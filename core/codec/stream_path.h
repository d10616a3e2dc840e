#pragma once

#include <optional>
#include <string>

#include "core/base/export.h"
#include "core/base/stream_type.h"

/// A pipe parameter that addresses a stream: "video0" for all its parameters, "audio1/samplerate" for one.
struct OV_API OvStreamPath {
  int type = OV_STREAM_VIDEO;
  int stream = 0;
  const char* param = nullptr;  ///< Not owned; null for the whole stream.

  /// Nothing for a name that is no path, such as "videoCodec". The result's `param` points into `name`.
  static std::optional<OvStreamPath> parse(const char* name);
  /// "video", "audio" or "subpic"; any other type is a broken precondition.
  static const char* typeName(int type);

  /// The parameter name; a type that is none of the three is written as "other".
  std::string text() const;
};
