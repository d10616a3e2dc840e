#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using ByteTable = std::array<uint8_t, 256>;

/// Replaces the bytes `first`, `first + step` and so on of a row of `size` bytes by their entries in `table`.
/// `step` is 1 or 2, and `first` less than that.
void lookUpBytes(const ByteTable& table, uint8_t* row, size_t size, int first, int step);
