// The members of OvCcData that write and read the buffers of codecs.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/base/status.h"
#include "core/captions/cc_data.h"

namespace {

using namespace std::string_view_literals;

// Plain cc_data: a byte of flags and count, em_data, and the triplets.
constexpr int kHeaderSize = 2;
constexpr int kTripletSize = 3;
constexpr int kProcessEmDataBit = 0x80;
constexpr int kProcessCcDataBit = 0x40;
constexpr int kCountBits = 0x1F;
constexpr unsigned char kNoEmData = 0xFF;

// Also gives the offset of a triplet: number 1, the second, starts at 2 + 1 * 3 = 5.
constexpr int plainSize(int pairs) { return kHeaderSize + pairs * kTripletSize; }

// What a format puts around plain cc_data.
struct Envelope {
  int format;
  std::string_view prefix;
  std::string_view suffix;

  int size() const { return static_cast<int>(prefix.size() + suffix.size()); }
};

// The sv literals carry their length. As a plain C string, the A72 prefix would end at its zero
// byte, after one byte instead of eight. The generic entry must stay first, because envelopeOf()
// falls back on it.
constexpr Envelope kEnvelopes[] = {
    {OV_CC_FORMAT_GENERIC, ""sv, ""sv},
    {OV_CC_FORMAT_A53, "GA94\x03"sv, "\xFF"sv},
    {OV_CC_FORMAT_A72, "\xB5\x00\x31GA94\x03"sv, "\xFF"sv},
};

// The generic one for an unknown format.
const Envelope& envelopeOf(int format) {
  const auto* found = std::ranges::find(kEnvelopes, format, &Envelope::format);
  return found != std::end(kEnvelopes) ? *found : kEnvelopes[0];
}

}  // namespace

// Two pairs in A53 take 2 + 2 * 3 = 8 bytes plus 6 around them, 14 in all. toBuffer() is not told
// the size of its buffer, so the caller must provide this much.
int OvCcData::byteSize(int fmt) const { return plainSize(count()) + envelopeOf(fmt).size(); }

int OvCcData::toBuffer(unsigned char* buf, int fmt) const {
  const Envelope& envelope = envelopeOf(fmt);
  unsigned char* plain = buf + envelope.prefix.size();
  // The plain part goes first because it can fail; with too many pairs, the buffer is left
  // untouched.
  if (const int status = _toBufferGeneric(plain)) return status;
  std::ranges::copy(envelope.prefix, buf);
  std::ranges::copy(envelope.suffix, plain + plainSize(count()));
  return OV_OK;
}

int OvCcData::fromBuffer(int fmt, int length, const unsigned char* buf, const MediaTime* time) {
  const Envelope& envelope = envelopeOf(fmt);
  // An unknown format leaves the present pairs alone, unlike the failures below, which clear them.
  if (envelope.format != fmt) return OV_ERR_STATE;
  // A length of 0 makes the generic reader clear the pairs and return OV_ERR_STATE.
  if (!buf || length < envelope.size()) return _fromBufferGeneric(0, nullptr, time);
  return _fromBufferGeneric(length - envelope.size(), buf + envelope.prefix.size(), time);
}

int OvCcData::detectBufferFmt(int length, const unsigned char* buf) {
  const auto matches = [&](int format, int minLength) {
    const std::string_view prefix = envelopeOf(format).prefix;
    // The length test keeps memcmp() inside the buffer: 7 covers the 5 bytes of one prefix, 9 the
    // 8 of the other.
    return buf && length >= minLength && std::memcmp(buf, prefix.data(), prefix.size()) == 0;
  };
  if (matches(OV_CC_FORMAT_A53, 7)) return OV_CC_FORMAT_A53;
  return matches(OV_CC_FORMAT_A72, 9) ? OV_CC_FORMAT_A72 : OV_CC_FORMAT_UNKNOWN;
}

int OvCcData::_toBufferGeneric(unsigned char* buf) const {
  if (count() > OV_CC_MAX_PAIRS) return OV_ERR_STATE;
  *buf++ = kProcessEmDataBit | (_process ? kProcessCcDataBit : 0) | count();
  *buf++ = kNoEmData;
  for (const OvCcBytePair* pair : *this) {
    *buf++ = pair->flags;
    *buf++ = pair->d1;
    *buf++ = pair->d2;
  }
  return OV_OK;
}

int OvCcData::_fromBufferGeneric(int length, const unsigned char* buf, const MediaTime* time) {
  // `time` may belong to one of the pairs that are about to go.
  OvCcBytePair pair(time ? *time : MediaTime(), OV_CC_608_FIELD_1, 0, 0);
  clear();
  if (length < kHeaderSize || length > plainSize(OV_CC_MAX_PAIRS)) return OV_ERR_STATE;
  _process = buf[0] & kProcessCcDataBit;
  const int pairs = buf[0] & kCountBits;
  // Spare bytes at the end are tolerated, missing ones are not: a count of 3 needs 11 bytes, so 12
  // pass and 10 fail.
  if (plainSize(pairs) > length) return OV_ERR_STATE;
  for (int i = 0; i < pairs; ++i) {
    const unsigned char* triplet = buf + plainSize(i);
    // Only these three fields change between triplets, so all pairs of a buffer carry the same
    // time.
    pair.flags = triplet[0];
    pair.d1 = triplet[1];
    pair.d2 = triplet[2];
    append(pair);
  }
  return OV_OK;
}
