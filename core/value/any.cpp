/*
 * Holds one value of a kind chosen at run time: `_type` says how to read `_payload`, which stores
 * numbers in place and points to text, bytes and objects on the heap. `_visitObject` turns the tag
 * back into the object's class, and copying, assigning, destroying and comparing all go through
 * it. New contents are built in a temporary and swapped in, so a value is not left half changed
 * when a copy throws. A new kind of object has to be added to `_visitObject`, or it would be
 * neither copied nor freed.
 */
#include "core/value/any.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/base/detail/arithmetic.h"
#include "core/base/exception.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"
#include "core/value/bitrate.h"
#include "core/value/framerate.h"
#include "core/value/geometry.h"
#include "core/value/media_time.h"

namespace {

int checkedLength(size_t length) {
  // `_size` is an int, so a longer text is refused here instead of getting a wrapped length.
  OV_ASSERT(length <= std::numeric_limits<int>::max(), "Any: text too long");
  return static_cast<int>(length);
}

template <class Char>
int measuredLength(const Char* text) {
  return checkedLength(std::char_traits<Char>::length(text));
}

/// `text` followed by NULs: up to `length` units, and one more as the terminator.
template <class Char>
Char* newText(std::basic_string_view<Char> text, size_t length) {
  Char* buffer = new Char[length + 1]();
  text.copy(buffer, length);
  return buffer;
}

template <class Char>
bool textLess(const Char* a, const Char* b) {
  // Compares the text up to the first NUL and not the addresses.
  return std::basic_string_view(a) < std::basic_string_view(b);
}

/// The object at `pointer`, or else a default one that the caller may change without harm.
template <class Object>
Object& objectOrDefault(void* pointer) {
  if (pointer) return *static_cast<Object*>(pointer);
  // One object per thread and class, reset by each call that finds no value. A reference kept from
  // an earlier miss therefore loses what was written to it at the next one.
  thread_local Object scratch;
  return scratch = Object();
}

}  // namespace

/// Calls `visit` with a pointer to the owned object, if the value is of a kind that has one.
template <class Visitor>
bool Any::_visitObject(Visitor visit) const {
  // `visit` is compiled for every class below, so it must accept a pointer to each of them.
  const auto as = [&]<class Object>(std::type_identity<Object>) {
    visit(static_cast<Object*>(_payload.pointer));
    return true;
  };
  switch (_type) {
    case Type::Dict:
      return as(std::type_identity<AnyDict>());
    case Type::Vector:
      return as(std::type_identity<AnyVector>());
    case Type::Framerate:
      return as(std::type_identity<OvFramerate>());
    case Type::Point:
      return as(std::type_identity<OvPoint>());
    case Type::Rect:
      return as(std::type_identity<OvRect>());
    case Type::Bitrate:
      return as(std::type_identity<OvBitrate>());
    case Type::Pair:
      return as(std::type_identity<Pair>());
    case Type::MediaTime:
      return as(std::type_identity<MediaTime>());
    default:
      // Numbers, text, bytes and invalid values end here without a call of `visit`.
      return false;
  }
}

Any& Any::null() {
  // Never destroyed: the destructors of other statics still look values up.
  static Any* const shared = new Any(Type::Invalid, nullptr, kNullMarker);
  return *shared;
}

const char* Any::typeName(int tag) {
  static constexpr std::pair<Type, const char*> kNames[] = {
      {Type::Invalid, "Invalid"},     {Type::Int32, "Int32"},     {Type::Float, "Float"},
      {Type::String, "String"},       {Type::WString, "WString"}, {Type::Dict, "Dict"},
      {Type::Vector, "Vector"},       {Type::Int64, "Int64"},     {Type::Generic, "Generic"},
      {Type::Framerate, "Framerate"}, {Type::Point, "Point"},     {Type::Rect, "Rect"},
      {Type::Bitrate, "Bitrate"},     {Type::Pair, "Pair"},       {Type::MediaTime, "MediaTime"}};
  for (const auto& [type, name] : kNames) {
    if (static_cast<int>(type) == tag) return name;
  }
  return "*Unknown*";
}

Any::Any(const char* text, int length) : _type(Type::String) {
  OV_ASSERT(text && length >= 0);
  // A length of 0 means that the text is measured up to its NUL.
  _size = length > 0 ? length : measuredLength(text);
  // A text may end before `length`: "ab" with length 5 gets size 5 and is filled up with NULs.
  // `strnlen` keeps the copy from reading past its end.
  _payload.pointer = newText(std::string_view(text, strnlen(text, _size)), _size);
}

Any::Any(const char16_t* text, int length) : _type(Type::WString) {
  OV_ASSERT(text && length >= 0);
  _size = length > 0 ? length : measuredLength(text);
  // Unlike the 8-bit constructor, this reads all `_size` units, so a given length must not exceed
  // the text.
  _payload.pointer = newText(std::u16string_view(text, _size), _size);
}

