#pragma once

#include <string_view>

/// Decodes into at most one code point per byte, and a terminator. Each byte that the code page does not define gives
/// U+FFFD; an unknown code page gives the empty text.
void decodeCodePage(int codePage, std::string_view bytes, char32_t* out);
