/*
 * Checks the variant type Any: the kind an assignment yields, equality, copying and moving, text
 * lengths, number conversion, truth and order. Rejected conversions are settled at compile time by
 * the static_asserts, the rest at run time, with EXPECT_ASSERTION around calls that must assert.
 * twoOfEachKind supplies unequal pairs that the tag test and the replacement test loop over, so a
 * kind added there is covered by both.
 */
#include "core/value/any.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "core/base/fourcc.h"
#include "tests/support/assertions.h"
#include "tests/support/values.h"

namespace {

using namespace std::literals;

// A scoped enum does not convert to int by itself, so Any has to accept enums explicitly for the
// assignment of Colour::Green to compile.
enum class Colour { Red, Green };

template <class T>
concept Assignable = requires(Any any, T value) {
  any = value;
};
// T is the right operand of >. Ordered<int> is false, so a number has to be wrapped in an Any
// before it can be compared this way.
template <class T>
concept Ordered = requires(Any any, T value) {
  any > value;
};

// What would be silently wrong must not compile.
static_assert(!Assignable<size_t> && !Assignable<char> && !Assignable<const wchar_t*> && !Assignable<std::nullptr_t>);
static_assert(!std::is_convertible_v<int*, Any> && !std::is_convertible_v<OvRatio, Any>);
// Only implicit conversions are excluded. The explicit casts to int and const char* exist and are
// used further down.
static_assert(!std::is_convertible_v<Any, int> && !std::is_convertible_v<Any, const char*>);
static_assert(Ordered<Any> && !Ordered<int>);

/// Two different values of every valid kind, in the order of the tags.
std::vector<std::pair<Any, Any>> twoOfEachKind() {
  // The members of a pair share a kind and differ in value. The Generic blocks differ only behind
  // a zero byte, so a comparison that stopped there would call them equal. MediaTime(1, 2) and
  // MediaTime(2, 4) are both half a second, yet count as different because their timescales
  // differ.
  return {{1, 2},
          {1.0, 2.0},
          {"one", "two"},
          {u"one", u"two"},
          {AnyDict("k", 1), AnyDict("k", 2)},
          {AnyVector(1), AnyVector(2)},
          {1LL, 2LL},
          {Any(static_cast<const void*>("a\0b"), 3), Any(static_cast<const void*>("a\0c"), 3)},
          {OvFramerate(25), OvFramerate(50)},
          {OvPoint(1, 2), OvPoint(1, 3)},
          {OvRect(1, 2, 3, 4), OvRect(1, 2, 3, 5)},
          {OvBitrate(OV_BITRATE_CBR, 1), OvBitrate(OV_BITRATE_CBR, 2)},
          {Pair(1, 2), Pair(1, 3)},
          {MediaTime(1, 2), MediaTime(2, 4)}};
}

TEST(Any, KindsHaveTheirTagsAndNames) {
  std::string kinds;
  for (const auto& [value, other] : twoOfEachKind()) {
    kinds += ovFormat("%d %s,", static_cast<int>(value.type()), Any::typeName(value.type()));
  }
  // The numbers are pinned together with the names, so reordering the tags fails here. Tag 11 is
  // absent from the sequence and has no name of its own.
  EXPECT_EQ(kinds,
            "0 Int32,1 Float,2 String,3 WString,4 Dict,5 Vector,6 Int64,7 Generic,8 Framerate,9 Point,10 Rect,"
            "12 Bitrate,13 Pair,14 MediaTime,");
  EXPECT_STREQ(Any::typeName(-1), "Invalid");
  EXPECT_STREQ(Any::typeName(11), "*Unknown*");
}

TEST(Any, AssignmentPicksTheKindThatTheCallerMeans) {
  Any value;
  char buffer[] = "text";
  // Values of different kinds are unequal, so comparing the result of the assignment checks the
  // chosen kind along with the value.
  EXPECT_EQ(value = 0, 0);
  EXPECT_EQ(value = true, 1);
  EXPECT_EQ(value = Colour::Green, 1);
  EXPECT_EQ(value = uint8_t{200}, 200);
  // All 32 bits of this code are set, which a signed 32-bit integer reads as -1.
  EXPECT_EQ(value = ovFourCC("\xFF\xFF\xFF\xFF"), -1);
  EXPECT_EQ(value = int64_t{5}, 5LL);
  EXPECT_EQ(value = 0.5f, 0.5);
  EXPECT_EQ(value = buffer, "text");
  EXPECT_EQ(value = u"wide", u"wide");
  EXPECT_EQ(value = "string"s, "string");
  // The view is empty but points at "slice". Passing its length of 0 on as an explicit length
  // would mean "measure the text" and store the whole word.
  EXPECT_EQ(value = "slice"sv.substr(0, 0), "");
  // The address of an array is not a char pointer, so it is stored as a plain pointer and not as
  // text.
  EXPECT_EQ((value = &buffer).asGeneric(), buffer);
  EXPECT_TRUE(value.isPointer());
}

TEST(Any, EveryKindReplacesEveryOtherAndEqualsOnlyItself) {
  for (const auto& [a, otherA] : twoOfEachKind()) {
    EXPECT_NE(a, otherA);
    for (const auto& [b, otherB] : twoOfEachKind()) {
      EXPECT_EQ(a == b, a.type() == b.type());
      // Starting from otherA makes the assignment change something even when b has the kind of a.
      Any value = otherA;
      value = b;
      EXPECT_EQ(value, b);
      Any source = a;
      value = std::move(source);
      EXPECT_EQ(value, a);
      // Reading source after the move is deliberate: a moved-from Any has to be invalid, not
      // merely unspecified.
      EXPECT_FALSE(source.isValid());
    }
  }
}

TEST(Any, CopiesAreDeepButSharePlainPointers) {
  int object = 7;
  // "block" owns a copy of the bytes of object, while "pointer" holds nothing but its address.
  // Writing 8 through the copied block must therefore reach neither the original nor object.
  const Any original = AnyDict("block", Any(&object, sizeof object), "pointer", Any::pointer(&object));
  Any copy = original;
  *static_cast<int*>(copy.asDict()["block"].asGeneric()) = 8;
  EXPECT_EQ(original.asDict()["block"], Any(&object, sizeof object));
  EXPECT_EQ(object, 7);
  EXPECT_EQ(copy.asDict()["pointer"].asPointer<int>(), &object);
  // An owned block does not pass for a pointer, even when its bytes are an int.
  EXPECT_EQ(copy.asDict()["block"].asPointer<int>(), nullptr);
  EXPECT_NE(Any::pointer(&object), Any::pointer(&copy));

  copy.set(&object, sizeof object);
  // A null source with a size gives a block of zero bytes. The 7 stored just before shows that the
  // old content is not kept.
  copy.set(nullptr, sizeof object);
  EXPECT_EQ(*static_cast<int*>(copy.asGeneric()), 0);
}

TEST(Any, CanBeAssignedAPartOfItself) {
  // Each source below lies inside the value that it replaces, so releasing the old content before
  // taking the new one would read freed memory. The value goes from dictionary to list to "some
  // text", loses its first letter, is cut to the three bytes "ome" and ends as the two from offset
  // 1, "me".
  Any value = AnyDict("outer", AnyDict("list", AnyVector(AnyVector("some text", 2), 3)));
  value = value.asDict()["outer"];
  value = std::move(value.asDict()["list"]);
  value = value.asVector()[0].asVector();
  value = value.asVector()[0];
  value.set(value.asString() + 1);
  EXPECT_EQ(value, "ome text");
  value.set(value.asGeneric(), 3);
  value.set(value.asBytes().data() + 1, 2);
  EXPECT_EQ(value, Any(static_cast<const void*>("me"), 2));
}

TEST(Any, AnObjectKeepsItsAddressWhenReplacedByItsKind) {
  Any value = AnyDict("old", 1);
  // The reference is taken before the assignment and must see the new content afterwards, so a
  // dictionary is replaced in place. This is checked for a replacement of the same kind only.
  const AnyDict& dict = value.asDict();
  value = AnyDict("new", 2);
  EXPECT_EQ(&dict, &value.asDict());
  EXPECT_EQ(dict, AnyDict("new", 2));
}

TEST(Any, TheSharedInvalidValueCannotBeChanged) {
  EXPECT_ASSERTION(Any::null() = 1, "Attempt to assign to Any::null()");
  EXPECT_ASSERTION(Any::null().set("text", 2), "Attempt to assign to Any::null()");
  EXPECT_ASSERTION(Any::null().set(nullptr, 4), "Attempt to assign to Any::null()");
  // Assigning an invalid value and invalidating are accepted, because they leave the shared value
  // as it is.
  Any::null() = Any::invalid();
  Any::null().invalidate();
  const Any moved = std::move(Any::null());
  EXPECT_TRUE(Any::null().isNull());
  EXPECT_EQ(Any::null().size(), 0);
  // isNull tells whether this is the shared object itself, not whether the value is invalid: a
  // copy equals Any::null() and still answers false.
  EXPECT_FALSE(moved.isNull());
  EXPECT_FALSE(Any(Any::null()).isNull());
  EXPECT_EQ(moved, Any::null());
}

TEST(Any, AnExplicitLengthCutsOrPadsAndACopyMeasuresAgain) {
  EXPECT_EQ(Any("abcdef", 2), Any("ab"));
  EXPECT_EQ(Any(u"abcdef", 2), Any(u"ab"));
  // A length of 0 means that the text is measured up to its terminator, not that it is empty.
  EXPECT_EQ(Any("abc", 0), Any("abc"));
  // The two characters are padded with zeros to four. The size takes part in the comparison with
  // another Any but not with a bare literal, and a copy measures up to the first zero, so it
  // shrinks back to two.
  const Any padded("ab", 4);
  EXPECT_EQ(padded.size(), 4);
  EXPECT_NE(padded, Any("ab"));
  EXPECT_EQ(padded, "ab");
  EXPECT_EQ(Any(padded), Any("ab"));
  EXPECT_EQ(AnyDict("k", Any("ab", 4))["k"], Any("ab"));
  // 70000 is more than 65535, so a length kept in 16 bits would come out too small.
  EXPECT_EQ(Any(Any(std::u16string(70000, u'x').c_str()).asWString()).size(), 70000);

  Any value = 1;
  EXPECT_ASSERTION(value.set(static_cast<const char*>(nullptr), 0));
  EXPECT_ASSERTION(value.set(static_cast<const char16_t*>(nullptr), 0));
  EXPECT_ASSERTION(value.set(nullptr, -1));
  // The refused calls must leave the previous value untouched.
  EXPECT_EQ(value, 1);
}

TEST(Any, NumbersConvertAndNothingElseDoes) {
  // An Int64 narrows to its low 32 bits, so 0x1'0000'0007 becomes 7. A double is cut towards zero,
  // so -2.9 gives -2, a huge one stops at the largest integer, and NaN gives 0.
  const struct {
    Any value;
    int int32;
    long long int64;
  } cases[] = {{-5, -5, -5},
               {0x1'0000'0007LL, 7, 0x1'0000'0007LL},
               {-2.9, -2, -2},
               {1e300, INT_MAX, LLONG_MAX},
               {std::nan(""), 0, 0}};
  for (const auto& [value, int32, int64] : cases) {
    EXPECT_EQ(value.toInt32(), int32);
    EXPECT_EQ(value.toInt64(), int64);
  }
  EXPECT_EQ(Any(-5).toDouble(), -5.0);
  EXPECT_ASSERTION(Any("5").toInt32());
  EXPECT_ASSERTION(Any().toInt64());
  EXPECT_ASSERTION(Any(AnyDict()).toDouble());

  // Unlike the to... methods, the as... methods convert nothing: 5LL is no Int32, so the fallback
  // -1 comes back although the number would fit.
  EXPECT_EQ(Any(5).asInt32(-1), 5);
  EXPECT_EQ(Any(5LL).asInt32(-1), -1);
  EXPECT_EQ(Any(5).asInt64(-1), -1);
  EXPECT_EQ(Any(5).asDouble(-1), -1);
  EXPECT_STREQ(Any(u"wide").asString("none"), "none");
  EXPECT_EQ(Any("text").asGeneric(nullptr), nullptr);
}

TEST(Any, UncheckedAccessToTheWrongKindIsHarmless) {
  for (Any value : {Any(), Any(Pair(1, 2))}) {
    EXPECT_EQ(static_cast<int>(value), 0);
    EXPECT_EQ(static_cast<double>(value), 0.0);
    EXPECT_EQ(static_cast<const char*>(value), nullptr);
    EXPECT_EQ(static_cast<void*>(value), nullptr);
    EXPECT_EQ(static_cast<AnyDict*>(value), nullptr);
    EXPECT_TRUE(value.asDict().isNull());
    EXPECT_TRUE(value.asVector().isNull());
    value.asRect().setRight(9);
    EXPECT_EQ(value.asRect(), OvRect());
  }
}

TEST(Any, Truth) {
  int object = 0;
  // 1LL << 32 has only zeros in its low 32 bits, so a test after narrowing to int would call it
  // false. Text counts by being non-empty, so "0" is true, and a block of one zero byte is true as
  // well.
  for (const Any& value : AnyVector(-1, 1LL << 32, 0.1, std::nan(""), "0", u"0", AnyDict("k", Any()), AnyVector(Any()),
                                    Any(nullptr, 1), Any::pointer(&object))) {
    EXPECT_TRUE(value) << testing::PrintToString(value);
  }
  // Kinds such as Rect, Pair and MediaTime are false whatever they hold.
  for (const Any& value : AnyVector(Any(), 0, 0LL, -0.0, "", u"", AnyDict(), AnyVector(), Any::pointer(nullptr),
                                    OvFramerate(), OvRect(1, 2, 3, 4), Pair(1, 1), MediaTime(1, 1))) {
    EXPECT_FALSE(value) << testing::PrintToString(value);
  }
}

TEST(Any, OrderIsByKindThenByValue) {
  // The kind decides first, so -7LL comes after 9 and after the strings. "\xE9" follows "z"
  // because characters compare as unsigned.
  const AnyVector ascending(Any(), -1, 9, 0.5, 1.5, "ab", "abc", "z", "\xE9", u"z", u"\x8000", AnyDict(), -7LL, 3LL);
  for (int i = 0; i < ascending.size(); ++i) {
    for (int k = 0; k < ascending.size(); ++k) {
      const Any &a = ascending[i], &b = ascending[k];
      EXPECT_EQ(a < b, i < k) << i << ' ' << k;
      // Across kinds < follows the tags while > is false, so a > b cannot be swapped for b < a.
      EXPECT_EQ(a > b, i > k && a.type() == b.type()) << i << ' ' << k;
    }
  }
  EXPECT_FALSE(Any(Pair(1, 1)) < Any(Pair(2, 2)));
  EXPECT_NE(Any(std::nan("")), Any(std::nan("")));
}

}  // namespace
