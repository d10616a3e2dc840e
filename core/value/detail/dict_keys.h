#pragma once

// The order in which a dictionary keeps its keys, for those who fill one with many.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <numeric>
#include <span>
#include <string_view>
#include <vector>

#include "core/value/any_dict.h"

/// Saved files list keys in this order, so bytes compare as signed.
inline bool dictKeyLess(std::string_view a, std::string_view b) {
  return std::ranges::lexicographical_compare(a, b, std::less<signed char>());
}

/// The key as a dictionary keeps it.
inline std::string_view storedDictKey(std::string_view key) { return key.substr(0, AnyDict::MAX_KEY_LENGTH); }

/// The indices of `keys` in the order in which a dictionary keeps them, equal ones in the order given. Set in this
/// order, each key lands at the end or on its equal, so that n of them take about n log n; the last of equal keys
/// still wins.
inline std::vector<size_t> dictKeyOrder(std::span<const std::string_view> keys) {
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::ranges::stable_sort(
      order, [&](size_t a, size_t b) { return dictKeyLess(storedDictKey(keys[a]), storedDictKey(keys[b])); });
  return order;
}
