#pragma once

#include <span>

/// Puts a row into the order in which it is drawn from left to right, and gives its Arabic letters the forms that
/// their neighbours call for.
void shapeArabic(std::span<char32_t> row);
