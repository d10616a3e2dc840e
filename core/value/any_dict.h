#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/export.h"
#include "core/base/format.h"
#include "core/value/any.h"
#include "core/value/any_vector.h"
#include "core/value/index_iterator.h"

/// A dictionary of values under short keys, kept in key order. It owns the values and copies deeply.
///
/// Reading a missing key gives Any::null() and inserts nothing, so new entries are made with `set`, never with
/// `dict[key] = value`. A reference to a value stays valid until its entry is removed or the dictionary is assigned to.
class OV_API AnyDict {
 public:
  /// A longer key is cut when it is stored but not when it is looked up, so it never finds its entry.
  static constexpr int MAX_KEY_LENGTH = 40;

  /// A key as an argument: any narrow string, not copied. A null pointer is the empty key.
  struct Key {
    Key(const char* key) : text(key ? key : "") {}
    Key(std::string_view key) : text(key) {}
    Key(const std::string& key) : text(key) {}
    Key(int) = delete;

    std::string_view text;
  };

  /// What a walk yields: `for (auto& [key, value] : dict)`.
  struct Item {
    const std::string key;
    Any value;
  };

  /// An entry by index; both members point into the dictionary.
  struct Entry {
    const char* key;
    Any* value;
  };

  using iterator = OvIndexIterator<AnyDict, Item&>;
  using const_iterator = OvIndexIterator<AnyDict, const Item&>;
  using value_type = Item;

  /// The shared empty dictionary. Whatever would fill it raises an assertion.
  static AnyDict& null();

  AnyDict() = default;
  /// AnyDict("width", 720, "height", 576). Of a repeated key the last value stays.
  template <class... More>
  requires(sizeof...(More) % 2 == 0) AnyDict(Key key, Any value, More&&... more) {
    _setPairs(key, std::move(value), std::forward<More>(more)...);
  }
  /// AnyDict{{"width", 720}, {"height", 576}}.
  AnyDict(std::initializer_list<std::pair<Key, Any>> entries);
  AnyDict(const AnyDict& other);
  AnyDict(AnyDict&& other) noexcept;
  /// `other` may be nested in this dictionary.
  AnyDict& operator=(const AnyDict& other);
  AnyDict& operator=(AnyDict&& other);
  virtual ~AnyDict();

  int size() const { return _ends.empty() ? 0 : _ends.back(); }
  bool empty() const { return size() == 0; }
  /// True for `null()` itself and the shared empty records, not for their copies.
  bool isNull() const { return _isShared(); }

  Any& get(Key key) { return _lookUp(key); }
  const Any& get(Key key) const { return _lookUp(key); }
  Any& operator[](Key key) { return _lookUp(key); }
  const Any& operator[](Key key) const { return _lookUp(key); }
  /// True also for an entry that holds an invalid value.
  bool isSet(Key key) const { return !get(key).isNull(); }
  bool contains(Key key) const { return isSet(key); }

  // The value if it is of exactly that kind, else `fallback`. Nothing is converted: getInt32 ignores an Int64.

  int getInt32(Key key, int fallback = 0) const { return get(key).asInt32(fallback); }
  long long getInt64(Key key, long long fallback = 0) const { return get(key).asInt64(fallback); }
  double getDouble(Key key, double fallback = 0.0) const { return get(key).asDouble(fallback); }
  double getFloat(Key key, double fallback = 0.0) const { return getDouble(key, fallback); }
  const char* getString(Key key, const char* fallback = "") const { return get(key).asString(fallback); }
  const char16_t* getWString(Key key, const char16_t* fallback = u"") const { return get(key).asWString(fallback); }
  void* getPtr(Key key, void* fallback = nullptr) const { return get(key).asGeneric(fallback); }
  /// The result may be `fallback` itself, so do not keep it beyond a temporary one.
  const AnyVector& getVector(Key key, const AnyVector& fallback = AnyVector::null()) const;
  const AnyDict& getDict(Key key, const AnyDict& fallback = null()) const;

  // By index in key order, in logarithmic time. Out of range the key is null and the value Any::null().

  Entry getEntry(int index) const;
  Entry at(int index) const { return getEntry(index); }
  const char* getKey(int index) const { return getEntry(index).key; }
  Any& getVal(int index) { return *getEntry(index).value; }
  const Any& getVal(int index) const { return *getEntry(index).value; }
  /// Copies both; out of range both become invalid.
  void getKeyVal(int index, Any& key, Any& value) const;
  /// The index of the first entry whose value equals `value`, or -1.
  int find(const Any& value) const;

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size()}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  /// Returns the stored value.
  Any& set(Key key, Any value);
  /// The container under `key`; an empty one is stored first if there is none.
  AnyDict& ensureDict(Key key);
  AnyVector& ensureVector(Key key);
  /// Sets every entry of `other`, and keeps the rest.
  void update(const AnyDict& other);
  void remove(Key key);
  void clear();
  void swap(AnyDict& other);

  /// The nested value at a dotted path of keys and indices, such as "streams.2.name", or null.
  Any* descendant(const char* format, ...) OV_PRINTF(2, 3);
  const Any* descendant(const char* format, ...) const OV_PRINTF(2, 3);

  bool operator==(const AnyDict& other) const;

 protected:
  /// Lets `_adopt` see every entry, after the entries were replaced at once.
  void _adoptAll();

 private:
  friend class Any;
  friend iterator;
  friend const_iterator;

  /// A copy on the heap, of the same type where that is a record.
  virtual AnyDict* _copy() const;
  /// A new object on the heap that takes the entries, of the same type where that is a record.
  virtual AnyDict* _take();
  /// Called with each value that is stored under `key`, so that a record can make it the record that it is read as.
  virtual void _adopt(std::string_view key, Any& value);
  /// Whether nothing may fill this dictionary.
  virtual bool _isShared() const;

  template <class... More>
  void _setPairs(Key key, Any value, More&&... more) {
    set(key, std::move(value));
    if constexpr (sizeof...(More) > 0) _setPairs(std::forward<More>(more)...);
  }
  using Block = std::vector<std::unique_ptr<Item>>;
  /// Where a key is, or would be inserted.
  struct Place {
    size_t block;
    size_t offset;
    bool found;
  };

  Item& _element(int index) const;
  Place _locate(std::string_view key) const;
  Any& _lookUp(Key key) const;
  /// Counts the entries anew from block `from` on.
  void _recount(size_t from);

  // The entries in key order, in blocks of a bounded size, so that an insert or a removal moves few of them wherever
  // it falls, and an entry is found by its index or key in logarithmic time.
  std::vector<Block> _blocks;
  std::vector<int> _ends;  // The number of entries up to the end of each block.
};
