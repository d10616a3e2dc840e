#pragma once

#include <string_view>

#include "core/value/any.h"

/// Calls `visit` with a view of the text, narrow or wide as the value is, so that one generic lambda serves both. The
/// view ends at the first NUL; a value that is not text counts as empty narrow text.
template <class Visitor>
auto visitText(const Any& text, Visitor visit) {
  if (text.isWString()) return visit(std::u16string_view(text.asWString()));
  return visit(std::string_view(text.asString("")));
}

/// `text` in the width of `model`.
inline Any textLike(const Any& model, const Any& text) {
  return model.isWString() ? text.toWString() : text.toString();
}
