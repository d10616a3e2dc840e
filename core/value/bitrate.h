#pragma once

#include "core/base/export.h"
#include "core/value/any.h"

// Types of rate control.

inline constexpr int OV_BITRATE_CBR = 0;
inline constexpr int OV_BITRATE_VBR = 1;
inline constexpr int OV_BITRATE_CQT = 2;
inline constexpr int OV_BITRATE_CQT_STRICT = 3;
inline constexpr int OV_BITRATE_CONSTANT_QUALITY = 4;

/// Whether a rate control of this type aims at a target rate: CBR and VBR do.
constexpr bool ovHasTargetBitrate(int type) { return type == OV_BITRATE_CBR || type == OV_BITRATE_VBR; }

/// The mode of a variable bit rate that has no maximum.
inline constexpr int OV_BITRATE_MODE_NO_MAX = 255;

/// An encoder's rate control. The rates are in bits per second.
struct OV_API OvBitrate {
  int type = OV_BITRATE_CBR;
  int mode = 0;
  int min = 0;
  int max = 0;
  int target = 0;

  constexpr OvBitrate() = default;
  /// The arguments are not in the order of the members.
  constexpr OvBitrate(int type, int target, int min = 0, int max = 0, int mode = 0)
      : type(type), mode(mode), min(min), max(max), target(target) {}

  /// Besides the type: the target for CBR, the mode for both CQT types, and all but the target for the others.
  bool operator==(const OvBitrate& other) const;
  /// A String for users, such as "VBR, 4000kbps (max 8000kbps)".
  Any desc() const;
};
