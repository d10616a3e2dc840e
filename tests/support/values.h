#pragma once

// Include this wherever a test compares values, so that a failure prints them rather than their bytes.

#include <ostream>
#include <string_view>

#include "core/value/any_dict.h"
#include "core/value/any_vector.h"
#include "core/value/bitrate.h"
#include "core/value/framerate.h"
#include "core/value/geometry.h"
#include "core/value/media_time.h"

/// Shows the kind too: 5, 5LL, 5.0, "text", u"text", [1, 2], {"key": 1}.
void PrintTo(const Any& value, std::ostream* out);
void PrintTo(const AnyDict& dict, std::ostream* out);
void PrintTo(const AnyVector& vector, std::ostream* out);
void PrintTo(const MediaTime& time, std::ostream* out);
void PrintTo(const OvBitrate& bitrate, std::ostream* out);
void PrintTo(const OvFramerate& rate, std::ostream* out);
void PrintTo(const OvPoint& point, std::ostream* out);
void PrintTo(const OvRatio& ratio, std::ostream* out);
void PrintTo(const OvRect& rect, std::ostream* out);
void PrintTo(const OvTime& time, std::ostream* out);
void PrintTo(const OvTimecode& timecode, std::ostream* out);
void PrintTo(const Pair& pair, std::ostream* out);

/// `value` seconds in the engine's time scale.
inline MediaTime seconds(double value) { return {value, OV_TIMESCALE}; }
/// A Generic value that holds a copy of `bytes`.
inline Any blockOf(std::string_view bytes) { return Any(static_cast<const void*>(bytes.data()), int(bytes.size())); }
