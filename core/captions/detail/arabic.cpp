/*
 * Turns rows from reading order into drawing order, then picks each Arabic letter's form by its
 * neighbours. The reversal has to come first, since left and right mean the drawn positions.
 */
#include "core/captions/detail/arabic.h"

#include <algorithm>
#include <string_view>

#include "core/captions/detail/style_tags.h"

namespace {

// Entries must ascend by `code`, as `formOf` looks them up by binary search.
constexpr struct Letter {
  char32_t code;
  char16_t forms[4];  ///< Isolated, initial, final and medial.
} kLetters[] = {
#include "core/captions/detail/arabic_forms.inc"
};

bool isArabic(char32_t c) { return c >= 0x0600 && c <= 0x06FF; }

// Blanks and most punctuation do not end a run, so they are reversed along with the letters around
// them. `rest` must not be empty.
bool endsRun(std::span<const char32_t> rest) {
  const char32_t c = rest.front();
  const bool readsLeftToRight = (c >= '0' && c <= '9') || (c >= '@' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return readsLeftToRight || c == '-' || c == '"' || leadingStyleTag({rest.data(), rest.size()});
}

char32_t mirrored(char32_t c) {
  // Partners lie side by side, so index ^ 1 swaps them: ')' at 1 becomes '(' at 0.
  constexpr std::u32string_view kPairs = U"()[]{}";
  const size_t index = kPairs.find(c);
  return index != kPairs.npos ? kPairs[index ^ 1] : c;
}

void reverseRuns(std::span<char32_t> row) {
  for (auto start = row.begin(); (start = std::find_if(start, row.end(), isArabic)) != row.end();) {
    auto end = start;
    for (; end != row.end() && !endsRun({end, row.end()}); ++end) *end = mirrored(*end);
    std::reverse(start, end);
    start = end;
  }
}

char32_t formOf(char32_t c, bool joinsLeft, bool joinsRight) {
  const Letter* const letter = std::ranges::lower_bound(kLetters, c, {}, &Letter::code);
  // The index is 0 for isolated, 1 when joined on the left (initial), 2 on the right (final) and 3
  // on both sides (medial). Characters without an entry stay as they are.
  return letter != std::end(kLetters) && letter->code == c ? letter->forms[joinsLeft + 2 * joinsRight] : c;
}

}  // namespace

void shapeArabic(std::span<char32_t> row) {
  reverseRuns(row);
  bool joinsLeft = false;
  for (size_t i = 0; i < row.size(); ++i) {
    const char32_t c = row[i];
    row[i] = formOf(c, joinsLeft, i + 1 < row.size() && isArabic(row[i + 1]));
    // Taken from `c`, because `row[i]` may already hold a form outside the range that `isArabic`
    // tests.
    joinsLeft = isArabic(c);
  }
}
