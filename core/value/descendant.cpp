// Dotted paths through nested dictionaries and lists.

#include <cstring>

#include "core/base/detail/c_locale.h"
#include "core/base/detail/varargs.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"

namespace {

// Both limits leave out the closing NUL, for which resolveFormatted() adds one.
constexpr int kMaxDictPathLength = 1023;
constexpr int kMaxVectorPathLength = 2047;

const Any& firstStep(const AnyDict& dict, const char* path) {
  // The key ends at the first dot or at the end of the path, so a key that itself contains a dot
  // cannot be reached.
  return dict[std::string_view(path, std::strcspn(path, "."))];
}

// An index out of range gives Any::null(), which resolve() reports as nullptr.
const Any& firstStep(const AnyVector& vector, const char* path) { return vector[parseInt(path)]; }

template <class Container>
Any* resolve(const Container& root, const char* path) {
  // Without this, an empty path would look up an empty key or parse an index from nothing.
  if (*path == '\0') return nullptr;
  const Any* value = &firstStep(root, path);
  // Takes one step for each dot: "2.muxer.name" goes to element 2, then "muxer", then "name". A
  // dot at the very end is ignored, so "a." finds the same as "a".
  for (const char* dot = std::strchr(path, '.'); dot && dot[1] != '\0'; dot = std::strchr(dot + 1, '.')) {
    // A value that is no container reads as an empty list, and so ends the search.
    value = value->isDict() ? &firstStep(value->asDict(), dot + 1) : &firstStep(value->asVector(), dot + 1);
  }
  // The cast serves the non-const overloads; the const ones add const again in their return type.
  return value->isNull() ? nullptr : const_cast<Any*>(value);
}

template <int maxLength, class Container>
OV_PRINTF(2, 0)
Any* resolveFormatted(const Container& root, const char* format, va_list args) {
  char path[maxLength + 1];
  ovFormatIntoV(path, format, args);
  return resolve(root, path);
}

}  // namespace

Any* AnyDict::descendant(const char* format, ...) {
  Any* found;
  OV_WITH_VARARGS(format, found = resolveFormatted<kMaxDictPathLength>(*this, format, args));
  return found;
}

const Any* AnyDict::descendant(const char* format, ...) const {
  const Any* found;
  OV_WITH_VARARGS(format, found = resolveFormatted<kMaxDictPathLength>(*this, format, args));
  return found;
}

Any* AnyVector::descendant(const char* format, ...) {
  Any* found;
  OV_WITH_VARARGS(format, found = resolveFormatted<kMaxVectorPathLength>(*this, format, args));
  return found;
}

const Any* AnyVector::descendant(const char* format, ...) const {
  const Any* found;
  OV_WITH_VARARGS(format, found = resolveFormatted<kMaxVectorPathLength>(*this, format, args));
  return found;
}
