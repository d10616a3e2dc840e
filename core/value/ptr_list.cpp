/*
 * The untyped half of the pointer list: a vector of raw addresses that TPtrList wraps with casts.
 * Reading and replacing need an existing index, while inserting also accepts the position just
 * past the end.
 */
#include "core/value/ptr_list.h"

#include <algorithm>

#include "core/base/exception.h"

PtrListImp::PtrListImp(const AnyVector& pointers) {
  for (const Any& pointer : pointers) append(pointer.asGeneric());
}

PtrListImp::~PtrListImp() = default;

AnyVector PtrListImp::toVector() const {
  AnyVector result;
  for (void* pointer : _pointers) result.append(Any::pointer(pointer));
  return result;
}

void* PtrListImp::at(int index) const {
  OV_ASSERT(index >= 0 && index < size());
  return _pointers[index];
}

void PtrListImp::set(int index, void* pointer) {
  OV_ASSERT(index >= 0 && index < size());
  _pointers[index] = pointer;
}

void PtrListImp::insert(int index, void* pointer) {
  // Resolved before the check, so -1 is the one negative index that passes.
  if (index == -1) index = size();
  OV_ASSERT(index >= 0 && index <= size());
  _pointers.insert(_pointers.begin() + index, pointer);
}

void* PtrListImp::remove(int index) {
  // A null result is ambiguous when the list holds nulls: it may be the stored pointer or a bad
  // index.
  if (index < 0 || index >= size()) return nullptr;
  void* removed = _pointers[index];
  _pointers.erase(_pointers.begin() + index);
  return removed;
}

int PtrListImp::find(const void* pointer) const {
  const auto place = std::ranges::find(_pointers, pointer);
  return place == _pointers.end() ? -1 : static_cast<int>(place - _pointers.begin());
}

void PtrListImp::extend(const PtrListImp& other) {
  // By index and up to the first size, because `other` may be this list.
  for (int i = 0, count = other.size(); i < count; ++i) append(other._pointers[i]);
}
