#pragma once

// A text member of a plug-in's object, reached through the pointer `text`. With a `fixedLength` other than 0 it lies
// in the object's `buffer` of fixedLength + 1 bytes and is cut to fit; otherwise it is a heap copy when `owned` is
// set, or else borrowed from the caller.

#include "core/base/export.h"

/// `dynamic` asks for a heap copy of `source`.
OV_API void AS_construct(const char* source, int dynamic, int fixedLength, char* buffer, char** text, int* owned);
/// Takes a heap copy where the source has one.
OV_API void AS_copyconstruct(char* buffer, char** text, int* owned, int fixedLength, const char* source,
                             int sourceOwned);
/// `source` may lie inside the text itself.
OV_API void AS_assign(char* buffer, char** text, int owned, int fixedLength, const char* source);
OV_API void AS_destroy(char* text, int owned, int fixedLength);
/// -1, 0 or 1, comparing unsigned bytes.
OV_API int AS_compare(const char* a, const char* b);
