/*
 * Keeps a list of subtitles that it owns: fills it from SRT or SUB files, writes it out, and finds
 * the one shown at a given time. A search goes from cheap guesses near the last hit to an index
 * that is built only when those fail. Whatever may change the list or its times has to drop that
 * index. The frame rate given on loading is kept, since saving as SUB and changing the rate both
 * count frames by it.
 */
#include "core/captions/subtitles.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/detail/input_file.h"
#include "core/base/detail/output_file.h"
#include "core/base/file.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/captions/detail/cue_index.h"
#include "core/captions/detail/subtitle_parser.h"
#include "core/captions/detail/text_lines.h"

namespace {

constexpr int kNotFound = -1;

// Running out of memory is reported like an unreadable file, so parseFile has one failure to
// handle.
std::optional<std::string> readText(const Any& file) {
  try {
    const std::optional<std::string> bytes = readWholeFile(file);
    if (bytes) return decodeSubtitleFile(*bytes);
  } catch (const std::bad_alloc&) {
    ov_log()->error("parseFile() internal error");
  }
  return std::nullopt;
}

std::string clockText(const MediaTime& time) {
  const OvTime clock = time.time();
  return ovFormat("%02i:%02i:%02i,%03i", clock.hours, clock.minutes, clock.seconds, clock.milliseconds);
}

std::string srtEntry(const OvSubtitle& subtitle, int number, const char* lineEnd) {
  std::string entry = std::to_string(number) + lineEnd;
  entry += clockText(subtitle.start) + " --> " + clockText(subtitle.end) + lineEnd;
  // Named because splitAt returns views into it, which must stay valid through the loop.
  const std::string text = subtitle.text.utf8();
  for (const std::string_view row : splitAt(text, {&OvSubtitle::OV_ROW_SEPARATOR, 1})) {
    entry.append(row).append(lineEnd);
  }
  // The additional line end makes the empty line that closes an SRT cue.
  return entry + lineEnd;
}

std::string subEntry(const OvSubtitle& subtitle, const OvFramerate& rate) {
  return ovFormat("{%lld}{%lld}%s\r\n", subtitle.start.position(rate), subtitle.end.position(rate),
                  subtitle.text.utf8().c_str());
}

}  // namespace

OvSubtitles::OvSubtitles() = default;

OvSubtitles::OvSubtitles(const OvSubtitles& other) : OvSubtitles() { *this = other; }

OvSubtitles& OvSubtitles::operator=(const OvSubtitles& other) {
  // Without this test, assigning a list to itself would delete the cues before they are copied.
  if (this == &other) return *this;
  _deleteAll();
  // Each cue is copied, so both lists own their own. The index is not taken over; a search builds
  // it anew when needed.
  for (const OvSubtitle* subtitle : other) _append(*subtitle);
  _format = other._format;
  _rate = other._rate;
  _lastFound = other._lastFound;
  return *this;
}

OvSubtitles::~OvSubtitles() { _deleteAll(); }

OvSubtitle& OvSubtitles::at(int index) {
  _index.reset();  // The caller may change the times.
  return *TPtrList::at(index);
}

void OvSubtitles::_append(const OvSubtitle& subtitle) {
  _index.reset();
  // The unique_ptr frees the copy if append throws. Only after that has succeeded does the list
  // own it.
  auto copy = std::make_unique<OvSubtitle>(subtitle);
  append(copy.get());
  copy.release();
}

void OvSubtitles::_deleteAll() {
  _index.reset();
  for (OvSubtitle* subtitle : *this) delete subtitle;
  clear();
}

// Adds the cues to those already in the list. Rate and format are set before the file is read and
// stay so on failure.
int OvSubtitles::parseFile(const Any& file, const OvFramerate& rate) {
  _rate = rate;
  _lastFound = 0;
  const std::string ext = file.isText() ? OvFile::getExt(file, true).utf8() : "";
  if (ext != "srt" && ext != "sub") {
    ov_log()->error("Error: Unsupported subtitle format %s", ext.c_str());
    return OV_ERR_FAILED;
  }
  _format = ext == "srt" ? OV_SUBTITLES_SRT : OV_SUBTITLES_SUB;
  const std::optional<std::string> text = readText(file);
  if (!text) return OV_ERR_FAILED;

  ParsedSubtitles parsed = _format == OV_SUBTITLES_SUB ? parseSub(*text, rate) : parseSrt(*text);
  if (_format == OV_SUBTITLES_SUB && parsed.subtitles.empty()) {
    ov_dbg()->warning("Failed to parse .sub. Maybe it's a srt, try it");
    _format = OV_SUBTITLES_SRT;
    // Replaces the whole result, including the damage noted while reading the text as SUB.
    parsed = parseSrt(*text);
  }
  if (parsed.subtitles.empty()) {
    ov_log()->error("Cannot parse the specified subtitle file %s", file.utf8().c_str());
    return OV_ERR_FAILED;
  }
  for (const OvSubtitle& subtitle : parsed.subtitles) _append(subtitle);
  // The readable cues of a damaged file stay in the list even though the call reports failure.
  return parsed.damaged ? OV_ERR_FAILED : OV_OK;
}

