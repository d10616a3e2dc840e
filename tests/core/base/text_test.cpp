/*
 * Checks conversions between text encodings, the list of encodings on offer, trimming and quoting.
 * The decode helper takes bytes and an encoding number through encodingToUtf32 and serves the
 * tests of bad UTF-8, of code pages and of the list. Values travel as Any, which holds narrow or
 * wide text, and the tests expect the width to be kept where text is only edited.
 */
#include "core/base/text.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "core/value/any_dict.h"
#include "tests/support/values.h"

namespace {

using namespace std::string_literals;

/// Decodes between buffers of exactly the promised sizes, so that the address sanitizer sees any overrun.
std::u32string decode(const std::string& bytes, int encoding) {
  // The string's own terminator is copied as well. For UTF-16 and UTF-32 it supplies the last zero
  // byte of the wider terminator, which is why those inputs below end one zero byte short.
  const std::vector<char> in(bytes.c_str(), bytes.c_str() + bytes.size() + 1);
  // There is room for one character per input byte, terminator included, which is the most that a
  // decoder may write.
  std::vector<char32_t> out(in.size(), U'?');
  OvText::encodingToUtf32(in.data(), encoding, out.data());
  return out.data();
}

TEST(Text, ConvertsTheFirstAndLastCharacterOfEveryLength) {
  const Any narrow = "\x01\x7F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000\U0010FFFF";
  const Any wide = u"\x01\x7F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000\U0010FFFF";
  Any text = narrow;
  // Source and target are the same object, so the conversion must finish reading before it
  // replaces the value.
  OvText::stringToWchar(text, text);
  EXPECT_EQ(text, wide);
  OvText::wcharToString(text, text);
  EXPECT_EQ(text, narrow);

  OvText::utf8ToWchar("", text);
  EXPECT_EQ(text, Any(u""));
  OvText::wcharToUtf8(u"", text);
  EXPECT_EQ(text, Any(""));
}

TEST(Text, ReplacesEachByteThatBeginsNoValidSequence) {
  const struct {
    const char* bytes;
    const char32_t* text;
  } cases[] = {
      {"a\xE2\x82", U"a\uFFFD\uFFFD"},                    // cut by the terminator
      {"\xE9xyz", U"\uFFFDxyz"},                          // Latin-1
      {"\x80\xC3\xA9\xFF", U"\uFFFD\u00E9\uFFFD"},        // stray bytes
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // an overlong '/'
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
  };
  for (auto [bytes, text] : cases) EXPECT_EQ(decode(bytes, OV_ENCODING_UTF8), text);

  const char32_t tooLarge[] = {0x110000, 0};
  // These are the largest sizes that one character can need: four bytes or two UTF-16 units, plus
  // the terminator.
  char narrow[5];
  char16_t wide[3];
  OvText::utf32ToUtf8(tooLarge, narrow);
  utf32ToUtf16(tooLarge, wide);
  EXPECT_STREQ(narrow, "\uFFFD");
  EXPECT_EQ(wide, u"\uFFFD"s);
}

TEST(Text, DecodesEncodingsAndCodePages) {
  // Surrogates without a partner are kept in UTF-16: D83D DE00 joins to U+1F600, but D83D before
  // 'A' stays D83D. In code pages, undefined bytes and a cut double-byte character become U+FFFD,
  // and an unknown code page gives an empty text.
  const struct {
    int encoding;
    std::string bytes;
    std::u32string text;
  } cases[] = {
      {OV_ENCODING_ASCII, "a\xE9", U"a\u00E9"},
      {OV_ENCODING_UTF16, "\x3D\xD8\x00\xDE\x3D\xD8\x41\x00\x3D\xD8\0"s, {0x1F600, 0xD83D, 'A', 0xD83D}},
      {OV_ENCODING_UTF32, "\x00\xF6\x01\x00\0\0\0"s, U"\U0001F600"},
      {65001, "\xE2\x82\xAC", U"\u20AC"},
      {1252, "\x80\x81z", U"\u20AC\uFFFDz"},
      {28595, "\xB0", U"\u0410"},
      {932, "\x82\xA0\x82", U"\u3042\uFFFD"},
      {1255, "\xE0\xFF\xE1", U"\u05D0\uFFFD\u05D1"},  // letters that the converter holds back
      {1258, "ab", U"ab"},
      {50220, "\x1B$B\x24\x22\xFF\x24\x24", U"\u3042\uFFFD\u3044"},  // the shift outlasts the bad byte
      {12345, "abc", U""},
  };
  for (const auto& [encoding, bytes, text] : cases) EXPECT_EQ(decode(bytes, encoding), text) << encoding;
}

TEST(Text, ListsTheEncodingsThatItDecodes) {
  AnyVector encodings;
  OvText::availableEncodings(encodings);
  ASSERT_GT(encodings.size(), 30);
  for (int i = 0; i < encodings.size(); ++i) {
    const AnyDict& encoding = encodings[i].asDict();
    // The built-in encodings come first, each at the index that equals its identifier. The code
    // pages follow, sorted by name.
    if (i <= OV_ENCODING_UTF32) {
      EXPECT_EQ(encoding.getInt32("identifier", -1), i);
    } else {
      EXPECT_EQ(decode("a", encoding.getInt32("identifier")), U"a") << encoding.getString("name");
      EXPECT_FALSE(i + 1 < encodings.size() && encodings[i + 1].asDict()["name"] < encoding["name"]);
    }
  }
  EXPECT_EQ(OvText::encodingName(OV_ENCODING_UTF16), "UTF-16");
  EXPECT_EQ(OvText::encodingName(28595), "Cyrillic (ISO-8859-5)");
  // Code page 65001 can be decoded, as tested above, but has no name of its own.
  EXPECT_EQ(OvText::encodingName(65001), "N/A");
}

TEST(Text, TrimsTheChosenEnds) {
  const AnyVector whiteSpace;
  EXPECT_EQ(OvText::trim("  a b \r\n"), "a b");
  EXPECT_EQ(OvText::trim("\v\fa \n", whiteSpace, true, false), "a \n");
  // The low byte of U+0120 is 0x20, so a comparison of low bytes alone would cut this letter as a
  // space.
  EXPECT_EQ(OvText::trim(u"\t\u0120 ", whiteSpace, false, true), u"\t\u0120");
  EXPECT_EQ(OvText::trim(" \t "), "");
  // Narrow characters compare as signed values: 0xE9 - 256 = -23 matches the first byte, but 0xEA
  // stays positive and leaves the last byte in place. The space is kept too, since a list that is
  // given replaces the default set.
  EXPECT_EQ(OvText::trim("\xE9- a\xEA", AnyVector(0xE9 - 256, 0xEA, int{'-'})), " a\xEA");
  EXPECT_EQ(OvText::trim(7), Any(-1));
}

TEST(Text, QuotesForACommandLineInTheSameWidth) {
  EXPECT_EQ(OvText::cliEscape("C:\\my clips\\a.avi"), "\"C:\\my clips\\a.avi\"");
  // A backslash is doubled where it would otherwise escape the closing quote, but inside a path it
  // stays single.
  EXPECT_EQ(OvText::cliEscape(u"a\"b\\"), u"\"a\\\"b\\\\\"");
}

}  // namespace
