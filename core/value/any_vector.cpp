/*
 * Keeps a list of values, each in a heap allocation of its own, so that growing or sorting the
 * list moves pointers and leaves references to elements valid. Single values enter through
 * insert(), in which append() ends, or through set(), and both show the stored element to the
 * virtual _adopt(), which does nothing in this class. Whole contents change hands through swap(),
 * on which assignment is built and which calls the hook for both lists. The list from null() is
 * shared and has to stay empty, so operations that would fill it assert first.
 */
#include "core/value/any_vector.h"

#include <algorithm>
#include <cmath>

#include "core/base/exception.h"
#include "core/value/any_dict.h"

namespace {

/// A strict weak order, which Any::operator< alone is not once there is a NaN.
bool sortsBefore(const Any& a, const Any& b, bool descending) {
  // At least one of the two is a NaN here. A number goes before a NaN whatever the direction, and
  // two NaNs count as equal.
  if (a.isFloat() && b.isFloat() && std::isunordered(a.asDouble(), b.asDouble())) return !std::isnan(a.asDouble());
  return descending ? b < a : a < b;
}

}  // namespace

AnyVector& AnyVector::null() {
  // Never deleted, so it can still be read while other static objects are destroyed.
  static AnyVector* const shared = new AnyVector;
  return *shared;
}

// Does not call _adopt(): during construction a virtual call would not reach the override of a
// derived class.
AnyVector::AnyVector(const AnyVector& other) {
  _elements.reserve(other._elements.size());
  for (const Any& element : other) _elements.push_back(std::make_unique<Any>(element));
}

AnyVector::AnyVector(AnyVector&& other) noexcept {
  // An empty source may be the shared one, which other threads are reading.
  if (!other.empty()) _elements.swap(other._elements);
}

// The full copy is made before this list changes, which keeps a nested `other` alive long enough.
AnyVector& AnyVector::operator=(const AnyVector& other) { return this == &other ? *this : *this = AnyVector(other); }

AnyVector& AnyVector::operator=(AnyVector&& other) {
  OV_ASSERT(!isNull());
  // The temporary first takes the elements of `other`, then trades them for the old ones, which
  // die with it at the end of the statement. By then a nested `other` has already given up its
  // contents, and moving a list to itself keeps them.
  AnyVector(std::move(other)).swap(*this);
  return *this;
}

AnyVector::~AnyVector() = default;

AnyVector* AnyVector::_copy() const { return new AnyVector(*this); }

AnyVector* AnyVector::_take() { return new AnyVector(std::move(*this)); }

void AnyVector::_adopt(std::string_view, Any&) {}

void AnyVector::_adoptAll() {
  for (const std::unique_ptr<Any>& element : _elements) _adopt({}, *element);
}

bool AnyVector::_isShared() const { return this == &null(); }

Any& AnyVector::front() {
  OV_ASSERT(!empty());
  return *_elements.front();
}

Any& AnyVector::back() {
  OV_ASSERT(!empty());
  return *_elements.back();
}

const Any& AnyVector::front() const { return const_cast<AnyVector*>(this)->front(); }

const Any& AnyVector::back() const { return const_cast<AnyVector*>(this)->back(); }

void AnyVector::set(int index, Any value) {
  OV_ASSERT(_inRange(index));
  // Assigns into the existing Any, so references to this element stay valid and see the new value.
  _adopt({}, *_elements[index] = value._measured());
}

Any& AnyVector::append(Any value) {
  insert(std::move(value), size());
  // Returns the stored element, after _adopt() has seen it.
  return back();
}

AnyDict& AnyVector::append(const AnyDict& dict) { return append(Any(dict)).asDict(); }

AnyDict& AnyVector::append(AnyDict&& dict) { return append(Any(std::move(dict))).asDict(); }

AnyVector& AnyVector::append(const AnyVector& vector) { return append(Any(vector)).asVector(); }

