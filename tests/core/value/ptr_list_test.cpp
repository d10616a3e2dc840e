/*
 * Checks TPtrList, an ordered list of raw pointers that admits nulls and repeats, and its passage
 * through an AnyVector. The fixture's three ints merely supply distinct addresses.
 */
#include "core/value/ptr_list.h"

#include <gmock/gmock.h>

#include "tests/support/assertions.h"
#include "tests/support/values.h"

namespace {

using testing::ElementsAre;

struct PtrList : testing::Test {
  int a = 0, b = 0, c = 0;
};

TEST_F(PtrList, KeepsOrderRepeatsAndNulls) {
  TPtrList<int> list{&a};
  // An index of -1 means the end, so &b lands behind &a. The null then goes to the front, which
  // puts &b at index 2 for the set below.
  list.insert(-1, &b);
  list.insert(0, nullptr);
  list.append(&a);
  EXPECT_EQ(list.set(2, &c), &b);
  EXPECT_THAT(list, ElementsAre(nullptr, &a, &c, &a));
  EXPECT_EQ(list.find(&a), 1);
  EXPECT_FALSE(list.contains(&b));
  EXPECT_EQ(list.remove(1), &a);
  list.extend(list);
  EXPECT_THAT(list, ElementsAre(nullptr, &c, &a, nullptr, &c, &a));
}

TEST_F(PtrList, RefusesIndicesOutOfRange) {
  TPtrList<int> list{&a, &b};
  // -1 is left out because insert accepts it. remove answers a bad index with null instead of
  // asserting.
  for (int index : {-2, 3}) {
    EXPECT_ASSERTION(list.at(index));
    EXPECT_ASSERTION(list.set(index, &c));
    EXPECT_ASSERTION(list.insert(index, &c));
    EXPECT_EQ(list.remove(index), nullptr);
  }
  EXPECT_THAT(list, ElementsAre(&a, &b));
  list.clear();
  EXPECT_ASSERTION(list.front());
  EXPECT_ASSERTION(list.back());
}

TEST_F(PtrList, TravelsAsAVectorOfPointers) {
  const AnyVector pointers = TPtrList<int>{&a, nullptr}.toVector();
  EXPECT_EQ(pointers, AnyVector(Any::pointer(&a), Any::pointer(nullptr)));
  EXPECT_THAT(TRefList<const int>(pointers), ElementsAre(&a, nullptr));
}

}  // namespace