Any::Any(std::string_view text) : _size(checkedLength(text.size())), _type(Type::String) {
  _payload.pointer = newText(text, text.size());
}

Any::Any(std::u16string_view text) : _size(checkedLength(text.size())), _type(Type::WString) {
  _payload.pointer = newText(text, text.size());
}

Any::Any(const void* data, int size) : _size(size), _type(Type::Generic) {
  OV_ASSERT(size >= 0);
  // With size 0 the address itself is the value and is not owned, which is why `invalidate` frees
  // bytes only when `_size` is above 0. A null `data` with a size gives a block of zeros.
  if (size == 0) {
    _payload.pointer = const_cast<void*>(data);
  } else if (data) {
    _payload.pointer = std::memcpy(new uint8_t[size], data, size);
  } else {
    _payload.pointer = new uint8_t[size]();
  }
}

Any::Any(const AnyDict& dict) : Any(Type::Dict, dict._copy(), 1) {}
// Takes the contents over from `dict`, where the constructor above copies them.
Any::Any(AnyDict&& dict) : Any(Type::Dict, dict._take(), 1) {}
Any::Any(const AnyVector& vector) : Any(Type::Vector, vector._copy(), 1) {}
Any::Any(AnyVector&& vector) : Any(Type::Vector, vector._take(), 1) {}
Any::Any(const OvFramerate& rate) : Any(Type::Framerate, new OvFramerate(rate), 1) {}
Any::Any(const OvPoint& point) : Any(Type::Point, new OvPoint(point), 1) {}
Any::Any(const OvRect& rect) : Any(Type::Rect, new OvRect(rect), 1) {}
Any::Any(const OvBitrate& bitrate) : Any(Type::Bitrate, new OvBitrate(bitrate), 1) {}
Any::Any(const Pair& pair) : Any(Type::Pair, new Pair(pair), 1) {}
Any::Any(const MediaTime& time) : Any(Type::MediaTime, new MediaTime(time), 1) {}

Any::Any(const Any& other) {
  if (other.isNumber()) {
    _payload = other._payload;
    _size = other._size;
    _type = other._type;
  } else if (other.isString()) {
    Any(other.asString())._swap(*this);
  } else if (other.isWString()) {
    Any(other.asWString())._swap(*this);
  } else if (other.isGeneric()) {
    Any(other.asGeneric(), other._size)._swap(*this);
  } else {
    // An invalid source has no object to visit, so the copy stays invalid, and a copy of `null()`
    // does not carry its marker.
    other._visitObject([this](const auto* object) { Any(*object)._swap(*this); });
  }
}

Any::Any(Any&& other) noexcept {
  // An invalid source may be the shared one, which must keep its marker.
  if (other.isValid()) _swap(other);
}

// The copy is complete before this value is touched, so a failed copy leaves it as it was.
void Any::set(const Any& other) {
  if (this != &other) set(Any(other));
}

void Any::set(Any&& other) {
  if (this == &other) return;
  OV_ASSERT(!isNull(), "Attempt to assign to Any::null()");
  // Taken out before anything is released, because `other` may live inside this value.
  Any taken(std::move(other));
  const auto overwrite = [&]<class Object>(Object* own) {
    *own = std::move(*static_cast<Object*>(taken._payload.pointer));
  };
  // An object of the same kind is moved into the existing one, so references from `asDict()` and
  // the like stay good. Otherwise the contents change places and the old ones are freed along with
  // `taken`.
  if (_type != taken._type || !_visitObject(overwrite)) _swap(taken);
}

void Any::set(const void* data, int size) {
  // Bytes of the same size reuse the buffer and keep its address. `data` may overlap that buffer,
  // hence `memmove`.
  if (isGeneric() && size == _size && size > 0 && data) {
    std::memmove(_payload.pointer, data, size);
  } else {
    set(Any(data, size));
  }
}

Any& Any::operator=(const Any& other) {
  set(other);
  return *this;
}

Any& Any::operator=(Any&& other) {
  set(std::move(other));
  return *this;
}

void Any::invalidate() noexcept {
  // Returning early also keeps the marker of the shared null value.
  if (!isValid()) return;
  if (isString()) {
    delete[] asString();
  } else if (isWString()) {
    delete[] asWString();
  } else if (isGeneric() && _size > 0) {
    delete[] static_cast<uint8_t*>(_payload.pointer);
  } else {
    _visitObject([](auto* object) { delete object; });
  }
  _payload = {};
  _size = 0;
  _type = Type::Invalid;
}

void Any::_swap(Any& other) noexcept {
  std::swap(_payload, other._payload);
  std::swap(_size, other._size);
  std::swap(_type, other._type);
}

