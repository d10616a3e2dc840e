// The members of OvCcData that read and write SCC files.

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/base/detail/input_file.h"
#include "core/base/detail/output_file.h"
#include "core/base/exception.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/captions/cc_data.h"
#include "core/captions/detail/text_lines.h"

namespace {

// Reading compares just this start of the file; writing adds a version after it.
constexpr char kSignature[] = "Scenarist_SCC";
// Four hex digits, which are the two bytes of one pair.
constexpr size_t kWordLength = 4;
constexpr int kMaxPairsPerLine = 1000;

struct SccLine {
  OvTimecode timecode;  ///< Its `df` says that it was written with a ';'.
  std::vector<uint16_t> words;
};

// Accepts four parts split by ':' or ';', from "0:0:0:0" with 7 characters to "00:00:00:00" with
// 11. Anything else gives nullopt, so that the caller tries the next field.
std::optional<OvTimecode> parseTimecode(std::string_view field) {
  constexpr size_t kShortest = 7;
  constexpr size_t kLongest = 11;
  constexpr int kHighestFrame = 60;
  if (field.size() < kShortest || field.size() > kLongest || splitAt(field, ":;").size() != 4) return std::nullopt;
  const OvTimecode timecode(std::string(field).c_str());
  if (timecode.frames() < 0 || timecode.frames() > kHighestFrame) return std::nullopt;
  return timecode;
}

uint16_t parseWord(std::string_view field) {
  uint16_t word = 0;
  // Parsing stops at the first character that is no hex digit: "94zz" gives 0x0094, and "zzzz"
  // leaves the 0.
  std::from_chars(field.data(), field.data() + field.size(), word, 16);
  return word;
}

std::optional<SccLine> parseLine(std::string text) {
  const auto isOutsideAscii = [](uint8_t c) { return c < 0x20 || c > 0x7F; };
  // Tabs become blanks here, which lets the split below part the timecode from the words after it.
  std::ranges::replace_if(text, isOutsideAscii, ' ');

  std::optional<OvTimecode> timecode;
  std::vector<uint16_t> words;
  for (const std::string_view field : splitAt(text, " ")) {
    // Fields before the first timecode are skipped, and so are later ones that are not four
    // characters long.
    if (!timecode) {
      timecode = parseTimecode(field);
    } else if (field.size() == kWordLength) {
      words.push_back(parseWord(field));
    }
  }
  // Words are collected after a timecode was found, so having words means that `timecode` is set
  // and may be dereferenced.
  if (words.empty()) return std::nullopt;
  return SccLine{*timecode, std::move(words)};
}

std::vector<SccLine> parseLines(std::string_view content) {
  const std::vector<std::string_view> texts = linesOfAnyEnd(content);
  std::vector<SccLine> lines;
  for (size_t i = 1; i < texts.size(); ++i) {
    if (std::optional<SccLine> line = parseLine(std::string(texts[i]))) lines.push_back(std::move(*line));
  }
  return lines;
}

// Infers the rate from the highest frame number. Above 29 it must be 59.94; 24 to 29, or a ';' in
// any line, means 29.97, which also serves when there are no lines. The rest counts as 23.98, with
// a warning below 23: a highest frame of 12 would fit the faster rates as well.
const OvFramerate& guessFramerate(const std::vector<SccLine>& lines) {
  constexpr int kLastFilmFrame = 23;
  constexpr int kLastVideoFrame = 29;
  int highest = 0;
  bool drops = false;
  for (const SccLine& line : lines) {
    highest = std::max(highest, line.timecode.frames());
    drops |= line.timecode.df();
  }
  if (highest > kLastVideoFrame) return OvFramerate::f59p();
  if (highest > kLastFilmFrame || drops || lines.empty()) return OvFramerate::f29p();
  if (highest < kLastFilmFrame) ov_log()->warning("Framerate guess could be inaccurate, not enough frames to be sure");
  return OvFramerate::f23p();
}

// `rate` is a copy, so the drop-frame flag set here does not reach the caller's rate.
MediaTime timeOf(const OvTimecode& timecode, OvFramerate rate, const bool* dropFrame) {
  const bool ntsc =
      ovSameRate(rate.rate(), OvFramerate::f29p().rate()) || ovSameRate(rate.rate(), OvFramerate::f59p().rate());
  // An explicit `dropFrame` overrules both the rate and the ';'.
  rate.setDf(dropFrame ? *dropFrame : rate.df() || (timecode.df() && ntsc));
  // The flag decides the frame: at 29.97, 00:01:00;02 is frame 1800 with dropping and 1802
  // without.
  return MediaTime(timecode.frameNr(rate), rate, OV_TIMESCALE);
}

/// The flag of a rate that has no drop-frame counting must not reach the file: readers would take it for 29.97.
bool dropsFrames(const OvFramerate& rate) {
  // Rounding up brings 29.97 to 30 and 59.94 to 60, while 23.98 becomes 24 and gets no ';'.
  const double counted = std::ceil(rate.rate().ratio());
  return rate.df() && (counted == 30 || counted == 60);
}

/// Whether the timecode of a time names its own frame: SCC timecodes have no sign, and wrap after 23 hours.
bool hasTimecode(const MediaTime& time, const OvFramerate& rate) {
  const long long frame = time.position(rate);
  // Converts to a timecode and back: a time that wraps comes back as a smaller frame number and
  // fails. The frame is compared with INT_MAX as it is computed in 64 bits.
  return time.ticks() >= 0 && frame <= INT_MAX && time.timecode(rate).frameNr(rate) == frame;
}

}  // namespace

