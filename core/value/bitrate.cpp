/*
 * Compares rate controls by the fields that count for their type and describes them for users.
 * Rates are divided by 1000 as integers, so 1999 reads as 1kbps.
 */
#include "core/value/bitrate.h"

bool OvBitrate::operator==(const OvBitrate& other) const {
  if (type != other.type) return false;
  if (type == OV_BITRATE_CBR) return target == other.target;
  if (type == OV_BITRATE_CQT || type == OV_BITRATE_CQT_STRICT) return mode == other.mode;
  return min == other.min && max == other.max && mode == other.mode;
}

Any OvBitrate::desc() const {
  switch (type) {
    case OV_BITRATE_CBR:
      return Any::sprintf("CBR, %dkbps", target / 1000);
    case OV_BITRATE_VBR:
      // This mode decides alone: whatever `max` holds is not shown.
      if (mode == OV_BITRATE_MODE_NO_MAX) return Any::sprintf("VBR, %dkbps (max N/A)", target / 1000);
      return Any::sprintf("VBR, %dkbps (max %dkbps)", target / 1000, max / 1000);
    case OV_BITRATE_CQT:
      return "CQT";
    case OV_BITRATE_CQT_STRICT:
      return "CQT Strict";
    case OV_BITRATE_CONSTANT_QUALITY:
      return "Constant Quality";
    default:
      return "Beats me";
  }
}
