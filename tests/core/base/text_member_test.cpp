/*
 * Checks the functions that hold a text either in a fixed buffer or through a pointer that is
 * borrowed or owned.
 */
#include "core/base/text_member.h"

#include <gtest/gtest.h>

namespace {

TEST(TextMember, TheFixedFormCutsAndAllowsOverlap) {
  char buffer[4];
  char* text = nullptr;
  int owned = 1;
  // A fixed size of 3 needs a buffer of 4 for the terminator. It overrides the request for a
  // dynamic copy, so owned becomes 0.
  AS_construct("hello", 1, 3, buffer, &text, &owned);
  EXPECT_EQ(text, buffer);
  EXPECT_STREQ(text, "hel");
  EXPECT_EQ(owned, 0);
  AS_assign(buffer, &text, owned, 3, text + 1);
  EXPECT_STREQ(text, "el");
  AS_destroy(text, owned, 3);
}

TEST(TextMember, ThePointerFormsCopyOrBorrow) {
  const char* const source = "hello";
  for (int dynamic : {0, 1}) {
    char *text, *copy;
    int owned, copyOwned;
    AS_construct(source, dynamic, 0, nullptr, &text, &owned);
    AS_copyconstruct(nullptr, &copy, &copyOwned, 0, text, owned);
    EXPECT_EQ(text != source, dynamic);
    EXPECT_EQ(copy != text, dynamic);
    // The new text lies inside the old one, so an owned text must be copied before its old memory
    // is released.
    AS_assign(nullptr, &text, owned, 0, text + 1);
    EXPECT_STREQ(text, "ello");
    EXPECT_STREQ(copy, "hello");
    AS_destroy(text, owned, 0);
    AS_destroy(copy, copyOwned, 0);
  }
}

TEST(TextMember, ComparesUnsignedBytes) {
  EXPECT_EQ(AS_compare("a", "ab"), -1);
  // As a signed char, 0xFF would be -1 and sort before 'a'.
  EXPECT_EQ(AS_compare("\xFF", "a"), 1);
  EXPECT_EQ(AS_compare("ab", "ab"), 0);
}

}  // namespace
