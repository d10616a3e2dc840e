/*
 * Decodes the bytes of a subtitle file to UTF-8 and turns the text into cues. For SRT it looks for
 * timing lines and takes the rows below each as one cue; for SUB each line is a cue that begins
 * with two frame numbers in braces. Both build their cues through subtitleOf, which counts the
 * rows from the separators in the text. Lines that fit neither pattern are passed over, and only
 * the SUB parser reports entries it had to drop.
 */
#include "core/captions/detail/subtitle_parser.h"

#include <algorithm>
#include <optional>
#include <span>

#include "core/base/detail/ascii.h"
#include "core/base/detail/byte_order.h"
#include "core/base/detail/c_locale.h"
#include "core/base/text.h"
#include "core/captions/detail/text_lines.h"

namespace {

using namespace std::string_view_literals;
using Lines = std::span<const std::string_view>;

/// Leaves out an incomplete last unit, and zeros, which would end the text.
template <class Unit, Unit (*Load)(const void*)>
std::string wideToUtf8(std::string_view bytes) {
  std::basic_string<Unit> units;
  for (; bytes.size() >= sizeof(Unit); bytes.remove_prefix(sizeof(Unit))) {
    if (const Unit unit = Load(bytes.data())) units += unit;
  }
  if constexpr (std::is_same_v<Unit, char16_t>) {
    return Any(units).utf8();
  } else {
    // A code point takes at most four bytes in UTF-8, so the size of the units plus a terminator
    // is enough. Returning through c_str() cuts off the unused zeros.
    std::string text(units.size() * sizeof(Unit) + 1, '\0');
    OvText::utf32ToUtf8(units.c_str(), text.data());
    return text.c_str();
  }
}

std::string asItStands(std::string_view bytes) { return std::string(bytes); }

// The mark of little-endian UTF-32 begins with that of UTF-16, so it comes first.
constexpr struct {
  // The marks are written with sv because two of them contain zero bytes, at which a view of a
  // plain literal would end.
  std::string_view mark;
  std::string (*decode)(std::string_view);
} kByteOrderMarks[] = {
    {"\xEF\xBB\xBF"sv, asItStands},
    {"\xFE\xFF"sv, wideToUtf8<char16_t, loadBE<char16_t>>},
    {"\xFF\xFE\0\0"sv, wideToUtf8<char32_t, loadLE<char32_t>>},
    {"\xFF\xFE"sv, wideToUtf8<char16_t, loadLE<char16_t>>},
    {"\0\0\xFE\xFF"sv, wideToUtf8<char32_t, loadBE<char32_t>>},
};

int numberIn(std::string_view text) { return parseInt(std::string(text).c_str()); }

/// As much of that range as the text has.
std::string_view slice(std::string_view text, size_t from, size_t length = std::string_view::npos) {
  // substr throws when the start lies beyond the end, so the start is clamped; it shortens the
  // length by itself.
  return text.substr(std::min(from, text.size()), length);
}

OvSubtitle subtitleOf(std::string_view text, const MediaTime& start, const MediaTime& end) {
  OvSubtitle subtitle;
  subtitle.text = text;
  subtitle.rows = 1 + static_cast<int>(std::ranges::count(text, OvSubtitle::OV_ROW_SEPARATOR));
  subtitle.start = start;
  subtitle.end = end;
  return subtitle;
}

// A timing line is "00:01:02,345 --> 00:01:04,000", or two such times with only a comma between them.

constexpr std::string_view kArrow = "-->";
// "00:01:02,345 " has 13 characters, so the arrow cannot come sooner.
constexpr size_t kArrowPosition = 13;
// Past the comma at 8 that belongs to the start time, but early enough for a fraction of two
// digits.
constexpr size_t kCommaPosition = 11;

// The first character is not looked at, but the hours must take two places: "1:02:03" is refused.
bool startsWithClock(std::string_view line) { return line.size() > 2 && isAsciiDigit(line[1]) && line[2] == ':'; }

bool isArrowTiming(std::string_view line) {
  return startsWithClock(line) && line.find(kArrow, kArrowPosition) != line.npos;
}

// Fields are read by position, so the characters between them do not matter: "00:01:02.345" gives
// the same time as with a comma.
MediaTime clockTime(std::string_view text) {
  const auto field = [text](size_t from, size_t length) { return numberIn(slice(text, from, length)); };
  return MediaTime(OvTime{field(0, 2), field(3, 2), field(6, 2), field(9, 3)}, OV_TIMESCALE);
}

/// Empty when the line has no end time.
std::string_view endClock(std::string_view line) {
  if (const size_t arrow = line.find(kArrow, kArrowPosition); arrow != line.npos) {
    // Skips the arrow and the one character after it, normally a space.
    return slice(line, arrow + kArrow.size() + 1);
  }
  const size_t comma = line.find(',', kCommaPosition);
  return comma != line.npos ? slice(line, comma + 1) : ""sv;
}

/// The first lines up to an empty one or, where that is missing, up to the next cue.
Lines rowsOfCue(Lines lines) {
  const auto end = std::ranges::find_if(lines, [](auto line) { return line.empty() || isArrowTiming(line); });
  Lines rows(lines.begin(), end);
  if (end == lines.end() || end->empty()) return rows;

  // The cue ran into the next timing line, so its last rows may be that cue's counter and a
  // separator holding only blanks. From "Hello", " ", "2" the first call drops "2" and the second
  // " ". A last row of digits alone is always taken for a counter.
  const auto dropLastIf = [&rows](auto belongsToNextCue) {
    if (!rows.empty() && belongsToNextCue(trimAsciiSpace(rows.back()))) rows = rows.first(rows.size() - 1);
  };
  dropLastIf([](std::string_view counter) { return std::ranges::all_of(counter, isAsciiDigit); });
  dropLastIf([](std::string_view separator) { return separator.empty(); });
  return rows;
}

std::string joinRows(Lines rows) {
  std::string text;
  for (const std::string_view row : rows) {
    // Testing the text is enough to find the first row, because rowsOfCue lets no empty row
    // through.
    if (!text.empty()) text += OvSubtitle::OV_ROW_SEPARATOR;
    text += row;
  }
  return text;
}

/// Takes all up to the end of the first "{number}" off the line.
std::optional<int> takeFrameNumber(std::string_view& line) {
  constexpr size_t kMaxLength = 16;
  const size_t open = line.find('{');
  // Without a '{', open is npos and this search finds nothing either, so the next test covers
  // both.
  const size_t close = line.find('}', open);
  if (close == line.npos || close - open - 1 > kMaxLength) return std::nullopt;
  const int number = numberIn(line.substr(open + 1, close - open - 1));
  line.remove_prefix(close + 1);
  return number;
}

}  // namespace

