#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/base/export.h"
#include "core/base/format.h"

class AnyDict;
class AnyVector;
class MediaTime;
class OvFramerate;
class OvPoint;
class OvRect;
struct OvBitrate;
struct Pair;

/// The unit of narrow (UTF-8) or of wide (UTF-16) text.
template <class T>
concept OvTextUnit = std::same_as<T, char> || std::same_as<T, char16_t>;

/// One value of any of the kinds below: the currency of parameters, attributes and saved state.
///
/// It owns what it holds and copies deeply. Everything converts to an Any implicitly and nothing from it, so
/// `dict.set("width", 720)` and `value == "auto"` work, and reading is always spelled out.
class OV_API Any {
 public:
  enum class Type : int32_t {
    Invalid = -1,
    Int32 = 0,
    Float = 1,  ///< A double.
    String = 2,
    WString = 3,
    Dict = 4,
    Vector = 5,
    Int64 = 6,
    Generic = 7,  ///< An owned block of bytes or, with size 0, a pointer that is not owned.
    Framerate = 8,
    Point = 9,
    Rect = 10,
    Bitrate = 12,
    Pair = 13,
    MediaTime = 14,
  };

  /// The shared invalid value that stands for whatever is missing. Assigning to it raises an assertion.
  static Any& null();
  static Any& invalid() { return null(); }
  static const char* typeName(int tag);
  static const char* typeName(Type type) { return typeName(static_cast<int>(type)); }

  Any() = default;

  /// Int32; a bool and the smaller integers arrive here too.
  Any(int value) : _payload{.integer = value}, _size(1), _type(Type::Int32) {}
  /// Int32 with the same bits, which is how a FourCC travels.
  Any(unsigned value) : Any(static_cast<int>(value)) {}
  template <class Enum>
  requires(std::is_enum_v<Enum> && sizeof(Enum) <= sizeof(int)) Any(Enum value) : Any(static_cast<int>(value)) {}
  Any(long long value) : _payload{.integer = value}, _size(1), _type(Type::Int64) {}
  Any(long value) : Any(static_cast<long long>(value)) {}
  Any(double value) : _payload{.real = value}, _size(1), _type(Type::Float) {}
  Any(float value) : Any(static_cast<double>(value)) {}
  /// Int32 and Int64 are never equal, so say which of them a size_t is to be.
  Any(unsigned long) = delete;
  Any(unsigned long long) = delete;
  /// A character is neither a number nor a text.
  template <OvTextUnit Char>
  Any(Char) = delete;

  /// A null `text` raises an assertion.
  Any(const char* text) : Any(text, 0) {}
  Any(const char16_t* text) : Any(text, 0) {}
  /// A `length` of 0 means the whole text, so pass a slice that may be empty as a string view. Narrow text that is
  /// shorter than `length` is padded with NULs.
  explicit Any(const char* text, int length);
  explicit Any(const char16_t* text, int length);
  /// Exactly these characters, NULs included.
  Any(std::string_view text);
  Any(std::u16string_view text);
  Any(const std::string& text) : Any(std::string_view(text)) {}
  Any(const std::u16string& text) : Any(std::u16string_view(text)) {}

  /// Generic: a copy of `size` bytes (zeros when `data` is null) or, with size 0, the pointer itself.
  explicit Any(const void* data, int size);
  explicit Any(std::nullptr_t, int size) : Any(static_cast<const void*>(nullptr), size) {}
  /// The Generic value that refers to `object` without owning it.
  static Any pointer(const void* object) { return Any(object, 0); }

  Any(const AnyDict& dict);
  Any(AnyDict&& dict);
  Any(const AnyVector& vector);
  Any(AnyVector&& vector);
  Any(const OvFramerate& rate);
  Any(const OvPoint& point);
  Any(const OvRect& rect);
  Any(const OvBitrate& bitrate);
  Any(const Pair& pair);
  Any(const MediaTime& time);

  /// A copy of a text ends at its first NUL; a move keeps every character and leaves `other` invalid.
  Any(const Any& other);
  Any(Any&& other) noexcept;
  ~Any() { invalidate(); }

  /// Takes all that a constructor takes, even a part of this very value. A container or another object that is
  /// replaced by one of its own kind keeps its address.
  void set(const Any& other);
  void set(Any&& other);
  void set(const char* text, int length) { set(Any(text, length)); }
  void set(const char16_t* text, int length) { set(Any(text, length)); }
  void set(const void* data, int size);
  void set(std::nullptr_t, int size) { set(static_cast<const void*>(nullptr), size); }
  Any& operator=(const Any& other);
  Any& operator=(Any&& other);
  /// Stores the pointer itself, as `pointer` does.
  template <class T>
  requires(!OvTextUnit<T> && !std::same_as<T, wchar_t>) Any& operator=(const T* object) {
    return *this = pointer(object);
  }
  void invalidate() noexcept;

