#pragma once

#include <cstdint>

#include "core/base/export.h"
#include "core/value/any_dict.h"
#include "core/value/media_time.h"

// The types of caption byte pairs (cc_type).

inline constexpr int OV_CC_608_FIELD_1 = 0;
inline constexpr int OV_CC_608_FIELD_2 = 1;
inline constexpr int OV_CC_708_DATA = 2;
inline constexpr int OV_CC_708_START = 3;

// Masks of those types, for OvCcData::find. Type t has the bit 1 << t.

inline constexpr int OV_CC_MASK_608 = 1 << OV_CC_608_FIELD_1 | 1 << OV_CC_608_FIELD_2;
inline constexpr int OV_CC_MASK_708 = 1 << OV_CC_708_DATA | 1 << OV_CC_708_START;

/// Both bytes of the CEA-608 pair that carries nothing.
inline constexpr uint8_t OV_CC_608_NULL = 0x80;

/// One cc_data triplet of CEA-608 or CEA-708 captions, with its presentation time.
struct OV_API OvCcBytePair {
  MediaTime time;
  uint8_t flags;  ///< Five marker bits, cc_valid, and cc_type in the lowest two.
  uint8_t d1;
  uint8_t d2;

  explicit OvCcBytePair(int type = OV_CC_608_FIELD_1, int d1 = 0, int d2 = 0, bool valid = true);
  OvCcBytePair(const MediaTime& time, int type, int d1, int d2, bool valid = true);

  bool valid() const;
  void setValid(bool valid);
  int type() const;
  void setType(int type);
  bool is608() const { return type() <= OV_CC_608_FIELD_2; }
  /// A CEA-608 pair that is not valid.
  bool isFiller() const { return is608() && !valid(); }
  /// Turns a filler into the valid null pair; any other pair stays as it is.
  void invalidToNull();

  /// Sets "d" and "t".
  void store(AnyDict& state) const;
  /// OV_ERR_FAILED, with the pair unchanged, for anything that `store` did not write.
  int restore(const AnyDict& state);

  bool operator==(const OvCcBytePair&) const = default;
};