std::string decodeSubtitleFile(std::string_view bytes) {
  for (const auto& [mark, decode] : kByteOrderMarks) {
    if (bytes.starts_with(mark)) return decode(bytes.substr(mark.size()));
  }
  return asItStands(bytes);
}

ParsedSubtitles parseSrt(std::string_view text) {
  const std::vector<std::string_view> lines = linesOf(text);
  ParsedSubtitles result;
  // The counters say nothing, so they are passed over like any other line between cues.
  for (size_t i = 0; i < lines.size();) {
    const std::string_view timing = lines[i++];
    if (!startsWithClock(timing) || endClock(timing).empty()) continue;
    const Lines rows = rowsOfCue(Lines(lines).subspan(i));
    result.subtitles.push_back(subtitleOf(joinRows(rows), clockTime(timing), clockTime(endClock(timing))));
    // Goes on at the line that ended the rows. A dropped counter or separator is then passed over
    // by the loop.
    i += rows.size();
  }
  return result;
}

ParsedSubtitles parseSub(std::string_view text, const OvFramerate& rate) {
  std::vector<std::string_view> lines = linesOfAnyEnd(text);
  ParsedSubtitles result;
  for (std::string_view& line : lines) {
    if (line.find('{') == line.npos) continue;
    // Two statements, as each call shortens the line: "{100}{150}Hi" gives 100, then 150, and
    // leaves "Hi" as the text.
    const std::optional<int> first = takeFrameNumber(line);
    const std::optional<int> last = takeFrameNumber(line);
    // The last line has no line end after it, so numbers without text there count as an entry
    // broken off. Elsewhere an empty text is accepted.
    const bool cutOff = line.empty() && &line == &lines.back();
    if (first && last && !cutOff) {
      result.subtitles.push_back(subtitleOf(line, {*first, rate, OV_TIMESCALE}, {*last, rate, OV_TIMESCALE}));
    } else {
      result.damaged = true;
    }
  }
  return result;
}