  Type type() const { return _type; }
  /// The characters of a text, the bytes of a block, the entries of a container; 0 when invalid, else 1.
  int size() const;

  bool isValid() const { return _type != Type::Invalid; }
  /// True for `null()` itself, not for its copies.
  bool isNull() const { return !isValid() && _size == kNullMarker; }
  bool isInt32() const { return _type == Type::Int32; }
  bool isInt64() const { return _type == Type::Int64; }
  bool isInt() const { return isInt32() || isInt64(); }
  bool isFloat() const { return _type == Type::Float; }
  bool isDouble() const { return isFloat(); }
  bool isNumber() const { return isInt() || isFloat(); }
  bool isString() const { return _type == Type::String; }
  bool isWString() const { return _type == Type::WString; }
  bool isText() const { return isString() || isWString(); }
  bool isDict() const { return _type == Type::Dict; }
  bool isVector() const { return _type == Type::Vector; }
  bool isGeneric() const { return _type == Type::Generic; }
  /// A Generic that holds a pointer, perhaps a null one, rather than a block.
  bool isPointer() const { return isGeneric() && _size == 0; }
  bool isFramerate() const { return _type == Type::Framerate; }
  bool isPoint() const { return _type == Type::Point; }
  bool isRect() const { return _type == Type::Rect; }
  bool isBitrate() const { return _type == Type::Bitrate; }
  bool isPair() const { return _type == Type::Pair; }
  bool isMediaTime() const { return _type == Type::MediaTime; }

  // Access for a caller who knows the kind. None of it throws or reads wild memory: a number of another kind is
  // converted, and any other mismatch gives 0, null, the shared empty container or a default object.
  // Pointers and references lead into the value.

  int asInt32() const { return isNumber() ? toInt32() : 0; }
  long long asInt64() const { return isNumber() ? toInt64() : 0; }
  double asDouble() const { return isNumber() ? toDouble() : 0.0; }
  double asFloat() const { return asDouble(); }
  char* asString() { return static_cast<char*>(_pointerIf(Type::String)); }
  const char* asString() const { return static_cast<char*>(_pointerIf(Type::String)); }
  char16_t* asWString() { return static_cast<char16_t*>(_pointerIf(Type::WString)); }
  const char16_t* asWString() const { return static_cast<char16_t*>(_pointerIf(Type::WString)); }
  /// The block or pointer of a Generic, or the characters of a text.
  void* asGeneric() const { return isGeneric() || isText() ? _payload.pointer : nullptr; }
  /// The object behind a `pointer` value. Null for a block, so that bytes from a file never pass for an object.
  template <class T>
  T* asPointer() const {
    return isPointer() ? static_cast<T*>(_payload.pointer) : nullptr;
  }
  /// The bytes of a Generic block or of a String.
  std::span<const uint8_t> asBytes() const;
  AnyDict& asDict();
  const AnyDict& asDict() const;
  AnyVector& asVector();
  const AnyVector& asVector() const;
  OvFramerate& asFramerate();
  const OvFramerate& asFramerate() const;
  OvPoint& asPoint();
  const OvPoint& asPoint() const;
  OvRect& asRect();
  const OvRect& asRect() const;
  OvBitrate& asBitrate();
  const OvBitrate& asBitrate() const;
  Pair& asPair();
  const Pair& asPair() const;
  MediaTime& asMediaTime();
  const MediaTime& asMediaTime() const;

  // The same access in the form of casts.

  explicit operator int() const { return asInt32(); }
  explicit operator long() const { return asInt64(); }
  explicit operator long long() const { return asInt64(); }
  explicit operator float() const { return static_cast<float>(asDouble()); }
  explicit operator double() const { return asDouble(); }
  explicit operator char*() const { return _mutable().asString(); }
  explicit operator char16_t*() const { return _mutable().asWString(); }
  explicit operator void*() const { return asGeneric(); }
  explicit operator AnyDict*() const { return static_cast<AnyDict*>(_pointerIf(Type::Dict)); }
  explicit operator AnyVector*() const { return static_cast<AnyVector*>(_pointerIf(Type::Vector)); }
  explicit operator AnyDict&() const { return _mutable().asDict(); }
  explicit operator AnyVector&() const { return _mutable().asVector(); }
  explicit operator OvFramerate&() const { return _mutable().asFramerate(); }
  explicit operator OvPoint&() const { return _mutable().asPoint(); }
  explicit operator OvRect&() const { return _mutable().asRect(); }
  explicit operator OvBitrate&() const { return _mutable().asBitrate(); }
  explicit operator Pair&() const { return _mutable().asPair(); }
  explicit operator MediaTime&() const { return _mutable().asMediaTime(); }

