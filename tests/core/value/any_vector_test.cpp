/*
 * Checks AnyVector: editing, stable element addresses, arguments that alias the list, removal by a
 * list of indices, searching, sorting and the shared empty list. Most tests build a list, change
 * it and compare it whole, which relies on equality by kind as well as value. The sort tests
 * compare printed text, since NaN equals nothing, not even itself.
 */
#include "core/value/any_vector.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "tests/support/assertions.h"
#include "tests/support/values.h"

namespace {

TEST(AnyVector, EditsInRangeAndIgnoresTheRest) {
  AnyVector list(1, "two");
  // append returns a reference to the stored element, so the chained calls fill the dictionary and
  // the list in place.
  list.append(AnyDict()).set("k", 3);
  list.append(AnyVector()) << 4 << 5;
  // insert takes the value first and the index second, while set takes the index first. An index
  // equal to the size appends.
  list.insert(0, 0);
  list.insert("end", 5);
  list.set(1, 1.5);
  list.remove(2);
  // The list holds five elements here, so 5 would still be a valid place to insert and 6 is the
  // first that is not.
  for (int index : {-1, 6}) {
    list.insert("lost", index);
    list.remove(index);
    EXPECT_TRUE(list[index].isNull());
    EXPECT_ASSERTION(list.set(index, 1));
  }
  EXPECT_EQ(list, AnyVector(0, 1.5, AnyDict("k", 3), AnyVector(4, 5), "end"));
  EXPECT_EQ(list.popBack(), "end");
  list.resize(1);
  list.resize(2);
  EXPECT_EQ(list, AnyVector(0, Any()));

  list.clear();
  EXPECT_EQ(list.popBack(), Any());
  EXPECT_ASSERTION(list.front());
  EXPECT_ASSERTION(std::as_const(list).back());
}

TEST(AnyVector, ReferencesSurviveChangesToOtherElements) {
  AnyVector list(0, "kept", 2);
  Any& kept = list[1];
  // The insertions alternate between the end and the front, which moves "kept" from index 1 to 501
  // and makes the list grow repeatedly. An element must not change its address through this, nor
  // through the removals around it.
  for (int i = 0; i < 1000; ++i) list.insert(i, i % 2 ? 0 : list.size());
  list.removeMany(AnyVector(0, 7, 900));
  EXPECT_EQ(&list[list.indexOf("kept")], &kept);
}

TEST(AnyVector, TakesItselfAndItsOwnElements) {
  AnyVector list(AnyVector(1, 2), 3);
  list = list[0].asVector();
  list.extend(list);
  list.append(list);
  list.insert(list[1], 0);
  EXPECT_EQ(list, AnyVector(2, 1, 2, 1, 2, AnyVector(1, 2, 1, 2)));
  list = std::move(list.back().asVector());
  // The list [1, 2, 1, 2] is its own list of indices: positions 1 and 2 go, and the repeats count
  // once.
  list.removeMany(list);
  EXPECT_EQ(list, AnyVector(1, 2));
}

TEST(AnyVector, RemoveManyIsAllOrNothing) {
  AnyVector list("a", "b", "c", "d", "e");
  // The valid index 0 comes before the bad "1", so removing while checking would already have lost
  // "a".
  EXPECT_ASSERTION(list.removeMany(AnyVector(0, "1")));
  // The indices refer to the list before the call: "b" and "d" go, the second 1 does not take
  // another element, and -1 and 5 are ignored.
  list.removeMany(AnyVector(1, 3LL, 1, -1, 5));
  EXPECT_EQ(list, AnyVector("a", "c", "e"));
}

TEST(AnyVector, Searching) {
  const AnyVector list("x", 1, 3, 2, 2.0, 1, 3LL);
  EXPECT_EQ(list.indexOf(1), 1);
  // The search begins after the given index, not at it. With INT_MAX that next index would
  // overflow an int.
  EXPECT_EQ(list.indexOf(1, 1), 5);
  EXPECT_EQ(list.indexOf("x", 0), -1);
  EXPECT_EQ(list.indexOf(1, INT_MAX), -1);
  EXPECT_FALSE(list.contains(1LL));
  EXPECT_EQ(list.ffind(2.005, 0.01), 4);
  EXPECT_EQ(list.ffind(3.0, 0.01), -1);
  // 2 and 2.0 are equally near to 2.4, and the earlier one wins. nearest compares numbers of any
  // kind, whereas ffind looks at doubles alone.
  EXPECT_EQ(list.nearest(2.4), 3);
  EXPECT_EQ(list.nearest(100LL), 2);
  EXPECT_EQ(list.nearest("2"), -1);
  EXPECT_EQ(AnyVector("x").nearest(0), -1);
  EXPECT_EQ(AnyVector(std::nan(""), 5).nearest(0), 1);
}

TEST(AnyVector, SortsMixedKindsAndNaNInBothDirections) {
  AnyVector list("b", 2.0, std::nan(""), 5LL, 7, Any(), 1.0, "a", 6);
  list.sort();
  EXPECT_EQ(testing::PrintToString(list), R"([Invalid, 6, 7, 1.0, 2.0, nan, "a", "b", 5LL])");
  // Reversing is no plain mirror image: NaN stays behind the other doubles in both directions.
  list.sort(true);
  EXPECT_EQ(testing::PrintToString(list), R"([5LL, "b", "a", 2.0, 1.0, nan, 7, 6, Invalid])");
}

TEST(AnyVector, SortDictsPutsWhateverLacksTheKeyFirst) {
  // The two elements without "k" rank equal and keep their order.
  AnyVector list(AnyDict("k", 2), AnyDict("other", 9), AnyDict("k", 1), "no dictionary");
  list.sortDicts("k");
  EXPECT_EQ(list, AnyVector(AnyDict("other", 9), "no dictionary", AnyDict("k", 1), AnyDict("k", 2)));
}

TEST(AnyVector, TheSharedEmptyListStaysEmpty) {
  AnyVector& shared = AnyVector::null();
  AnyVector other(1);
  EXPECT_ASSERTION(shared = other);
  EXPECT_ASSERTION(shared.append(1));
  EXPECT_ASSERTION(shared.append(AnyDict()));
  EXPECT_ASSERTION(shared.extend(other));
  EXPECT_ASSERTION(shared.insert(1, 0));
  EXPECT_ASSERTION(shared.resize(1));
  EXPECT_ASSERTION(shared.swap(other));
  EXPECT_ASSERTION(other.swap(shared));
  // clear and remove are allowed on the shared list because they cannot put anything into it.
  shared.clear();
  shared.remove(0);
  EXPECT_TRUE(shared.empty());
  EXPECT_EQ(other, AnyVector(1));
  EXPECT_EQ(AnyVector(shared) << 1, other);
}

}  // namespace
