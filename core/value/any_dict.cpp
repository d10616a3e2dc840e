/*
 * Keeps entries sorted by key in a list of blocks, with a parallel list of running totals that
 * turns an index into a block and an offset. Lookups, inserts and removals by key go through one
 * binary search, first over the blocks and then inside one. Whatever changes a block must recount
 * the totals from that block on, and no block may stay empty. Values that enter through `set` or
 * `swap` are also shown to `_adopt`, which a derived record can override.
 */
#include "core/value/any_dict.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/base/exception.h"
#include "core/value/detail/dict_keys.h"

namespace {

// A block that grows past this is split in two.
constexpr size_t kLargestBlock = 512;

// Applied before a lookup that may lead to a store, so that an overlong key finds the entry its
// cut form already has.
AnyDict::Key storedForm(AnyDict::Key key) { return storedDictKey(key.text); }

}  // namespace

// Never deleted, so references to it hold even while other statics are destroyed at exit.
AnyDict& AnyDict::null() {
  static AnyDict* const shared = new AnyDict;
  return *shared;
}

AnyDict::AnyDict(std::initializer_list<std::pair<Key, Any>> entries) {
  for (const auto& [key, value] : entries) set(key, value);
}

// The totals can be copied as they are because the copy repeats the block layout exactly. Each
// item is cloned, so no value is shared.
AnyDict::AnyDict(const AnyDict& other) : _ends(other._ends) {
  _blocks.reserve(other._blocks.size());
  for (const Block& block : other._blocks) {
    Block& copy = _blocks.emplace_back();
    copy.reserve(block.size());
    for (const std::unique_ptr<Item>& item : block) copy.push_back(std::make_unique<Item>(*item));
  }
}

AnyDict::AnyDict(AnyDict&& other) noexcept {
  // An empty source may be the shared one, which other threads are reading.
  if (other.empty()) return;
  _blocks.swap(other._blocks);
  _ends.swap(other._ends);
}

AnyDict& AnyDict::operator=(const AnyDict& other) { return this == &other ? *this : *this = AnyDict(other); }

// The temporary takes the entries of `other` before the old ones are let go, so `other` may be
// nested in one of them. The old entries die with the temporary.
AnyDict& AnyDict::operator=(AnyDict&& other) {
  OV_ASSERT(!isNull());
  AnyDict(std::move(other)).swap(*this);
  return *this;
}

AnyDict::~AnyDict() = default;

AnyDict* AnyDict::_copy() const { return new AnyDict(*this); }

AnyDict* AnyDict::_take() { return new AnyDict(std::move(*this)); }

void AnyDict::_adopt(std::string_view, Any&) {}

void AnyDict::_adoptAll() {
  for (Item& item : *this) _adopt(item.key, item.value);
}

bool AnyDict::_isShared() const { return this == &null(); }

AnyDict::Item& AnyDict::_element(int index) const {
  OV_ASSERT(index >= 0 && index < size());
  const size_t block = std::ranges::upper_bound(_ends, index) - _ends.begin();
  // With totals {256, 513}, index 256 is past the first block, as the first total greater than it
  // is 513; the offset is 256 - 256 = 0 in block 1.
  return *_blocks[block][index - (block == 0 ? 0 : _ends[block - 1])];
}

AnyDict::Place AnyDict::_locate(std::string_view key) const {
  if (_blocks.empty()) return {0, 0, false};
  // The first block whose last key is not before `key`; past them all, the end of the last block.
  const auto lastKeyBefore = [key](const Block& block) { return dictKeyLess(block.back()->key, key); };
  // Reading `back()` here relies on no block being empty.
  size_t block = std::ranges::partition_point(_blocks, lastKeyBefore) - _blocks.begin();
  if (block == _blocks.size()) return {block - 1, _blocks.back().size(), false};
  const Block& items = _blocks[block];
  const auto place = std::ranges::lower_bound(items, key, dictKeyLess, &Item::key);
  return {block, size_t(place - items.begin()), place != items.end() && (*place)->key == key};
}

Any& AnyDict::_lookUp(Key key) const {
  const Place place = _locate(key.text);
  return place.found ? _blocks[place.block][place.offset]->value : Any::null();
}

// Totals before `from` must still be right, since the count builds on the one before. The resize
// also drops the total of a removed block.
void AnyDict::_recount(size_t from) {
  _ends.resize(_blocks.size());
  for (size_t block = from; block < _blocks.size(); ++block) {
    _ends[block] = (block == 0 ? 0 : _ends[block - 1]) + int(_blocks[block].size());
  }
}

const AnyVector& AnyDict::getVector(Key key, const AnyVector& fallback) const {
  const Any& value = get(key);
  return value.isVector() ? value.asVector() : fallback;
}