int OvSubtitles::saveToFile(Any file, int format) const {
  OutputFile out(file, OutputFile::Mode::Replace);
  if (!out.ok()) return OV_ERR_FAILED;
  for (int i = 0; i < size(); ++i) {
    if (format == OV_SUBTITLES_SRT) {
      out.write(srtEntry(at(i), i + 1, "\r\n"));
      // The copy for the console has plain LF, while the file gets CR LF.
      std::fputs(srtEntry(at(i), i + 1, "\n").c_str(), stdout);
    } else if (format == OV_SUBTITLES_SUB) {
      const std::string entry = subEntry(at(i), _rate);
      out.write(entry);
      std::fputs(entry.c_str(), stdout);
    }
  }
  return out.close() ? OV_OK : OV_ERR_FAILED;
}

OvSubtitle* OvSubtitles::find(const MediaTime& time) {
  const int index = _search(time);
  if (index == kNotFound) return nullptr;
  // The caller may have changed the times of the one found last, which is tried first only while it is that.
  if (_index && index != _lastFound && _lastFound < size() &&
      !_index->isCurrent(_lastFound, *TPtrList::at(_lastFound))) {
    _index.reset();
  }
  _lastFound = index;
  return TPtrList::at(index);
}

// Takes any index, so the guesses in _search need no range checks. Both ends count: where one cue
// ends at 4 s and the next starts at 4 s, both are shown at that moment.
bool OvSubtitles::_isShown(int index, const MediaTime& time) const {
  return index >= 0 && index < size() && at(index).start <= time && time <= at(index).end;
}

// The order of these attempts decides between subtitles that overlap.
int OvSubtitles::_search(const MediaTime& time) {
  // In playback the wanted cue is usually the last one found or the one after it.
  for (const int index : {_lastFound, _lastFound + 1}) {
    if (_isShown(index, time)) return index;
  }

  int probe = size() / 2;
  bool later = false;
  // Steps are halved as in a binary search. With 100 cues the probe starts at 50 and moves by 27,
  // 13, 6, 3 and 1, which together reach either end.
  for (int step = size() / 4 + 2; step > 0; step /= 2) {
    if (_isShown(probe, time)) return probe;
    // A probe outside the list keeps the last direction. The const at() is used because the other
    // one would drop the index.
    if (probe >= 0 && probe < size()) later = time > std::as_const(*this).at(probe).end;
    probe += later ? step : -step;
  }
  constexpr int kNearby = 10;
  // The probes may stop slightly off, so the surroundings are tried from the lowest up: 30 to 49
  // for a probe of 40.
  for (int index = probe - kNearby; index < probe + kNearby; ++index) {
    if (_isShown(index, time)) return index;
  }

  // One cue with wild times, or a file out of order, leads the probes astray: the first shown then is the one. Of the
  // times in the index only those of the one found last can have changed since, and it was tried first.
  if (!_index) {
    try {
      _index = std::make_unique<CueIndex>(static_cast<const TPtrList<OvSubtitle>&>(*this));
    } catch (const std::bad_alloc&) {
      // Without the memory for an index the cues are looked through, as a frame must still get its subtitle.
    }
  }
  if (_index && _index->covers(time)) {
    const int index = _index->lowestShown(time);
    // A hit is checked against the cue itself before it is returned.
    if (index == kNotFound || _isShown(index, time)) return index;
    _index.reset();  // It has changed since.
  }
  for (int index = 0; index < size(); ++index) {
    if (_isShown(index, time)) return index;
  }
  return kNotFound;
}

// Keeps the frame numbers and moves the times: frame 100 is at 4 s with 25 frames a second and at
// 2 s with 50. The positions need the old rate, so _rate is replaced last.
void OvSubtitles::changeFramerate(const OvFramerate& rate) {
  _index.reset();
  if (rate.rate() != _rate.rate()) {
    for (OvSubtitle* subtitle : *this) {
      subtitle->start = MediaTime(subtitle->start.position(_rate), rate, OV_TIMESCALE);
      subtitle->end = MediaTime(subtitle->end.position(_rate), rate, OV_TIMESCALE);
    }
  }
  _rate = rate;
}
