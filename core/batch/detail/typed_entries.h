#pragma once

#include "core/value/any_dict.h"
#include "core/value/geometry.h"

/// In a list of dictionaries that each have a stream "type", the entry with that type and number within the type.
/// Any::null() when there is none.
inline const Any& entryOfStream(const AnyVector& entries, const Pair& stream) {
  int seen = 0;
  for (const Any& entry : entries) {
    if (entry.asDict()["type"] == stream.first && seen++ == stream.second) return entry;
  }
  return Any::null();
}
