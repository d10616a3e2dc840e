/*
 * Covers the text operations of Any, and the join of AnyVector. Narrow and wide strings are
 * separate kinds, so an expected value fixes the width of a result as well as its characters.
 * Operands that are not text are treated differently: substr and split assert, replace returns its
 * input, join skips them, and conversions give an invalid value or an empty string.
 */
#include <gtest/gtest.h>

#include <climits>

#include "tests/support/assertions.h"
#include "tests/support/values.h"

namespace {

TEST(AnyText, ConvertsBetweenTheWidthsOnly) {
  EXPECT_EQ(Any("é😀").toWString(), u"é😀");
  EXPECT_EQ(Any(u"é😀").toString(), "é😀");
  EXPECT_EQ(Any(u"").toString(), "");
  EXPECT_EQ(Any(u"é").utf8(), "é");
  EXPECT_EQ(Any("é").utf16(), u"é");
  EXPECT_FALSE(Any(5).toString().isValid());
  EXPECT_FALSE(Any(5).toWString().isValid());
  EXPECT_EQ(Any(5).utf8(), "");
  EXPECT_NE(Any("a"), u"a");
}

TEST(AnyText, SprintfKeeps2047Characters) {
  EXPECT_EQ(Any::sprintf("%s-%03d", "a", 7), "a-007");
  EXPECT_EQ(Any::sprintf("%s", std::string(3000, 'x').c_str()), std::string(2047, 'x'));
}

TEST(AnyText, Substr) {
  const Any hello = "hello";
  EXPECT_EQ(hello.substr(1, -1), "ello");
  // A negative start counts from the length and a negative end from one past it. In "hello" -3
  // becomes 2 and -2 becomes 4, and the characters from 2 up to but not including 4 are "ll".
  EXPECT_EQ(hello.substr(-3, -2), "ll");
  EXPECT_EQ(Any(u"hello").substr(0, 5), u"hello");
  EXPECT_EQ(Any("").substr(0, 5), "");
  EXPECT_EQ(Any(u"").substr(0, 5), u"");
  // Pair(2, 2) is refused too: on a non-empty text an empty range counts as out of range.
  for (const Pair range : {Pair(2, 2), Pair(0, 6), Pair(-6, 2), Pair(3, 1), Pair(INT_MIN, INT_MAX)}) {
    EXPECT_ASSERTION(hello.substr(range.first, range.second), "Any.substr: index out of range");
  }
  EXPECT_ASSERTION(Any(5).substr(0, 1), "Any.substr: invalid type");
}

TEST(AnyText, StrcatIsNarrowOnlyForTwoStrings) {
  EXPECT_EQ(Any::strcat("a", "b"), Any("ab"));
  // Any("a", 2) carries a padding zero, which ends the joined text before "b".
  EXPECT_EQ(Any::strcat(Any("a", 2), "b"), Any("a"));
  EXPECT_EQ(Any::strcat("é", u"b"), u"éb");
  // The number adds no characters, but it is not a narrow string, so the result turns wide.
  EXPECT_EQ(Any::strcat("a", 7), u"a");
  EXPECT_EQ(Any::strcat(1, 2), u"");
}

TEST(AnyText, Replace) {
  // Matches that a replacement creates are replaced in turn where that comes to an end: removing
  // "ab" from "aabb" leaves "ab", which goes as well. An empty pattern or a replacement that is
  // not text changes nothing.
  const struct {
    Any text, pattern, with, expected;
  } cases[] = {
      {"a.b.c", ".", "/", "a/b/c"},
      {"a.b.c", u".", "/", u"a/b/c"},
      {"a////b", "//", "/", "a/b"},
      {"aabb", "ab", "", ""},
      {"aabb", "ab", "ba", "bbaa"},
      // Searching these again would never end.
      {"abb", "ab", "bbaa", "bbaab"},
      {"aa", "a", "aa", "aaaa"},
      {"aa", "a", "a", "aa"},
      {"abc", "", "x", "abc"},
      {"abc", "b", 1, "abc"},
      {5, "5", "6", 5},
      {std::string(5000, 'a'), "a", "b", std::string(5000, 'b')},
  };
  for (const auto& [text, pattern, with, expected] : cases) EXPECT_EQ(text.replace(pattern, with), expected);
}

TEST(AnyText, SplitCutsAtTheFirstCharacterOfTheSeparator) {
  EXPECT_EQ(Any("a,,b").split(","), AnyVector("a", "", "b"));
  EXPECT_EQ(Any(";a:b;").split(u";:"), AnyVector("", "a:b", ""));
  // The pieces take their width from the text, not from the separator.
  EXPECT_EQ(Any(u"a;b").split(";"), AnyVector(u"a", u"b"));
  EXPECT_EQ(Any("").split(","), AnyVector(""));
  EXPECT_EQ(Any("a,b").split(""), AnyVector("a,b"));
  // Both letters begin with the same byte.
  EXPECT_EQ(Any("aébèc").split("é"), AnyVector("a", "bèc"));
  EXPECT_ASSERTION(Any("a").split(1));
  EXPECT_ASSERTION(Any(1).split(","));
}

TEST(AnyText, JoinSkipsWhatIsNotText) {
  EXPECT_EQ(AnyVector(0, "a", 1, "b").join(", "), "a, b");
  EXPECT_EQ(AnyVector("", "a", "").join(","), ",a,");
  // One wide element, or a wide separator, makes the whole result wide.
  EXPECT_EQ(AnyVector("a", u"b").join(","), u"a,b");
  EXPECT_EQ(AnyVector("a", "b").join(u","), u"a,b");
  EXPECT_EQ(AnyVector("a", "b").join(Any()), "ab");
  EXPECT_EQ(AnyVector().join(","), Any());
  // Empty strings hold their place between separators when another element has characters, as in
  // ",a,". With nothing but empty strings and numbers the result is invalid, not a row of
  // separators.
  EXPECT_EQ(AnyVector(1, "", u"").join(","), Any());
}

}  // namespace
