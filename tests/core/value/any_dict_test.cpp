/*
 * Checks a dictionary that keeps string keys in sorted order with a value of any type for each,
 * and then the typed records built on that dictionary and on its sister vector. The dictionary
 * tests compare access by key, by index and by iteration, and measure allocations, time and
 * behaviour without memory. The record tests define small classes of their own and check that
 * plain containers stored in a record's place turn into records, whichever interface stores them.
 * Both halves rely on one shared empty object that stands for whatever is missing: it can be read
 * at will, but writing to it asserts.
 */
#include "core/value/any_dict.h"

#include <gmock/gmock.h>

#include <map>
#include <random>

#include "core/value/record.h"
#include "tests/support/allocations.h"
#include "tests/support/assertions.h"
#include "tests/support/cpu_time.h"
#include "tests/support/values.h"

namespace {

TEST(AnyDict, KeysSortAsSignedBytesWhateverTheOrderOfInsertion) {
  // Each value is the rank its key should get. The first byte of "é" is 0xC3, which is -61 as a
  // signed byte, and so sorts before "B" at 66. The second "ab" replaces the value of the first.
  AnyDict dict("b", 4, "ab", 0, "é", 0, "a", 2, "B", 1, "ab", 3);
  EXPECT_EQ(dict, (AnyDict{{"é", 0}, {"B", 1}, {"a", 2}, {"ab", 3}, {"b", 4}}));
  int index = 0;
  for (auto& [key, value] : dict) {
    EXPECT_EQ(value, index);
    EXPECT_EQ(dict.getKey(index), key);
    // Comparing addresses shows that the index, the key and the iterator all lead to the one
    // stored value and not to copies.
    EXPECT_EQ(&dict.getVal(index), &value);
    EXPECT_EQ(&dict[key], &value);
    EXPECT_EQ(dict.find(value), index++);
  }
  EXPECT_EQ(index, 5);
  EXPECT_NE(AnyDict("a", 1), AnyDict("b", 1));
  EXPECT_NE(AnyDict("a", 1), AnyDict("a", 1, "b", 1));
}

TEST(AnyDict, ALongKeyIsCutWhenStoredButNotWhenLookedUp) {
  const std::string key(45, 'k');
  AnyDict dict(key, 1);
  // Both keys are cut to the same 40 characters when stored, so this replaces the 1 instead of
  // adding an entry. The removal after it looks for all 45 characters and finds nothing.
  dict.set(key + "more", 2);
  dict.remove(key);
  EXPECT_FALSE(dict.isSet(key));
  EXPECT_EQ(dict, AnyDict(key.substr(0, 40), 2));
  EXPECT_EQ(std::string(dict.getKey(0)), key.substr(0, 40));
}

TEST(AnyDict, ReadingWhatIsMissingChangesNothing) {
  // A key may hold an invalid value and still count as set, which isSet tells apart from a missing
  // key.
  AnyDict dict("invalid", Any());
  EXPECT_TRUE(dict.isSet("invalid"));
  EXPECT_FALSE(dict.isSet("missing"));
  EXPECT_ASSERTION(dict["missing"] = 1, "Attempt to assign to Any::null()");
  EXPECT_EQ(dict.size(), 1);
  EXPECT_EQ(dict.find(1), -1);
  // With one entry, -1 and 1 are the nearest indices outside the range on either side.
  for (int index : {-1, 1}) {
    EXPECT_EQ(dict.at(index).key, nullptr);
    EXPECT_TRUE(dict.at(index).value->isNull());
  }
  // The value starts as 1 so that the check can see it being overwritten with the invalid one.
  Any key, value = 1;
  dict.getKeyVal(0, key, value);
  EXPECT_EQ(AnyVector(key, value), AnyVector("invalid", Any()));
  dict.getKeyVal(1, key, value);
  EXPECT_EQ(key, Any());
}

TEST(AnyDict, LookingUpWalkingAndUpdatingANumberAllocateNothing) {
  // The key exceeds the buffer that std::string keeps within itself, so a lookup that built a
  // string from it would have to allocate and be counted.
  const char* const key = "a key too long for a short string";
  AnyDict dict(key, 1, "other", 2);
  // Also makes the shared invalid value, which happens once.
  ASSERT_FALSE(dict.isSet("missing"));
  const AllocationCounter allocations;
  dict.set(key, 3);
  // The parts are 3, 0 for the missing key and 2; the loop adds 3 + 2, which makes 10.
  int sum = dict.getInt32(key) + dict.getInt32("a missing key that is just as long") + dict.getVal(1).asInt32();
  for (const auto& item : dict) sum += item.value.asInt32();
  EXPECT_EQ(allocations.count(), 0);
  EXPECT_EQ(sum, 10);
}

TEST(AnyDict, TypedGettersNeverConvert) {
  const AnyDict dict("long", 5LL, "wide", u"w", "list", AnyVector(1), "dict", AnyDict("k", 1));
  const AnyDict fallback;
  EXPECT_EQ(dict.getInt64("long", -1), 5);
  // The 5 would fit into 32 bits, but the stored type is 64-bit, so the fallback is returned.
  EXPECT_EQ(dict.getInt32("long", -1), -1);
  EXPECT_EQ(dict.getDouble("long", -1), -1);
  EXPECT_STREQ(dict.getString("wide", "none"), "none");
  EXPECT_EQ(dict.getPtr("wide"), nullptr);
  // Equal addresses prove that the getter returns the stored container itself. For a value of
  // another type it returns the caller's fallback, or the shared empty one if none was given.
  EXPECT_EQ(&dict.getVector("list"), &dict["list"].asVector());
  EXPECT_TRUE(dict.getVector("dict").isNull());
  EXPECT_EQ(&dict.getDict("dict", fallback), &dict["dict"].asDict());
  EXPECT_EQ(&dict.getDict("list", fallback), &fallback);
}

TEST(AnyDict, ReferencesSurviveChangesToOtherEntries) {
  AnyDict dict("500", "kept");
  const Any& kept = dict["500"];
  // 500 is no multiple of 3, so the loop never sets that key itself, while its inserts fall both
  // before and after it.
  for (int i = 0; i < 1000; i += 3) dict.set(std::to_string(i), i);
  dict.remove("0");
  EXPECT_EQ(&dict["500"], &kept);
}

// An insert that runs out of memory leaves the dictionary as it was, wherever it falls: into an empty one, or into a
// full run of entries that it then shares out.
TEST(AnyDict, AnInsertWithoutMemoryLeavesTheEntriesAsTheyWere) {
  if (!AllocationLimit::works()) GTEST_SKIP();
  // The larger counts are 512 and its multiples, with 511 just below, so that inserts meet both a
  // full run of entries and one with room.
  for (const int count : {0, 1, 511, 512, 1024, 1536}) {
    AnyDict dict;
    for (int i = 0; i < count; ++i) dict.set(ovFormat("k%06d", 2 * i), i);
    const AnyDict before = dict;
    // The stored numbers are even, so an odd one is always new. With 512 entries the keys go up to
    // 1022 and this one is 513.
    const std::string key = ovFormat("k%06d", count | 1);  // Odd, in the middle.
    int allocations = 0;
    // Each round allows one allocation more than the last, so that every allocation of the insert
    // gets to fail once before it succeeds. The limit ends with the try block, which leaves the
    // checks in the handler free to allocate.
    for (;; ++allocations) {
      try {
        const AllocationLimit limit(allocations);
        dict.set(key, -1);
        break;
      } catch (const std::bad_alloc&) {
        ASSERT_EQ(dict, before) << count << " entries, " << allocations << " allocations";
        ASSERT_EQ(dict.size(), count);
        for (int i = 0; i < count; i += 97) ASSERT_EQ(dict.getVal(i), i) << count << ", " << allocations;
      }
    }
    ASSERT_EQ(dict.size(), count + 1);
    EXPECT_EQ(dict[key], -1);
    dict.remove(key);
    EXPECT_EQ(dict, before) << count;
  }
}

// Each insert moved every entry after its place, so that keys set against the dictionary's order took the square.
TEST(AnyDict, InsertsInAnyOrderTakeTimeInProportionToTheirNumber) {
  const auto insertTime = [](int count) {
    return fastestOf(3, [count] {
      AnyDict dict;
      // Descending keys put every insert at the front, the worst case for entries kept in one
      // array.
      for (int i = count - 1; i >= 0; --i) dict.set(ovFormat("k%06d", i), i);
      ASSERT_EQ(dict.size(), count);
      EXPECT_STREQ(dict.getKey(0), "k000000");
      EXPECT_EQ(dict.getVal(count - 1), count - 1);
    });
  };
  // The limit of 30 lies between the factor of 10 for linear time and that of 100 for the square,
  // which leaves room for noise in the measurement.
  constexpr int kKeys = 100000;
  const std::chrono::nanoseconds tenthTime = insertTime(kKeys / 10);
  // Ten times the inserts into ten times the entries; in the square, a hundred times as long.
  EXPECT_LT(insertTime(kKeys), 30 * tenthTime);
}

// Many entries set, replaced and removed in a scattered order read back by key, by index and in order as the same
// entries in a sorted map do.
TEST(AnyDict, ManyScatteredChangesKeepTheOrderAndTheIndices) {
  // std::string compares its characters as unsigned, so the model needs this order to put keys
  // starting with 0xC3 first, as the dictionary does.
  const auto byteOrder = [](const std::string& a, const std::string& b) {
    return std::ranges::lexicographical_compare(a, b, std::less<signed char>());
  };
  std::map<std::string, int, decltype(byteOrder)> model(byteOrder);
  AnyDict dict;
  std::mt19937 random(7);
  for (int step = 0; step < 20000; ++step) {
    // Three first letters and 5000 numbers give 15000 possible keys for 20000 steps, so keys are
    // often replaced and removals hit entries that exist as well as ones that do not.
    const std::string key = ovFormat("%c%d", "a\xC3z"[random() % 3], int(random() % 5000));
    if (random() % 4 == 0) {
      model.erase(key);
      dict.remove(key);
    } else {
      model[key] = step;
      dict.set(key, step);
    }
  }
  ASSERT_EQ(dict.size(), int(model.size()));
  int index = 0;
  for (const auto& [key, value] : model) {
    ASSERT_STREQ(dict.getKey(index), key.c_str()) << index;
    EXPECT_EQ(dict.getVal(index), value) << index;
    EXPECT_EQ(dict[key], value) << key;
    ++index;
  }
  index = 0;
  for (const auto& [key, value] : dict) EXPECT_EQ(key, dict.getKey(index++));
  // Each value is the step that set it, hence unique, and searching for the first one can only
  // give index 0.
  EXPECT_EQ(dict.find(model.begin()->second), 0);
  EXPECT_EQ(AnyDict(dict), dict);
  for (const auto& [key, value] : model) dict.remove(key);
  EXPECT_TRUE(dict.empty());
  EXPECT_EQ(dict.getKey(0), nullptr);
}

TEST(AnyDict, TakesItselfAndItsOwnValues) {
  AnyDict dict("a", AnyDict("a", AnyDict("a", "text", "z", 1)), "b", 2);
  // The new value lies inside the one it replaces, so it must be secured before the old one is
  // destroyed. The update below has the same difficulty: setting "a" to "text" removes the
  // dictionary being read, yet its "z" must still arrive.
  dict.set("a", dict["a"].asDict()["a"]);
  dict.update(dict["a"].asDict());
  EXPECT_EQ(dict, AnyDict("a", "text", "b", 2, "z", 1));
  dict.set("b", dict);
  dict = dict["b"].asDict();
  EXPECT_EQ(dict, AnyDict("a", "text", "b", 2, "z", 1));
}

TEST(AnyDict, EnsureKeepsAContainerAndReplacesAnythingElse) {
  AnyDict dict("list", 5);
  // The first round replaces the 5 and creates the missing dictionary; the second must find both
  // containers and add to them.
  for (int i : {1, 2}) {
    dict.ensureVector("list").append(i);
    dict.ensureDict("dict").set(std::to_string(i), i);
  }
  EXPECT_EQ(dict, AnyDict("list", AnyVector(1, 2), "dict", AnyDict("1", 1, "2", 2)));
}

TEST(AnyDict, TheSharedEmptyDictionaryStaysEmpty) {
  AnyDict& shared = AnyDict::null();
  AnyDict other("k", 1);
  EXPECT_ASSERTION(shared = other);
  EXPECT_ASSERTION(shared.set("k", 1));
  EXPECT_ASSERTION(shared.update(other));
  EXPECT_ASSERTION(shared.swap(other));
  EXPECT_ASSERTION(other.swap(shared));
  // Clearing and removing would change nothing in an empty dictionary, so they are allowed, while
  // anything that could fill it asserts.
  shared.clear();
  shared.remove("k");
  EXPECT_TRUE(shared.empty());
  EXPECT_EQ(other.size(), 1);
  EXPECT_FALSE(AnyDict(shared).isNull());
}

TEST(AnyDict, DescendantFollowsKeysAndIndices) {
  AnyDict dict("a", AnyVector("first", AnyVector(7, 8), AnyDict("b", 9, "none", Any())), "", AnyDict("x", 1));
  // A word that is no number counts as index 0 in a vector, and a dot at the end is ignored.
  // 4294967296 is 2 to the power of 32 and would become 0 if it were cut to 32 bits. An invalid
  // value that exists is found, unlike a missing one.
  const struct {
    std::string path;
    Any expected;
  } cases[] = {{"a.2.b", 9},
               {"a.1.1", 8},
               {"a.2.b.", 9},
               {"a.word", "first"},
               {".x", 1},
               {"a.2.none", Any()},
               {"", "missing"},
               {"b", "missing"},
               {"a.3", "missing"},
               {"a.-1", "missing"},
               {"a.0.0", "missing"},
               {"a.4294967296", "missing"},
               {std::string(5000, 'a'), "missing"}};
  for (const auto& [path, expected] : cases) {
    const Any* found = std::as_const(dict).descendant("%s", path.c_str());
    EXPECT_EQ(found ? *found : "missing", expected) << path;
  }
  *dict["a"].asVector().descendant("%d.%s", 2, "b") = 10;
  EXPECT_EQ(*dict.descendant("a.2.b"), 10);
}

class Size : public OvRecord<Size, AnyDict> {
 public:
  Size() = default;
  int width() const { return getInt32("width", -1); }
  void setWidth(int width) { set("width", width); }

