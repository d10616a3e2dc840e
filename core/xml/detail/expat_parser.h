#pragma once

#include <expat.h>

#include <memory>
#include <new>

using ExpatPtr = std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)>;

/// A parser that takes the encoding from the document.
inline ExpatPtr createExpat() {
  ExpatPtr parser(XML_ParserCreate(nullptr), XML_ParserFree);
  if (!parser) throw std::bad_alloc();
  return parser;
}
