// The members of OvUtil for digests and base64.

// The digest only names files; nothing relies on it against an attacker.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/base/exception.h"
#include "core/base/format.h"
#include "core/base/util.h"
#include "core/value/any.h"

namespace {

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// Four characters for one to three bytes.
void appendBase64Group(std::string_view bytes, std::string& text) {
  uint32_t bits = 0;
  // Missing bytes count as 0, so a short group also fills 24 bits.
  for (size_t i = 0; i < 3; ++i) bits = bits << 8 | (i < bytes.size() ? uint8_t(bytes[i]) : 0);
  // n bytes fill n + 1 characters and "=" the rest: the single byte 0x41 gives the values 16 and
  // 16, so "QQ==".
  for (size_t i = 0; i < 4; ++i) text += i <= bytes.size() ? kBase64Alphabet[bits >> (18 - 6 * i) & 0x3F] : '=';
}

}  // namespace

Any OvUtil::md5Digest(const Any& data, int maxChars) {
  OV_ASSERT(maxChars >= 0);
  const Any text = data.toString();
  // The span only views `text`, which must therefore outlive the hashing.
  const std::span<const uint8_t> bytes = data.isText() ? text.asBytes() : data.asBytes();
  if (bytes.empty() && !data.isText()) return "";

  uint8_t digest[CryptoPP::Weak::MD5::DIGESTSIZE];
  CryptoPP::Weak::MD5().CalculateDigest(digest, bytes.data(), bytes.size());
  std::string hex;
  // An odd limit rounds down: 7 gives 3 bytes, so 6 digits. Above 32 the digest's 16 bytes are the
  // limit.
  for (const uint8_t byte : std::span(digest, std::min<size_t>(sizeof digest, maxChars / 2))) {
    hex += ovFormat("%.2x", byte);
  }
  return hex;
}

Any OvUtil::base64Encode(const char* bytes, int length) {
  // A multiple of 3, so a break can fall only after a full group; 57 bytes make 19 groups, or 76
  // characters.
  constexpr size_t kBytesPerLine = 57;
  const std::string_view data(bytes, std::max(length, 0));
  std::string text;
  for (size_t start = 0; start < data.size(); start += 3) {
    const std::string_view group = data.substr(start, 3);
    appendBase64Group(group, text);
    if ((start + group.size()) % kBytesPerLine == 0) text += "\r\n";
  }
  return text;
}

Any OvUtil::base64Decode(const char* text, int length) {
  std::string bytes;
  uint32_t bits = 0;
  int nrBits = 0;  // Not yet written; 0 between groups of four characters.
  for (const char c : std::string_view(text, std::max(length, 0))) {
    // A zero byte ends the text only between groups; within one it is skipped like other foreign
    // characters.
    if (c == '\0' && nrBits == 0) break;
    const size_t value = kBase64Alphabet.find(c);
    if (value == std::string_view::npos) continue;
    bits = bits << 6 | uint32_t(value);
    nrBits += 6;
    if (nrBits >= 8) {
      nrBits -= 8;
      // The cast drops older bits that were already written. Bits left at the end are discarded:
      // "QQ==" yields 0x41 and leaves four over.
      bytes += char(bits >> nrBits);
    }
  }
  return bytes;
}
