// The text operations of Any and AnyVector, each written once for both widths.

#include <algorithm>
#include <string>

#include "core/base/detail/varargs.h"
#include "core/base/exception.h"
#include "core/base/text.h"
#include "core/value/any.h"
#include "core/value/any_vector.h"

namespace {

// Leaves out the closing NUL, for which the buffer in Any::sprintf has one more place.
constexpr int kMaxSprintfLength = 2047;

/// A text up to its first NUL, converted to the given width; empty for any other kind.
template <class Char>
std::basic_string<Char> textOf(const Any& value) {
  if constexpr (std::same_as<Char, char>) {
    return value.utf8();
  } else {
    return value.utf16();
  }
}

/// All characters of a text of the given width, NULs included.
template <class Char>
std::basic_string_view<Char> unitsOf(const Any& text) {
  return {static_cast<const Char*>(text.asGeneric()), static_cast<size_t>(text.size())};
}

// A UTF-8 lead byte of a longer character has the form 11xxxxxx, and the bytes after it 10xxxxxx.
// In UTF-16 a high surrogate, D800 to DBFF, is followed by a low one, DC00 to DFFF.
bool startsSequence(char unit) { return (unit & 0xC0) == 0xC0; }
bool startsSequence(char16_t unit) { return (unit & 0xFC00) == 0xD800; }
bool continuesSequence(char unit) { return (unit & 0xC0) == 0x80; }
bool continuesSequence(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }

/// The units that spell the first character; a NUL for an empty text.
template <class Char>
std::basic_string<Char> firstCharacter(std::basic_string<Char> text) {
  // An empty text needs no check: text[0] is then the closing NUL, which starts no sequence. That
  // NUL continues none either, so the loop also stops at the end of a character cut short. For the
  // UTF-8 bytes C3 A9 2C the length becomes 2.
  size_t length = 1;
  while (startsSequence(text[0]) && continuesSequence(text[length])) ++length;
  text.resize(length);
  return text;
}

template <class Char>
Any substring(const Any& value, long long from, long long to) {
  const std::basic_string<Char> text = textOf<Char>(value);
  const long long length = std::ssize(text);
  // Returns before the range check, which no range can pass at length 0.
  if (length == 0) return text;
  // A negative `to` counts from just past the end, a negative `from` from the end itself. In
  // "hello", from -3 and to -1 become 2 and 5, which gives "llo".
  if (to < 0) to += length + 1;
  if (from < 0) from += length;
  OV_ASSERT(0 <= from && from < to && to <= length, "Any.substr: index out of range");
  return text.substr(from, to - from);
}

template <class Char>
Any replaced(const Any& value, const Any& patternValue, const Any& withValue) {
  const std::basic_string<Char> pattern = textOf<Char>(patternValue);
  const std::basic_string<Char> with = textOf<Char>(withValue);
  // Only then is searching what a replacement has produced certain to end.
  const bool searchAgain = with.size() <= pattern.size() && with != pattern;

  std::basic_string<Char> pending = textOf<Char>(value);
  // Reversed, so that the next unit is at the back, where taking it and putting a replacement
  // before the rest are both cheap.
  std::ranges::reverse(pending);
  std::basic_string<Char> result;
  size_t settled = 0;
  while (!pending.empty()) {
    result += pending.back();
    pending.pop_back();
    // A match must lie wholly past `settled`, so inserted text is not matched again. With
    // searchAgain, `settled` stays 0 and a match may reach back before the last replacement:
    // removing "ab" from "aabb" leaves "ab", which goes too.
    if (result.size() - settled < pattern.size() || !result.ends_with(pattern)) continue;
    result.resize(result.size() - pattern.size());
    if (searchAgain) {
      pending.append(with.rbegin(), with.rend());
    } else {
      result += with;
      settled = result.size();
    }
  }
  return result;
}

template <class Char>
AnyVector fields(const Any& text, const Any& separator) {
  const std::basic_string<Char> cut = firstCharacter(textOf<Char>(separator));
  std::basic_string_view<Char> rest = unitsOf<Char>(text);
  AnyVector result;
  // Steps over the whole cut, which may be several units long. "a,,b" cut at "," gives "a" and ""
  // here, and "b" is left for the last append.
  for (size_t end; (end = rest.find(cut)) != rest.npos; rest.remove_prefix(end + cut.size())) {
    result.append(rest.substr(0, end));
  }
  result.append(rest);
  return result;
}

template <class Char>
Any joined(const AnyVector& elements, const Any& separator) {
  const std::basic_string<Char> between = textOf<Char>(separator);
  std::basic_string<Char> result;
  bool first = true;
  for (const Any& element : elements) {
    if (!element.isText()) continue;
    // Only texts count as first or later, so a skipped element leaves no doubled separator: "a",
    // 1, "b" joined with "-" is "a-b".
    if (!std::exchange(first, false)) result += between;
    result += textOf<Char>(element);
  }
  return result;
}

}  // namespace

// Anything but text leaves the result invalid, which utf8() then turns into an empty string.
Any Any::toString() const {
  Any result;
  if (isString()) result = *this;
  if (isWString()) OvText::wcharToString(*this, result);
  return result;
}

Any Any::toWString() const {
  Any result;
  if (isWString()) result = *this;
  if (isString()) OvText::stringToWchar(*this, result);
  return result;
}

std::string Any::utf8() const { return isString() ? asString() : toString().asString(""); }

std::u16string Any::utf16() const { return isWString() ? asWString() : toWString().asWString(u""); }

Any Any::sprintf(const char* format, ...) {
  char text[kMaxSprintfLength + 1];
  OV_WITH_VARARGS(format, ovFormatIntoV(text, format, args));
  return text;
}

Any Any::strcat(const Any& a, const Any& b) {
  // One operand that is not a String makes the result wide, and an operand that is no text adds
  // nothing to it.
  if (!a.isString() || !b.isString()) return a.utf16() + b.utf16();
  return Any(std::string(unitsOf<char>(a)).append(unitsOf<char>(b)))._measured();
}

Any Any::substr(int from, int to) const {
  OV_ASSERT(isText(), "Any.substr: invalid type");
  return isString() ? substring<char>(*this, from, to) : substring<char16_t>(*this, from, to);
}

Any Any::replace(const Any& pattern, const Any& with) const {
  if (!isText() || !pattern.isText() || !with.isText() || pattern == "" || pattern == u"") return *this;
  // A single wide argument makes the whole operation, and so its result, wide.
  const bool narrow = isString() && pattern.isString() && with.isString();
  return narrow ? replaced<char>(*this, pattern, with) : replaced<char16_t>(*this, pattern, with);
}

AnyVector Any::split(const Any& separator) const { return AnyVector::split(*this, separator); }

AnyVector AnyVector::split(const Any& text, const Any& separator) {
  OV_ASSERT(text.isText() && separator.isText());
  // The separator is converted to the width of `text`, so a wide one may become several bytes.
  return text.isString() ? fields<char>(text, separator) : fields<char16_t>(text, separator);
}

Any AnyVector::join(const Any& separator) const {
  // Texts that are all empty give an invalid value here, not a row of separators.
  if (std::ranges::none_of(*this, [](const Any& element) { return element.isText() && element; })) return {};
  const bool wide = separator.isWString() || std::ranges::any_of(*this, &Any::isWString);
  return wide ? joined<char16_t>(*this, separator) : joined<char>(*this, separator);
}