  // The value if it is of exactly that kind, else `fallback`. Nothing is converted.

  int asInt32(int fallback) const { return isInt32() ? static_cast<int>(_payload.integer) : fallback; }
  long long asInt64(long long fallback) const { return isInt64() ? _payload.integer : fallback; }
  double asDouble(double fallback) const { return isFloat() ? _payload.real : fallback; }
  double asFloat(double fallback) const { return asDouble(fallback); }
  const char* asString(const char* fallback) const { return isString() ? asString() : fallback; }
  const char16_t* asWString(const char16_t* fallback) const { return isWString() ? asWString() : fallback; }
  void* asGeneric(void* fallback) const { return isGeneric() ? _payload.pointer : fallback; }

  // Conversions between numbers; any other kind raises an assertion. An Int64 gives its low 32 bits; a Float is
  // truncated toward zero and kept within range.

  int toInt32() const;
  long long toInt64() const;
  double toDouble() const;
  double toFloat() const { return toDouble(); }

  /// Text of either width as a String or a WString. Any other kind, a number too, gives an invalid value.
  Any toString() const;
  Any toWString() const;
  /// Text of either width, up to its first NUL, as a standard string; empty for any other kind.
  std::string utf8() const;
  std::u16string utf16() const;

  /// True for a number other than 0, a text or container that is not empty, a block and a pointer that is not null.
  /// Rates, points, rectangles, pairs and times are always false: test those with `isValid`.
  bool isTrue() const;
  bool isFalse() const { return !isTrue(); }
  explicit operator bool() const { return isTrue(); }
  bool operator!() const { return isFalse(); }

  /// Values of different kinds are never equal: 5, 5LL and 5.0 all differ, and so do "a" and u"a". All invalid values
  /// are equal.
  bool operator==(const Any& other) const;
  template <OvTextUnit Char>
  bool operator==(const Char* text) const {
    const auto* own = static_cast<const Char*>(_pointerIf(sizeof(Char) == 1 ? Type::String : Type::WString));
    return own && text && std::basic_string_view<Char>(own) == text;
  }
  /// Orders by kind, then numbers by value and texts by unsigned units. The other kinds have no order of their own.
  bool operator<(const Any& other) const;
  /// The mirror of `<` within one kind, but false across kinds.
  bool operator>(const Any& other) const { return _type == other._type && other < *this; }
  /// `value > 0` would depend on the kind of number held: convert the value first.
  template <class Number>
  requires std::is_arithmetic_v<Number>
  bool operator<(Number) const = delete;
  template <class Number>
  requires std::is_arithmetic_v<Number>
  bool operator>(Number) const = delete;

  /// A String of at most 2047 characters. For paths and commands use ovFormat, which cuts nothing.
  static Any sprintf(const char* format, ...) OV_PRINTF(1, 2);
  /// A String when both are Strings, else a WString; what is not text adds nothing.
  static Any strcat(const Any& a, const Any& b);
  /// The characters from `from` up to `to`. Negative positions count from the end, where a `to` of -1 is the end
  /// itself. An empty text gives an empty text; otherwise an empty or impossible range raises an assertion.
  Any substr(int from, int to) const;
  /// This text with every `pattern` replaced; wide if any of the three is. Unless `with` is longer than the pattern,
  /// occurrences that the replacing forms are replaced too, so "//" by "/" leaves no double slash.
  Any replace(const Any& pattern, const Any& with) const;
  /// See AnyVector::split.
  AnyVector split(const Any& separator) const;

 private:
  friend class AnyDict;
  friend class AnyVector;
  template <class Record>
  friend void placeRecord(Any& stored);
  template <class Record>
  friend const Record& asRecord(const Any& stored);

  static constexpr int32_t kNullMarker = 0x66996699;

  union Payload {
    long long integer;
    double real;
    void* pointer;
  };

  Any(Type type, void* owned, int size) : _payload{.pointer = owned}, _size(size), _type(type) {}

  template <class Visitor>
  bool _visitObject(Visitor visit) const;
  void* _pointerIf(Type type) const { return _type == type ? _payload.pointer : nullptr; }
  Any& _mutable() const { return const_cast<Any&>(*this); }
  void _swap(Any& other) noexcept;
  /// This value as a container stores it: moved, but with a text measured as a copy's would be.
  Any&& _measured() noexcept;

  Payload _payload{};
  int32_t _size = 0;
  Type _type = Type::Invalid;
};

static_assert(sizeof(Any) == 16);