 protected:
  // The base class needs access to the protected constructor below, which takes over existing
  // entries.
  friend OvRecord;

  Size(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}
};

class Marks : public OvRecord<Marks, AnyVector> {
 public:
  Marks() = default;

 protected:
  Marks(RecordContents contents, AnyVector marks) : OvRecord(contents, std::move(marks)) {}
};

// A list whose elements are Sizes, and a record whose "size" is one.
using Sizes = RecordList<Size>;

class Frame : public OvRecord<Frame, AnyDict> {
 public:
  Frame() = default;
  explicit Frame(const AnyDict& dict) : OvRecord(dict) {}

 protected:
  friend OvRecord;

  Frame(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}
  // Turns a plain dictionary stored under "size" into a Size in place and leaves other keys alone.
  static void _adoptPlace(std::string_view key, Any& value) {
    if (key == "size") placeRecord<Size>(value);
  }
};

// The dynamic type is what counts: a plain dictionary with the same entries is not a record.
template <class Record>
bool holdsRecord(const Any& value) {
  return value.isDict() && dynamic_cast<const Record*>(&value.asDict());
}

TEST(Record, CopiesAndMovesOfARecordIntoAValueAreRecords) {
  Size size;
  size.setWidth(720);
  AnyVector stored;
  stored.append(size);
  stored.append(Size(size));
  // Inserting at 0 moves the two Sizes to places 1 and 2, where the loop below looks for them.
  stored.insert(Marks(), 0);
  stored.set(1, size);
  Any value = Size();
  for (const Any* each : {&stored[1], &stored[2], &value}) {
    EXPECT_NE(dynamic_cast<const Size*>(&each->asDict()), nullptr);
  }
  EXPECT_NE(dynamic_cast<const Marks*>(&stored[0].asVector()), nullptr);

  // Read in place, edits reach the stored value, and copies of the value are records too.
  asRecord<Size>(stored[1]).setWidth(576);
  const AnyVector copy = stored;
  // Counting starts after the copy, so that only the const reads are measured.
  AllocationCounter allocations;
  static_assert(std::is_same_v<decltype(asRecord<Size>(copy[1])), const Size&>);
  EXPECT_EQ(&asRecord<Size>(copy[1]), &copy[1].asDict());
  EXPECT_EQ(asRecord<Size>(copy[1]).width(), 576);
  EXPECT_EQ(allocations.count(), 0);
}

TEST(Record, TakesWhatIsStoredInItsPlacesAsRecords) {
  // Every way of filling a list of records or a record's place, through the plain interface too.
  Sizes sizes;
  AnyVector& plain = sizes;
  // The list becomes 1, then 2 1, then 2 1 3; set turns the 3 into 4 and extend adds 5, which
  // gives the widths 2, 1, 4 and 5 expected below.
  plain.append(AnyDict("width", 1));
  plain.insert(AnyDict("width", 2), 0);
  plain << AnyDict("width", 3);
  plain.set(2, AnyDict("width", 4));
  plain.extend(AnyVector(AnyDict("width", 5)));
  AnyVector others(AnyDict("width", 6));
  Sizes swapped;
  swapped.swap(others);
  Frame frame;
  AnyDict& dict = frame;
  dict.set("size", AnyDict("width", 7));
  Frame assigned;
  static_cast<AnyDict&>(assigned) = AnyDict("size", AnyDict("width", 8));
  const Frame copied(AnyDict("size", AnyDict("width", 9)));

  const struct {
    const Any* place;
    int width;
  } cases[] = {{&sizes[0], 2},   {&sizes[1], 1},      {&sizes[2], 4},         {&sizes[3], 5},
               {&swapped[0], 6}, {&frame["size"], 7}, {&assigned["size"], 8}, {&copied["size"], 9}};
  for (const auto& [place, width] : cases) {
    ASSERT_TRUE(holdsRecord<Size>(*place)) << width;
    EXPECT_EQ(asRecord<Size>(*place).width(), width);
  }
  EXPECT_FALSE(holdsRecord<Size>(others[0]) || holdsRecord<Size>(dict["other"]));
}

TEST(Record, ReadingAPlainContainerAsARecordWritesNothing) {
  // Only a plain Any can leave a plain container in a record's place: a const read refuses it, and changes nothing.
  Sizes sizes;
  sizes.append(1);
  // The element is assigned through a plain Any reference, which knows nothing of the list around
  // it and so leaves the dictionary as it is.
  static_cast<AnyVector&>(sizes)[0] = AnyDict("width", 10);
  const AnyDict* held = &sizes[0].asDict();
  EXPECT_ASSERTION(asRecord<Size>(std::as_const(sizes)[0]));
  EXPECT_EQ(&sizes[0].asDict(), held);
  EXPECT_FALSE(holdsRecord<Size>(sizes[0]));

  // A write makes it the record, with its entries where they were.
  const Any* entry = &held->get("width");
  EXPECT_EQ(asRecord<Size>(sizes[0]).width(), 10);
  EXPECT_TRUE(holdsRecord<Size>(sizes[0]));
  // The same address as before shows that the entries were moved into the record and not copied.
  EXPECT_EQ(&sizes[0].asDict()["width"], entry);
}

TEST(Record, OfAValueOfAnotherKindIsTheSharedEmptyOne) {
  AnyVector stored(AnyDict("width", 1), "neither");
  // A string, an element past the end and a number: none is a container, so all three give the
  // shared empty record, whose width is the default -1.
  for (const Any* value : {&stored[1], &stored[9], &stored[0].asDict()["width"]}) {
    const Size& empty = asRecord<Size>(*value);
    EXPECT_TRUE(empty.isNull() && empty.empty());
    EXPECT_EQ(empty.width(), -1);
    EXPECT_TRUE(asRecord<Marks>(*value).isNull());
  }
  EXPECT_ASSERTION(asRecord<Size>(stored[9]).setWidth(1));
  EXPECT_ASSERTION(asRecord<Marks>(stored[0]).append(1));
  // Its copies can be filled.
  Any copy = asRecord<Size>(stored[1]);
  // The copy is an object of its own, so writing to it neither asserts nor touches the string it
  // was read from.
  asRecord<Size>(copy).setWidth(2);
  EXPECT_EQ(copy, AnyDict("width", 2));
  EXPECT_EQ(stored[1], "neither");
}

}  // namespace
