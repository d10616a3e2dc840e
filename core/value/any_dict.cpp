#include "core/value/any_dict.h"

#include <algorithm>

#include "core/base/exception.h"
#include "core/value/detail/dict_keys.h"

namespace {

AnyDict::Key storedForm(AnyDict::Key key) { return storedDictKey(key.text); }

}  // namespace

AnyDict& AnyDict::null() {
  static AnyDict* const shared = new AnyDict;
  return *shared;
}

AnyDict::AnyDict(std::initializer_list<std::pair<Key, Any>> entries) {
  for (const auto& [key, value] : entries) set(key, value);
}

AnyDict::AnyDict(const AnyDict& other) {
  _items.reserve(other._items.size());
  for (const Item& item : other) _items.push_back(std::make_unique<Item>(item));
}

AnyDict::AnyDict(AnyDict&& other) noexcept {
  // An empty source may be the shared one, which other threads are reading.
  if (!other.empty()) _items.swap(other._items);
}

AnyDict& AnyDict::operator=(const AnyDict& other) { return this == &other ? *this : *this = AnyDict(other); }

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
  for (const std::unique_ptr<Item>& item : _items) _adopt(item->key, item->value);
}

bool AnyDict::_isShared() const { return this == &null(); }

AnyDict::Item& AnyDict::_element(int index) const {
  OV_ASSERT(index >= 0 && index < size());
  return *_items[index];
}

std::pair<int, bool> AnyDict::_locate(std::string_view key) const {
  const auto place = std::ranges::lower_bound(_items, key, dictKeyLess, &Item::key);
  return {place - _items.begin(), place != _items.end() && (*place)->key == key};
}

Any& AnyDict::_lookUp(Key key) const {
  const auto [index, found] = _locate(key.text);
  return found ? _items[index]->value : Any::null();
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
  return {_items[index]->key.c_str(), &_items[index]->value};
}

void AnyDict::getKeyVal(int index, Any& key, Any& value) const {
  // Both are copied first, because either result may be the value that holds this dictionary.
  const Entry entry = getEntry(index);
  Any keyCopy = entry.key ? Any(entry.key) : Any();
  Any valueCopy = *entry.value;
  key = std::move(keyCopy);
  value = std::move(valueCopy);
}

int AnyDict::find(const Any& value) const {
  for (int i = 0; i < size(); ++i) {
    if (_items[i]->value == value) return i;
  }
  return -1;
}

Any& AnyDict::set(Key key, Any value) {
  OV_ASSERT(!isNull());
  key = storedForm(key);
  const auto [index, found] = _locate(key.text);
  if (!found) _items.insert(_items.begin() + index, std::make_unique<Item>(Item{std::string(key.text), {}}));
  Any& stored = _items[index]->value = value._measured();
  _adopt(key.text, stored);
  return stored;
}

AnyDict& AnyDict::ensureDict(Key key) {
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
  if (const auto [index, found] = _locate(key.text); found) _items.erase(_items.begin() + index);
}

void AnyDict::clear() {
  if (!empty()) _items.clear();
}

void AnyDict::swap(AnyDict& other) {
  OV_ASSERT(!isNull() && !other.isNull());
  _items.swap(other._items);
  _adoptAll();
  other._adoptAll();
}

bool AnyDict::operator==(const AnyDict& other) const {
  const auto same = [](const Item& a, const Item& b) { return a.key == b.key && a.value == b.value; };
  return this == &other || std::ranges::equal(*this, other, same);
}
