#include "core/xml/detail/hex_runs.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "core/base/detail/ascii.h"
#include "core/base/detail/c_locale.h"

namespace {

constexpr ptrdiff_t kShortestRun = 3;
constexpr char kCountMark = 'x';

/// The next word, or an empty one at the end; `text` moves past it.
std::string_view nextToken(const char*& text) {
  while (isAsciiSpace(*text)) ++text;
  const char* start = text;
  while (*text && !isAsciiSpace(*text)) ++text;
  return {start, text};
}

/// Calls `visit(count, byte)` for each run and each single byte. False when the text is malformed.
template <class Visitor>
bool forEachRun(const char* text, Visitor visit) {
  for (std::string_view token = nextToken(text); !token.empty(); token = nextToken(text)) {
    long long count = 1;
    if (token.back() == kCountMark) {
      count = parseInt64(token.data());
      token = nextToken(text);
      if (count < 1 || count > INT_MAX || token.empty() || token.back() == kCountMark) return false;
    }
    visit(count, static_cast<uint8_t>(std::strtol(token.data(), nullptr, 16)));
  }
  return true;
}

}  // namespace

std::string encodeHexRuns(std::span<const uint8_t> bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (auto next = bytes.begin(); next != bytes.end();) {
    const uint8_t byte = *next;
    const ptrdiff_t run = std::find_if(next, bytes.end(), [byte](uint8_t other) { return other != byte; }) - next;
    if (run >= kShortestRun) text.append(std::to_string(run)).append({kCountMark, ' '});
    text.append({kDigits[byte >> 4], kDigits[byte & 0xF], ' '});
    next += run >= kShortestRun ? run : 1;
  }
  return text;
}

int64_t hexRunsSize(const char* text) {
  // Any total past what a Generic holds is as good as another, and a sum held there cannot overflow.
  static constexpr int64_t kPastLargest = int64_t{INT_MAX} + 1;
  int64_t total = 0;
  const auto add = [&total](long long count, uint8_t) { total = std::min<int64_t>(total + count, kPastLargest); };
  return forEachRun(text, add) ? total : -1;
}

Any decodeHexRuns(const char* text) {
  const int64_t total = hexRunsSize(text);
  if (total < 0 || total > INT_MAX) return {};

  Any block(nullptr, static_cast<int>(total));
  auto* out = static_cast<uint8_t*>(block.asGeneric());
  forEachRun(text, [&out](long long count, uint8_t byte) { out = std::fill_n(out, count, byte); });
  return block;
}