const AnyDict& AnyDict::getDict(Key key, const AnyDict& fallback) const {
  const Any& value = get(key);
  return value.isDict() ? value.asDict() : fallback;
}

AnyDict::Entry AnyDict::getEntry(int index) const {
  if (index < 0 || index >= size()) return {nullptr, &Any::null()};
  Item& item = _element(index);
  return {item.key.c_str(), &item.value};
}

void AnyDict::getKeyVal(int index, Any& key, Any& value) const {
  // Both are copied first, because either result may be the value that holds this dictionary.
  const Entry entry = getEntry(index);
  Any keyCopy = entry.key ? Any(entry.key) : Any();
  Any valueCopy = *entry.value;
  key = std::move(keyCopy);
  value = std::move(valueCopy);
}

// A linear walk in key order. Equality is by kind too, so an Int32 5 does not find an Int64 5.
int AnyDict::find(const Any& value) const {
  int index = 0;
  for (const Item& item : *this) {
    if (item.value == value) return index;
    ++index;
  }
  return -1;
}

Any& AnyDict::set(Key key, Any value) {
  OV_ASSERT(!isNull());
  key = storedForm(key);
  const Place place = _locate(key.text);
  Item* item = place.found ? _blocks[place.block][place.offset].get() : nullptr;
  if (!item) {
    // All that the insert allocates is allocated before an entry moves, so that running out of memory changes nothing.
    auto added = std::make_unique<Item>(Item{std::string(key.text), {}});
    item = added.get();
    _blocks.reserve(_blocks.size() + 1);
    _ends.reserve(_blocks.size() + 1);
    if (_blocks.empty()) {
      Block first;
      first.push_back(std::move(added));
      _blocks.push_back(std::move(first));
    } else {
      Block& block = _blocks[place.block];
      Block later;
      // A full block of 512 grows to 513: 256 entries stay and 512 - 256 + 1 = 257 move to the new
      // block.
      if (block.size() == kLargestBlock) later.reserve(kLargestBlock - kLargestBlock / 2 + 1);
      block.insert(block.begin() + ptrdiff_t(place.offset), std::move(added));
      if (block.size() > kLargestBlock) {
        later.assign(std::make_move_iterator(block.begin() + ptrdiff_t(kLargestBlock / 2)),
                     std::make_move_iterator(block.end()));
        // Drops the emptied pointers that the move left behind.
        block.resize(kLargestBlock / 2);
        _blocks.insert(_blocks.begin() + ptrdiff_t(place.block) + 1, std::move(later));
      }
    }
    _recount(place.block);
  }
  // The item has its own heap allocation, so this pointer still holds after a split has moved its
  // owner to another block.
  Any& stored = item->value = value._measured();
  _adopt(key.text, stored);
  return stored;
}

AnyDict& AnyDict::ensureDict(Key key) {
  // A missing key gives `Any::null()`, which is no dictionary, so `set` stores a new one. A value
  // of another kind is overwritten.
  Any& value = get(storedForm(key));
  return (value.isDict() ? value : set(key, AnyDict())).asDict();
}

AnyVector& AnyDict::ensureVector(Key key) {
  Any& value = get(storedForm(key));
  return (value.isVector() ? value : set(key, AnyVector())).asVector();
}

void AnyDict::update(const AnyDict& other) {
  OV_ASSERT(!isNull());
  // A copy, because `other` may be nested in a value that is about to be overwritten.
  for (auto& [key, value] : AnyDict(other)) set(key, std::move(value));
}

void AnyDict::remove(Key key) {
  const Place place = _locate(key.text);
  if (!place.found) return;
  Block& block = _blocks[place.block];
  block.erase(block.begin() + ptrdiff_t(place.offset));
  // `_locate` reads the last item of each block it probes, so an emptied block has to go.
  if (block.empty()) _blocks.erase(_blocks.begin() + ptrdiff_t(place.block));
  _recount(place.block);
}

void AnyDict::clear() {
  // Leaves without writing, so clearing the shared empty dictionary is harmless and raises no
  // assertion.
  if (empty()) return;
  _blocks.clear();
  _ends.clear();
}

void AnyDict::swap(AnyDict& other) {
  OV_ASSERT(!isNull() && !other.isNull());
  _blocks.swap(other._blocks);
  _ends.swap(other._ends);
  // The blocks changed hands without passing through `set`, so each side has to adopt its new
  // values here.
  _adoptAll();
  other._adoptAll();
}

bool AnyDict::operator==(const AnyDict& other) const {
  // Both sides are in key order, so comparing position by position is enough, however the entries
  // are split into blocks.
  const auto same = [](const Item& a, const Item& b) { return a.key == b.key && a.value == b.value; };
  return this == &other || std::ranges::equal(*this, other, same);
}