AnyVector& AnyVector::append(AnyVector&& vector) { return append(Any(std::move(vector))).asVector(); }

AnyVector& AnyVector::operator<<(Any value) {
  append(std::move(value));
  return *this;
}

void AnyVector::extend(const AnyVector& other) {
  // The walk ends where `other` ended at first, even if it is this list.
  for (const Any& element : other) append(element);
}

void AnyVector::insert(Any value, int index) {
  OV_ASSERT(!isNull());
  if (index < 0 || index > size()) return;
  _adopt({}, **_elements.insert(_elements.begin() + index, std::make_unique<Any>(value._measured())));
}

void AnyVector::remove(int index) {
  if (_inRange(index)) _elements.erase(_elements.begin() + index);
}

void AnyVector::removeMany(const AnyVector& indices) {
  // All are read first: a bad one must leave the list as it was, and `indices` may be nested in it.
  std::vector<int> doomed;
  for (const Any& index : indices) doomed.push_back(index.toInt32());
  for (int index : doomed) {
    // Leaves a null pointer in place, so that the remaining indices still mean the original
    // positions. Removing 1, 1 and 2 from a, b, c, d leaves a, d.
    if (_inRange(index)) _elements[index].reset();
  }
  std::erase(_elements, nullptr);
}

Any AnyVector::popBack() {
  if (empty()) return {};
  Any last = std::move(back());
  _elements.pop_back();
  return last;
}

void AnyVector::resize(int count) {
  OV_ASSERT(!isNull() && count >= 0);
  while (size() > count) _elements.pop_back();
  while (size() < count) append(Any());
}

void AnyVector::clear() {
  // The check keeps clear() from touching the shared empty list.
  if (!empty()) _elements.clear();
}

void AnyVector::swap(AnyVector& other) {
  OV_ASSERT(!isNull() && !other.isNull());
  _elements.swap(other._elements);
  // The two lists may have different overrides of _adopt(), so each has to see what it received.
  _adoptAll();
  other._adoptAll();
}

int AnyVector::indexOf(const Any& value, int from) const {
  // The clamp makes anything below -1 start at 0, and keeps the largest int from overflowing when
  // 1 is added. Passing the last index found continues the search after it.
  for (int i = std::clamp(from, -1, size()) + 1; i < size(); ++i) {
    if (at(i) == value) return i;
  }
  return -1;
}

int AnyVector::ffind(double value, double tolerance) const {
  for (int i = 0; i < size(); ++i) {
    // The comparison is strict, so a tolerance of 0 finds nothing, and a NaN never matches.
    if (at(i).isFloat() && std::fabs(value - at(i).asDouble()) < tolerance) return i;
  }
  return -1;
}

int AnyVector::nearest(const Any& value) const {
  if (!value.isNumber()) return -1;
  const auto distance = [&](int index) { return std::fabs(at(index).toDouble() - value.toDouble()); };
  int best = -1;
  for (int i = 0; i < size(); ++i) {
    // A NaN taken as the best would stay it, since no distance compares as less than a NaN.
    if (!at(i).isNumber() || std::isnan(at(i).toDouble())) continue;
    // Strictly less, so the first of equally close numbers wins: for 2 in 1, 3 that is index 0.
    if (best < 0 || distance(i) < distance(best)) best = i;
  }
  return best;
}

void AnyVector::sort(bool descending) {
  std::ranges::stable_sort(_elements, [=](const auto& a, const auto& b) { return sortsBefore(*a, *b, descending); });
}

void AnyVector::sortDicts(std::string_view key) {
  // Stable, so sorting by one key and then by another keeps the order of the first among equals of
  // the second.
  std::ranges::stable_sort(
      _elements, [=](const auto& a, const auto& b) { return sortsBefore(a->asDict()[key], b->asDict()[key], false); });
}

bool AnyVector::operator==(const AnyVector& other) const { return std::ranges::equal(*this, other); }
