/*
 * Decides which names and texts XML can carry, turns text into its escaped form, and offers small
 * helpers to read attributes and build nodes. Checking and escaping are separate paths:
 * `isXmlText` refuses a text that cannot stand as it is, while `appendEscaped` takes whatever
 * bytes it gets and substitutes what XML cannot hold. `isXmlName` settles ASCII names by character
 * tests and leaves the others to the parser.
 */
#include "core/xml/detail/xml_text.h"

#include <algorithm>

#include "core/base/detail/ascii.h"
#include "core/base/detail/c_locale.h"
#include "core/base/text.h"
#include "core/xml/detail/expat_parser.h"

namespace {

constexpr const char* kReplacementUtf8 = "\xEF\xBF\xBD";

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Lets each non-ASCII byte pass, since one byte of a sequence tells nothing; `isXmlName` then asks
// the parser.
bool mayStartName(char c) { return isAsciiLetter(c) || c == '_' || c == ':' || !isAscii(c); }

bool mayContinueName(char c) { return mayStartName(c) || isAsciiDigit(c) || c == '-' || c == '.'; }

/// What is written in place of an ASCII character; null when it stands for itself.
const char* substituteFor(char c, XmlPlace place) {
  switch (c) {
    case '"':
      return "&quot;";
    case '&':
      return "&amp;";
    case '\'':
      return "&apos;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    // A parser turns a raw CR into LF, and all three into blanks in an attribute.
    case '\r':
      return "&#13;";
    case '\t':
      return place == XmlPlace::Attribute ? "&#9;" : nullptr;
    case '\n':
      return place == XmlPlace::Attribute ? "&#10;" : nullptr;
    default:
      // Expects ASCII: where char is signed, a byte from 0x80 up would compare below the blank and
      // be replaced.
      return c < ' ' ? kReplacementUtf8 : nullptr;
  }
}

bool isForbiddenBeyondAscii(char32_t c) {
  return (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF;
}

// Goes through UTF-32 so that forbidden code points can be replaced one by one. The buffers fit
// the worst case, one code for each byte and four bytes for each code, plus a terminator.
// Appending `c_str()` leaves out the unused zeros at the end.
void appendNonAscii(std::string& out, const std::string& bytes) {
  std::u32string codes(bytes.size() + 1, U'\0');
  OvText::utf8ToUtf32(bytes.c_str(), codes.data());
  std::ranges::replace_if(codes, isForbiddenBeyondAscii, OV_REPLACEMENT_CHARACTER);
  std::string valid(4 * bytes.size() + 1, '\0');
  OvText::utf32ToUtf8(codes.c_str(), valid.data());
  out += valid.c_str();
}

bool isXmlChar(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || (c >= ' ' && c < 0xD800) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the UTF-8 sequence that starts with this byte; 0 for a byte that starts none.
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return (lead & 0xF8) == 0xF0 ? 4 : 0;
}

}  // namespace

bool isXmlText(std::string_view text) {
  // The least code point of each length; one below it is an overlong form.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const int length = sequenceLength(lead);
    // Checked before the following bytes are read, so a sequence cut off by the end of the text is
    // refused without reading past it.
    if (length == 0 || text.size() - at < size_t(length)) return false;
    // Keeps the payload bits of the first byte. For E2 82 AC the mask is 0x7F >> 3 = 0x0F, which
    // leaves 2; the two shifts below make it 0x82 and then 0x20AC.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // C0 80 decodes to 0, less than the 0x80 that two bytes must reach, and is refused.
    if (code < kLeast[length] || !isXmlChar(code)) return false;
    at += size_t(length);
  }
  return true;
}

Any fileText(std::string_view utf8) {
  Any text(utf8);
  if (!std::ranges::all_of(utf8, isAscii)) OvText::utf8ToWchar(text, text);
  return text;
}

bool parsesAsXml(std::string_view document) {
  return XML_Parse(createExpat().get(), document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
}

bool isXmlName(std::string_view name) {
  // These tests also protect the parse below: a non-ASCII name followed by ` b="1"` would parse
  // well, as an element with an attribute.
  if (name.empty() || !mayStartName(name.front()) || !std::ranges::all_of(name, mayContinueName)) return false;
  if (std::ranges::all_of(name, isAscii)) return true;
  // Which other characters count as letters is a long table, and the parser's is the one that matters.
  return parsesAsXml('<' + std::string(name) + "/>");
}

void appendEscaped(std::string& out, std::string_view text, XmlPlace place) {
  for (auto next = text.begin(); next != text.end();) {
    if (!isAscii(*next)) {
      // Every byte of a multi-byte sequence is non-ASCII, so a run that ends at an ASCII byte
      // never cuts one in two.
      const auto end = std::find_if(next, text.end(), isAscii);
      appendNonAscii(out, std::string(next, end));
      next = end;
    } else if (const char* substitute = substituteFor(*next, place)) {
      out += substitute;
      ++next;
    } else {
      out += *next++;
    }
  }
}

std::optional<int> intAttr(const XmlNode* node, const char* key) {
  const Any& text = node->getAttr(key);
  if (!text.isString()) return std::nullopt;
  return parseInt(text.asString());
}

void setIntAttr(XmlNode* node, const char* key, long long value) { node->setAttr(key, std::to_string(value)); }

XmlNode* addXmlElement(XmlNode* parent, const char* name) {
  auto* node = new XmlNode(nullptr, nullptr, parent);
  node->setName(name);
  return node;
}

XmlNode* addXmlText(XmlNode* parent, const char* name, const std::string& text) {
  XmlNode* node = addXmlElement(parent, name);
  node->addRawData(text.c_str());
  return node;
}