// Cuts the size of a text back to its first NUL and returns the value as an rvalue, ready to be
// moved from.
Any&& Any::_measured() noexcept {
  if (isString()) _size = measuredLength(asString());
  if (isWString()) _size = measuredLength(asWString());
  return std::move(*this);
}

int Any::size() const {
  if (isDict()) return asDict().size();
  if (isVector()) return asVector().size();
  // Units for text, without the terminator, and bytes for generic data; the remaining objects
  // report the 1 they were built with.
  return isValid() ? _size : 0;
}

std::span<const uint8_t> Any::asBytes() const {
  // Wide text gives an empty span as well.
  if (!isGeneric() && !isString()) return {};
  return {static_cast<const uint8_t*>(_payload.pointer), static_cast<size_t>(_size)};
}

// On a mismatch these two return the shared null container, while the accessors below return a
// fresh default object.
AnyDict& Any::asDict() { return isDict() ? *static_cast<AnyDict*>(_payload.pointer) : AnyDict::null(); }
AnyVector& Any::asVector() { return isVector() ? *static_cast<AnyVector*>(_payload.pointer) : AnyVector::null(); }
OvFramerate& Any::asFramerate() { return objectOrDefault<OvFramerate>(_pointerIf(Type::Framerate)); }
OvPoint& Any::asPoint() { return objectOrDefault<OvPoint>(_pointerIf(Type::Point)); }
OvRect& Any::asRect() { return objectOrDefault<OvRect>(_pointerIf(Type::Rect)); }
OvBitrate& Any::asBitrate() { return objectOrDefault<OvBitrate>(_pointerIf(Type::Bitrate)); }
Pair& Any::asPair() { return objectOrDefault<Pair>(_pointerIf(Type::Pair)); }
MediaTime& Any::asMediaTime() { return objectOrDefault<MediaTime>(_pointerIf(Type::MediaTime)); }

const AnyDict& Any::asDict() const { return _mutable().asDict(); }
const AnyVector& Any::asVector() const { return _mutable().asVector(); }
const OvFramerate& Any::asFramerate() const { return _mutable().asFramerate(); }
const OvPoint& Any::asPoint() const { return _mutable().asPoint(); }
const OvRect& Any::asRect() const { return _mutable().asRect(); }
const OvBitrate& Any::asBitrate() const { return _mutable().asBitrate(); }
const Pair& Any::asPair() const { return _mutable().asPair(); }
const MediaTime& Any::asMediaTime() const { return _mutable().asMediaTime(); }

int Any::toInt32() const {
  OV_ASSERT(isNumber());
  // A 64-bit integer keeps its low 32 bits: 4294967297 becomes 1.
  return isFloat() ? truncateTo<int>(_payload.real) : static_cast<int>(_payload.integer);
}

long long Any::toInt64() const {
  OV_ASSERT(isNumber());
  return isFloat() ? truncateTo<long long>(_payload.real) : _payload.integer;
}

double Any::toDouble() const {
  OV_ASSERT(isNumber());
  // Integers beyond 2^53 may be rounded.
  return isFloat() ? _payload.real : static_cast<double>(_payload.integer);
}

bool Any::isTrue() const {
  if (isNumber()) return toDouble() != 0.0;
  // Tests the address, so a block of zero bytes is still true.
  if (isGeneric()) return _payload.pointer != nullptr;
  // The other objects, such as framerates and points, are false whatever they hold.
  return (isText() || isDict() || isVector()) && size() > 0;
}

bool Any::operator==(const Any& other) const {
  // Kinds are not converted: an Int32 of 1 differs from an Int64 of 1.
  if (_type != other._type || size() != other.size()) return false;
  if (isInt()) return _payload.integer == other._payload.integer;
  if (isFloat()) return _payload.real == other._payload.real;
  if (isString()) return *this == other.asString();
  if (isWString()) return *this == other.asWString();
  if (isPointer()) return _payload.pointer == other._payload.pointer;
  if (isGeneric()) return std::ranges::equal(asBytes(), other.asBytes());

  // Stays true when there is no object to visit, so two invalid values are equal.
  bool equal = true;
  _visitObject([&]<class Object>(Object* own) { equal = *own == *static_cast<Object*>(other._payload.pointer); });
  return equal;
}

bool Any::operator<(const Any& other) const {
  if (_type != other._type) return _type < other._type;
  if (isInt()) return _payload.integer < other._payload.integer;
  if (isFloat()) return _payload.real < other._payload.real;
  if (isString()) return textLess(asString(), other.asString());
  if (isWString()) return textLess(asWString(), other.asWString());
  // Bytes and objects of the same kind have no order: neither is less than the other, so a sorted
  // container would take them for the same key even when `==` tells them apart.
  return false;
}
