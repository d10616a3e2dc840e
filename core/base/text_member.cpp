#include "core/base/text_member.h"

#include <cstring>

namespace {

void copyFixed(char* buffer, size_t fixedLength, const char* source) {
  const size_t length = strnlen(source, fixedLength);
  std::memmove(buffer, source, length);
  std::memset(buffer + length, 0, fixedLength + 1 - length);
}

char* copyOrBorrow(const char* source, bool copy) {
  if (!copy) return const_cast<char*>(source);
  return std::strcpy(new char[std::strlen(source) + 1], source);
}

}  // namespace

void AS_construct(const char* source, int dynamic, int fixedLength, char* buffer, char** text, int* owned) {
  if (fixedLength != 0) copyFixed(buffer, fixedLength, source);
  *text = fixedLength != 0 ? buffer : copyOrBorrow(source, dynamic);
  *owned = fixedLength != 0 ? 0 : dynamic;
}

void AS_copyconstruct(char* buffer, char** text, int* owned, int fixedLength, const char* source, int sourceOwned) {
  AS_construct(source, sourceOwned, fixedLength, buffer, text, owned);
}

void AS_assign(char* buffer, char** text, int owned, int fixedLength, const char* source) {
  if (fixedLength != 0) return copyFixed(buffer, fixedLength, source);
  char* previous = *text;
  *text = copyOrBorrow(source, owned);
  AS_destroy(previous, owned, fixedLength);
}

void AS_destroy(char* text, int owned, int fixedLength) {
  if (fixedLength == 0 && owned) delete[] text;
}

int AS_compare(const char* a, const char* b) {
  const int order = std::strcmp(a, b);
  return (order > 0) - (order < 0);
}
