/*
 * Packs one caption triplet: validity and type share the flags byte, and each setter masks its own
 * bits, so that neither disturbs the other or the marker bits.
 */
#include "core/captions/cc_byte_pair.h"

#include "core/base/status.h"

namespace {

constexpr int kTypeBits = 0x03;
constexpr int kValidBit = 0x04;
constexpr int kMarkerBits = 0xF8;

}  // namespace

OvCcBytePair::OvCcBytePair(int type, int d1, int d2, bool valid) : OvCcBytePair(MediaTime(), type, d1, d2, valid) {}

// The type is cut to two bits and each data byte to eight. A valid pair of type 1 gets the flags
// 0xF8 | 0x04 | 1 = 0xFD.
OvCcBytePair::OvCcBytePair(const MediaTime& time, int type, int d1, int d2, bool valid)
    : time(time), flags(kMarkerBits | (valid ? kValidBit : 0) | (type & kTypeBits)), d1(d1), d2(d2) {}

bool OvCcBytePair::valid() const { return flags & kValidBit; }

void OvCcBytePair::setValid(bool valid) { flags = (flags & ~kValidBit) | (valid ? kValidBit : 0); }

int OvCcBytePair::type() const { return flags & kTypeBits; }

void OvCcBytePair::setType(int type) { flags = (flags & ~kTypeBits) | (type & kTypeBits); }

void OvCcBytePair::invalidToNull() {
  if (!isFiller()) return;
  setValid(true);
  d1 = d2 = OV_CC_608_NULL;
}

void OvCcBytePair::store(AnyDict& state) const {
  // A valid null pair of field 1 packs to 0xFC8080.
  state.set("d", flags << 16 | d1 << 8 | d2);
  state.set("t", time);
}

int OvCcBytePair::restore(const AnyDict& state) {
  // Both entries are checked before the first assignment, so a failure leaves no half-restored
  // pair.
  if (!state["d"].isInt32() || !state["t"].isMediaTime()) return OV_ERR_FAILED;
  const int bytes = state["d"].asInt32();
  time = state["t"].asMediaTime();
  flags = static_cast<uint8_t>(bytes >> 16);
  d1 = static_cast<uint8_t>(bytes >> 8);
  d2 = static_cast<uint8_t>(bytes);
  return OV_OK;
}
