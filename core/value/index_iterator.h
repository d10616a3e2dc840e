/*
 * A random-access iterator made of a container pointer and an index. Moving it changes the index
 * alone and checks nothing; the container is first asked for an element on dereference. The
 * container itself must outlive the iterator.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>
#include <type_traits>

/// The iterator of the library's containers. It holds a position rather than an address, so changing the container
/// during a walk never leaves it dangling. `Container::_element(int)` gives a `Reference`.
template <class Container, class Reference>
class OvIndexIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = std::remove_cvref_t<Reference>;
  using difference_type = std::ptrdiff_t;
  using reference = Reference;

  // Without a container, it may be assigned to or compared but not dereferenced.
  OvIndexIterator() = default;
  OvIndexIterator(const Container* container, difference_type index) : _container(container), _index(index) {}

  Reference operator*() const { return _container->_element(static_cast<int>(_index)); }
  Reference operator[](difference_type steps) const { return *(*this + steps); }
  // Needs a real reference: where elements come by value, as in TPtrList, this would take the
  // address of a temporary.
  auto* operator->() const requires std::is_reference_v<Reference> { return &**this; }

  OvIndexIterator operator+(difference_type steps) const { return {_container, _index + steps}; }
  OvIndexIterator operator-(difference_type steps) const { return {_container, _index - steps}; }
  friend OvIndexIterator operator+(difference_type steps, OvIndexIterator from) { return from + steps; }
  difference_type operator-(const OvIndexIterator& other) const { return _index - other._index; }
  OvIndexIterator& operator+=(difference_type steps) { return *this = *this + steps; }
  OvIndexIterator& operator-=(difference_type steps) { return *this = *this - steps; }
  OvIndexIterator& operator++() { return *this += 1; }
  OvIndexIterator& operator--() { return *this -= 1; }
  // Steps first, then returns a copy one step back: from 3 it moves to 4 and returns 3.
  OvIndexIterator operator++(int) { return ++*this - 1; }
  OvIndexIterator operator--(int) { return --*this + 1; }
  auto operator<=>(const OvIndexIterator&) const = default;

 private:
  const Container* _container = nullptr;
  difference_type _index = 0;
};
