#include "core/base/text.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/arch/detail/code_pages.h"
#include "core/arch/platform.h"
#include "core/base/detail/ascii.h"
#include "core/base/detail/byte_order.h"
#include "core/base/detail/visit_text.h"
#include "core/base/status.h"
#include "core/value/any_dict.h"

namespace {

constexpr int kUtf8CodePage = 65001;
constexpr char32_t kFirstHighSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;

/// A UTF-8 sequence, indexed by the number of its continuation bytes.
constexpr struct Utf8Form {
  uint8_t leadMark;
  uint8_t leadBits;
  char32_t firstCodePoint;
} kUtf8Forms[] = {{0x00, 0x7F, 0}, {0xC0, 0x1F, 0x80}, {0xE0, 0x0F, 0x800}, {0xF0, 0x07, kFirstSupplementary}};

constexpr bool isHighSurrogate(char32_t c) { return c >= kFirstHighSurrogate && c < kFirstLowSurrogate; }
constexpr bool isLowSurrogate(char32_t c) { return c >= kFirstLowSurrogate && c <= kLastSurrogate; }

/// Reads one code point and moves past it; a byte that begins no valid sequence is taken alone.
char32_t decodeUtf8(const char*& in) {
  const uint8_t lead = *in++;
  const Utf8Form* const form =
      std::ranges::find_if(kUtf8Forms, [&](const Utf8Form& f) { return (lead & ~f.leadBits) == f.leadMark; });
  if (form == std::end(kUtf8Forms)) return OV_REPLACEMENT_CHARACTER;

  const ptrdiff_t continuations = form - kUtf8Forms;
  char32_t c = lead & form->leadBits;
  for (ptrdiff_t i = 0; i < continuations; ++i) {
    // The terminator is no continuation byte either, so nothing is read beyond it.
    if ((in[i] & 0xC0) != 0x80) return OV_REPLACEMENT_CHARACTER;
    c = c << 6 | (in[i] & 0x3F);
  }
  if (c < form->firstCodePoint || c > kLastCodePoint || isHighSurrogate(c) || isLowSurrogate(c)) {
    return OV_REPLACEMENT_CHARACTER;
  }
  in += continuations;
  return c;
}

char* encodeUtf8(char32_t c, char* out) {
  if (c > kLastCodePoint) c = OV_REPLACEMENT_CHARACTER;
  int continuations = std::size(kUtf8Forms) - 1;
  while (c < kUtf8Forms[continuations].firstCodePoint) --continuations;
  *out++ = char(kUtf8Forms[continuations].leadMark | c >> 6 * continuations);
  while (continuations-- > 0) *out++ = char(0x80 | (c >> 6 * continuations & 0x3F));
  return out;
}

/// The units before the first zero, from memory of any alignment.
template <class Unit>
std::basic_string<Unit> unitsOf(const char* bytes) {
  std::basic_string<Unit> units;
  for (; const Unit unit = loadLE<Unit>(bytes); bytes += sizeof(Unit)) units += unit;
  return units;
}

int trimCode(char c) { return static_cast<signed char>(c); }
int trimCode(char16_t c) { return c; }

template <class Char>
std::basic_string<Char> quoteArgument(std::basic_string_view<Char> text) {
  std::basic_string<Char> quoted(1, '"');
  size_t backslashes = 0;  // How many end the text so far; before a quote they are doubled.
  for (const Char c : text) {
    if (c == '"') quoted.append(backslashes + 1, '\\');
    quoted += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  quoted.append(backslashes, '\\');
  quoted += '"';
  return quoted;
}

}  // namespace

void OvText::utf8ToUtf32(const char* in, char32_t* out) {
  while (*in) *out++ = decodeUtf8(in);
  *out = 0;
}

void OvText::utf32ToUtf8(const char32_t* in, char* out) {
  for (; *in; ++in) out = encodeUtf8(*in, out);
  *out = 0;
}

void OvText::utf16ToUtf32(const char16_t* in, char32_t* out) {
  while (char32_t c = *in++) {
    if (isHighSurrogate(c) && isLowSurrogate(*in)) {
      c = kFirstSupplementary + ((c - kFirstHighSurrogate) << 10 | (*in++ - kFirstLowSurrogate));
    }
    *out++ = c;
  }
  *out = 0;
}

void utf32ToUtf16(const char32_t* in, char16_t* out) {
  for (; *in; ++in) {
    const char32_t c = *in > kLastCodePoint ? OV_REPLACEMENT_CHARACTER : *in;
    if (c < kFirstSupplementary) {
      *out++ = char16_t(c);
    } else {
      *out++ = char16_t(kFirstHighSurrogate + ((c - kFirstSupplementary) >> 10));
      *out++ = char16_t(kFirstLowSurrogate + ((c - kFirstSupplementary) & 0x3FF));
    }
  }
  *out = 0;
}

void OvText::encodingToUtf32(const void* in, int encoding, char32_t* out) {
  const char* bytes = static_cast<const char*>(in);
  switch (encoding) {
    case OV_ENCODING_ASCII:
      while (*bytes) *out++ = uint8_t(*bytes++);
      *out = 0;
      break;
    case OV_ENCODING_UTF8:
    case kUtf8CodePage:
      utf8ToUtf32(bytes, out);
      break;
    case OV_ENCODING_UTF16:
      utf16ToUtf32(unitsOf<char16_t>(bytes).c_str(), out);
      break;
    case OV_ENCODING_UTF32:
      *std::ranges::copy(unitsOf<char32_t>(bytes), out).out = 0;
      break;
    default:
      decodeCodePage(encoding, bytes, out);
  }
}

void OvText::utf8ToWchar(const Any& in, Any& out) {
  const std::string_view narrow = in.asString("");
  std::u32string codePoints(narrow.size() + 1, 0);
  utf8ToUtf32(narrow.data(), codePoints.data());
  // No character takes more units than bytes.
  std::u16string wide(narrow.size() + 1, 0);
  utf32ToUtf16(codePoints.c_str(), wide.data());
  out = wide.c_str();
}

void OvText::wcharToUtf8(const Any& in, Any& out) {
  constexpr size_t kMaxBytesPerUnit = 3;
  const std::u16string_view wide = in.asWString(u"");
  std::u32string codePoints(wide.size() + 1, 0);
  utf16ToUtf32(wide.data(), codePoints.data());
  std::string narrow(kMaxBytesPerUnit * wide.size() + 1, 0);
  utf32ToUtf8(codePoints.c_str(), narrow.data());
  out = narrow.c_str();
}

void OvText::stringToWchar(const Any& in, Any& out) { utf8ToWchar(in, out); }

void OvText::wcharToString(const Any& in, Any& out) { wcharToUtf8(in, out); }

void OvText::availableEncodings(AnyVector& out) {
  constexpr struct {
    int identifier;
    const char* name;
  } kBuiltIn[] = {{OV_ENCODING_ASCII, "ASCII"},
                  {OV_ENCODING_UTF8, "UTF-8"},
                  {OV_ENCODING_UTF16, "UTF-16"},
                  {OV_ENCODING_UTF32, "UTF-32"}};

  AnyVector codePages;
  available_codepages(codePages);
  codePages.sortDicts("name");
  out.clear();
  for (const auto& [identifier, name] : kBuiltIn) out.append(AnyDict("name", name, "identifier", identifier));
  out.extend(codePages);
}

Any OvText::encodingName(int identifier) {
  AnyVector encodings;
  availableEncodings(encodings);
  for (const Any& encoding : encodings) {
    if (encoding.asDict().getInt32("identifier") == identifier) return encoding.asDict()["name"];
  }
  return "N/A";
}

Any OvText::trim(const Any& text, const AnyVector& characters, bool front, bool back) {
  if (!text.isText()) return OV_ERR_FAILED;

  const auto isTrimmed = [&](int code) {
    return characters.empty() ? code <= ' ' && isAsciiSpace(char(code)) : characters.contains(code);
  };
  return visitText(text, [&](auto rest) -> Any {
    while (front && !rest.empty() && isTrimmed(trimCode(rest.front()))) rest.remove_prefix(1);
    while (back && !rest.empty() && isTrimmed(trimCode(rest.back()))) rest.remove_suffix(1);
    return rest;
  });
}

Any OvText::trim(const Any& text) { return trim(text, AnyVector::null()); }

Any OvText::cliEscape(const Any& text) {
  if (text.isString()) return quoteArgument<char>(text.asString());
  return quoteArgument<char16_t>(text.asWString(u""));
}