int OvCcData::readScc(const Any& file, int type, bool guessRate, OvFramerate& rate, const bool* dropFrame) {
  const std::optional<std::string> content = readWholeFile(file);
  if (!content) ov_log()->error("Failed to open SCC file %s.", file.utf8().c_str());
  // The list has not been touched yet, and what follows appends to it without clearing it.
  if (!content || !content->starts_with(kSignature)) return OV_ERR_SYNTAX;

  const std::vector<SccLine> lines = parseLines(*content);
  // Worked out even when the caller fixes the rate, to warn if the two differ.
  const OvFramerate& guess = guessFramerate(lines);
  if (guessRate) {
    rate = guess;
  } else if (!ovSameRate(rate.rate(), guess.rate())) {
    ov_log()->warning("SCC file %s is read at %s, but its timecodes suggest %s", file.utf8().c_str(),
                      rate.desc(true, true).asString(), guess.desc(true, true).asString());
  }

  for (const SccLine& line : lines) {
    const MediaTime time = timeOf(line.timecode, rate, dropFrame);
    // The high byte comes first: 0x9420 gives the bytes 0x94 and 0x20. The pairs are valid by
    // default.
    for (const uint16_t word : line.words) append(OvCcBytePair(time, type, word >> 8, word & 0xFF));
  }
  return OV_OK;
}

int OvCcData::writeScc(const Any& file, const OvFramerate& rate) const {
  // All times are checked before the file is opened, so a bad one leaves the target alone.
  for (const OvCcBytePair* pair : *this) {
    if (hasTimecode(pair->time, rate)) continue;
    ov_log()->error("Can not write %s, it has captions at %.3f s, and SCC timecodes count from 0 up to 24 hours.",
                    file.utf8().c_str(), pair->time.seconds());
    return OV_ERR_INVALID_VALUE;
  }

  OutputFile out(file, OutputFile::Mode::Replace);
  if (!out.ok()) {
    ov_log()->error("Can not open %s for writing.", file.utf8().c_str());
    return OV_ERR_FILE_WRITE;
  }

  out.print("%s V1.0\r\n\r\n", kSignature);
  // The inner loop advances `i`. Its first pair matches its own time, so each round writes at
  // least one pair and the loop ends.
  for (int i = 0; i < count();) {
    const MediaTime time = at(i)->time;
    const OvTimecode timecode = time.timecode(rate);
    out.print("%.2d:%.2d:%.2d%c%.2d", timecode.hours(), timecode.minutes(), timecode.seconds(),
              dropsFrames(rate) ? ';' : ':', timecode.frames());
    for (const int first = i; i < count() && at(i)->time == time; ++i) {
      OV_ASSERT(i - first < kMaxPairsPerLine);
      // A tab parts the timecode from the first word, and blanks part the others, as in
      // "00:00:01:00", tab, "9420 9420".
      out.print("%c%02x%02x", i == first ? '\t' : ' ', at(i)->d1, at(i)->d2);
    }
    out.write("\r\n\r\n");
  }
  out.write("\r\n");
  // Closing can fail too, so success is reported after it and not before.
  return out.close() ? OV_OK : OV_ERR_FILE_WRITE;
}
