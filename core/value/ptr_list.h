#pragma once

#include <initializer_list>
#include <type_traits>
#include <vector>

#include "core/base/export.h"
#include "core/value/any_vector.h"
#include "core/value/index_iterator.h"

/// The untyped list behind TPtrList.
class OV_API PtrListImp {
 public:
  virtual ~PtrListImp();

  int size() const { return static_cast<int>(_pointers.size()); }
  bool empty() const { return _pointers.empty(); }
  void clear() { _pointers.clear(); }
  /// The pointers as Generic values that own nothing.
  AnyVector toVector() const;

 protected:
  PtrListImp() = default;
  explicit PtrListImp(const AnyVector& pointers);
  PtrListImp(const PtrListImp&) = default;
  PtrListImp(PtrListImp&&) = default;
  PtrListImp& operator=(const PtrListImp&) = default;
  PtrListImp& operator=(PtrListImp&&) = default;

  void* at(int index) const;
  void set(int index, void* pointer);
  void append(void* pointer) { _pointers.push_back(pointer); }
  void insert(int index, void* pointer);
  void* remove(int index);
  int find(const void* pointer) const;
  void extend(const PtrListImp& other);

 private:
  std::vector<void*> _pointers;
};

/// An ordered list of pointers that never owns or deletes what they point to. Repeats and nulls are allowed.
/// An index out of range raises an assertion, except in `remove`.
template <class T>
class OV_API TPtrList : protected PtrListImp {
 public:
  using iterator = OvIndexIterator<TPtrList, T*>;
  using const_iterator = iterator;
  using value_type = T*;

  TPtrList() = default;
  TPtrList(std::initializer_list<T*> pointers) {
    for (T* pointer : pointers) append(pointer);
  }
  /// The inverse of `toVector`.
  explicit TPtrList(const AnyVector& pointers) : PtrListImp(pointers) {}

  using PtrListImp::clear;
  using PtrListImp::empty;
  using PtrListImp::size;
  using PtrListImp::toVector;

  T* at(int index) const { return static_cast<T*>(PtrListImp::at(index)); }
  T* operator[](int index) const { return at(index); }
  T* front() const { return at(0); }
  T* back() const { return at(size() - 1); }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

  /// Returns the pointer that was there.
  T* set(int index, T* pointer) {
    T* previous = at(index);
    PtrListImp::set(index, _untyped(pointer));
    return previous;
  }
  void append(T* pointer) { PtrListImp::append(_untyped(pointer)); }
  /// Inserts before `index`; -1 appends.
  void insert(int index, T* pointer) { PtrListImp::insert(index, _untyped(pointer)); }
  /// Returns the pointer taken out; null for an index out of range.
  T* remove(int index) { return static_cast<T*>(PtrListImp::remove(index)); }
  void extend(const TPtrList& other) { PtrListImp::extend(other); }

  /// The first index of `pointer`, or -1.
  int find(const T* pointer) const { return PtrListImp::find(pointer); }
  int indexOf(const T* pointer) const { return find(pointer); }
  bool contains(const T* pointer) const { return find(pointer) >= 0; }

 private:
  friend iterator;

  static void* _untyped(T* pointer) { return const_cast<std::remove_const_t<T>*>(pointer); }
  T* _element(int index) const { return at(index); }
};

/// A list of objects that live inside another container, valid while that container is not changed.
template <class T>
class OV_API TRefList : public TPtrList<T> {
 public:
  using TPtrList<T>::TPtrList;
};
