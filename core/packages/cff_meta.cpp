/*
 * Walks the parsed XML tree and collects chapter times and image entries in value lists. Chapters
 * are kept as times, and chapterPointsFrameNr works out frame numbers at each call, so one parse
 * serves several frame rates. Entries that lack the expected fields are skipped and do not fail
 * the parse.
 */
#include "core/packages/cff_meta.h"

#include <climits>
#include <cmath>

#include "core/base/detail/arithmetic.h"
#include "core/base/detail/c_locale.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/base/stream_type.h"
#include "core/value/media_time.h"
#include "core/xml/xml_parser.h"

namespace {

// Beyond this many seconds the tick count would no longer fit a signed 64-bit integer.
constexpr double kMaxSeconds = LLONG_MAX / OV_TIMESCALE;
constexpr double kSameTimeTolerance = 1e-10;
constexpr const char* kImageFields[] = {"md:Width", "md:Height", "md:Encoding", "md:TrackReference"};

AnyVector readChapters(const XmlNode* list) {
  AnyVector times;
  if (!list) return times;
  for (const XmlNode* chapter : list->children()) {
    const XmlNode* entry = chapter->child("mddece:EntryTimecode");
    if (!entry) continue;
    const double seconds = parseDouble(entry->data());
    // The comparison is also false for NaN, so such an entry is dropped too.
    if (std::abs(seconds) < kMaxSeconds) times.append(MediaTime(seconds, OV_TIMESCALE));
  }
  return times;
}

// The four fields must be the first children, in this order, because readImages then reads them by
// position. Further children are ignored.
bool hasImageFields(const XmlNode* node) {
  for (int i = 0; i < std::ssize(kImageFields); ++i) {
    if (i >= node->nrChildren() || !node->child(i)->hasName(kImageFields[i])) return false;
  }
  return true;
}

AnyVector readImages(const XmlNode* root) {
  AnyVector images;
  for (const XmlNode* node : root->children()) {
    const bool required = node->hasName("mddece:RequiredImages");
    if ((!required && !node->hasName("mddece:OptionalImages")) || !hasImageFields(node)) continue;
    images.append(AnyDict{{"Width", parseInt(node->child(0)->data())},
                          {"Height", parseInt(node->child(1)->data())},
                          {"Encoding", node->child(2)->rawData()},
                          {"URI", node->child(3)->rawData()},
                          {"required", required}});
  }
  return images;
}

// Starts from the position of the time and steps up while the frame begins too early. At 25 frames
// per second, 1.01 s gives frame 26: frame 25 starts at 1.0 s and frame 26 at 1.04 s. The
// tolerance keeps rounding errors from adding a frame, and the INT_MAX test keeps the increment
// from overflowing.
int firstFrameFrom(const MediaTime& time, const OvFramerate& rate) {
  if (rate.rate().ratio() <= 0) return 0;
  int frame = saturateTo<int>(time.position(rate));
  while (frame < INT_MAX && time.seconds() - MediaTime(frame, rate, OV_TIMESCALE).seconds() > kSameTimeTolerance) {
    ++frame;
  }
  return frame;
}

}  // namespace

int OvCffMeta::parse(const Any& path) {
  XmlParser parser;
  if (parser.parseFile(path) != OV_OK) {
    ov_log()->error("Cannot parse %s, invalid xml.", path.utf8().c_str());
    return OV_ERR_SYNTAX;
  }
  _chapterLists.append(readChapters(parser.topLevel()->child("mddece:Chapters")));
  _imageTracks = readImages(parser.topLevel());
  return OV_OK;
}

const AnyVector* OvCffMeta::chapterPoints(int index) const {
  return _chapterLists[index].isVector() ? &_chapterLists[index].asVector() : nullptr;
}

AnyVector OvCffMeta::chapterPointsFrameNr(int index, const OvFramerate& rate) const {
  AnyVector frames;
  for (const Any& time : _chapterLists[index].asVector()) frames.append(firstFrameFrom(time.asMediaTime(), rate));
  return frames;
}

int OvCffMeta::nrStreams(int typeMask) const {
  // Counts add up over the mask: video and audio together give 3.
  return (typeMask & OV_STREAM_VIDEO ? 1 : 0) + (typeMask & OV_STREAM_AUDIO ? 2 : 0) +
         (typeMask & OV_STREAM_SUBPIC ? 1 : 0);
}
