#pragma once

#include <algorithm>
#include <optional>

#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"

// Reading the ranges in which encoders advertise the values that they allow.

/// Like std::clamp, but defined for the reversed range that a plug-in or a file may give: `high` wins.
template <class Number>
Number limitTo(Number value, Number low, Number high) {
  return std::min(std::max(value, low), high);
}

/// The first of the listed numbers nearest to `wanted`; none when either is missing.
inline std::optional<int> nearestListed(const Any& list, const Any& wanted) {
  const int index = list.asVector().nearest(wanted);
  return index >= 0 ? std::optional(list.asVector()[index].toInt32()) : std::nullopt;
}

/// The "range" of each record of an OV_BITRATE_ type in a "bitrateRange": a Pair for video, a list for audio.
inline AnyVector bitrateRangesOfType(const Any& records, int type) {
  AnyVector ranges;
  for (const Any& record : records.asVector()) {
    if (record.asDict()["type"] == type) ranges.append(record.asDict()["range"]);
  }
  return ranges;
}
