#pragma once

#include <concepts>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/export.h"
#include "core/base/format.h"
#include "core/value/any.h"
#include "core/value/index_iterator.h"

/// A list of values that owns them and copies deeply.
///
/// Reading out of range gives Any::null(). A reference to an element stays valid until that element is removed or
/// the list is assigned to.
class OV_API AnyVector {
 public:
  using iterator = OvIndexIterator<AnyVector, Any&>;
  using const_iterator = OvIndexIterator<AnyVector, const Any&>;
  using value_type = Any;

  /// The shared empty list. Whatever would fill it raises an assertion.
  static AnyVector& null();

  AnyVector() = default;
  /// The list of the arguments: AnyVector(1, "two", 3.0). A single AnyVector is copied, not nested.
  explicit AnyVector(const Any& element) { append(element); }
  template <std::convertible_to<Any>... More>
  AnyVector(Any first, Any second, More&&... more) {
    append(std::move(first));
    append(std::move(second));
    (append(std::forward<More>(more)), ...);
  }
  AnyVector(const AnyVector& other);
  AnyVector(AnyVector&& other) noexcept;
  /// `other` may be nested in this list.
  AnyVector& operator=(const AnyVector& other);
  AnyVector& operator=(AnyVector&& other);
  virtual ~AnyVector();

  int size() const { return static_cast<int>(_elements.size()); }
  bool empty() const { return _elements.empty(); }
  /// Non-zero when there is an element.
  int isValid() const { return !empty(); }
  /// True for `null()` itself and the shared empty records, not for their copies.
  bool isNull() const { return _isShared(); }

  Any& at(int index) { return _element(index); }
  const Any& at(int index) const { return _element(index); }
  Any& operator[](int index) { return _element(index); }
  const Any& operator[](int index) const { return _element(index); }
  /// An empty list raises an assertion.
  Any& front();
  const Any& front() const;
  Any& back();
  const Any& back() const;

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size()}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  /// An index out of range raises an assertion.
  void set(int index, Any value);
  /// Returns the new element; for a container, the one now inside the list.
  Any& append(Any value);
  AnyDict& append(const AnyDict& dict);
  AnyDict& append(AnyDict&& dict);
  AnyVector& append(const AnyVector& vector);
  AnyVector& append(AnyVector&& vector);
  AnyVector& operator<<(Any value);
  void extend(const AnyVector& other);
  /// Inserts before `index`, which comes second; outside 0..size() nothing happens.
  void insert(Any value, int index);
  /// An index out of range is ignored.
  void remove(int index);
  /// Removes the elements at all `indices` at once, ignoring repeats and those out of range.
  void removeMany(const AnyVector& indices);
  /// Removes and returns the last element; an invalid value when there is none.
  Any popBack();
  /// New elements are invalid.
  void resize(int count);
  void clear();
  void swap(AnyVector& other);

  /// The first element after position `from` that equals `value`, or -1.
  int indexOf(const Any& value, int from = -1) const;
  int find(const Any& value, int from = -1) const { return indexOf(value, from); }
  bool contains(const Any& value) const { return indexOf(value) >= 0; }
  /// The first Float that is closer to `value` than `tolerance`, or -1. Integers do not count.
  int ffind(double value, double tolerance) const;
  /// The first of the numbers closest to the number `value`, or -1.
  int nearest(const Any& value) const;

  /// By Any::operator<, with a NaN after the other Floats in either direction.
  void sort(bool descending = false);
  /// Sorts dictionaries, ascending, by their value under `key`; whatever has none comes first.
  void sortDicts(std::string_view key);

  /// The text elements with `separator` between them; wide if any of them is, invalid if they hold no character.
  Any join(const Any& separator) const;
  /// Cuts `text` at each occurrence of the first character of `separator`. Empty fields are kept, so there is always
  /// an element, and each is of the kind of `text`. Anything but text raises an assertion.
  static AnyVector split(const Any& text, const Any& separator);

  /// The nested value at a dotted path of indices and keys, such as "2.muxer.name", or null.
  Any* descendant(const char* format, ...) OV_PRINTF(2, 3);
  const Any* descendant(const char* format, ...) const OV_PRINTF(2, 3);

  bool operator==(const AnyVector& other) const;

 protected:
  /// Lets `_adopt` see every element, after the elements were replaced at once.
  void _adoptAll();

 private:
  friend class Any;
  friend iterator;
  friend const_iterator;

  /// A copy on the heap, of the same type where that is a record.
  virtual AnyVector* _copy() const;
  /// A new object on the heap that takes the elements, of the same type where that is a record.
  virtual AnyVector* _take();
  /// Called with each element that is stored, with an empty key, so that a list of records can make it the record
  /// that it is read as.
  virtual void _adopt(std::string_view key, Any& element);
  /// Whether nothing may fill this list.
  virtual bool _isShared() const;

  bool _inRange(int index) const { return index >= 0 && index < size(); }
  Any& _element(int index) const { return _inRange(index) ? *_elements[index] : Any::null(); }

  std::vector<std::unique_ptr<Any>> _elements;
};
