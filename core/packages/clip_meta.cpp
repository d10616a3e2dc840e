/*
 * Copies a fixed choice of elements from a clip's XML into nested dictionaries and gives access to
 * start timecodes and a block of raw bytes in the same dictionary. parseP2 puts the video texts
 * where timecodePath points, so the timecode of a parsed clip can be read and replaced through the
 * accessors. Absent elements leave no entry.
 */
#include "core/packages/clip_meta.h"

#include <initializer_list>
#include <string>

#include "core/base/status.h"
#include "core/base/stream_type.h"
#include "core/xml/xml_parser.h"

namespace {

using Names = std::initializer_list<const char*>;

constexpr char kDarkKey[] = "_SonyXmlDark";

// Video stream 0 gives "video.0.StartTimecode": the list, the index in it and the entry. parseP2
// fills only that first video element.
std::string timecodePath(int type, int stream) {
  return ovFormat("%s.%d.StartTimecode", type == OV_STREAM_VIDEO ? "video" : "audio", stream);
}

// An absent element adds no key, which lets readMemo test with contains whether a memo has a text.
AnyDict childTexts(const XmlNode* node, Names names) {
  AnyDict texts;
  for (const char* name : names) {
    if (const XmlNode* child = node->child(name)) texts.set(name, child->rawData());
  }
  return texts;
}

// A group that exists but has none of the named children still becomes an empty dictionary.
void readGroup(const XmlNode* parent, const char* group, Names names, AnyDict& into) {
  if (const XmlNode* node = parent->child(group)) into.set(group, childTexts(node, names));
}

AnyDict readMemo(const XmlNode* node) {
  AnyDict memo = childTexts(node, {"Offset", "Person", "Text"});
  memo.set("MemoID", node->getAttr("MemoID"));
  // The voice description is read only for a memo without text.
  if (!memo.contains("Text")) {
    readGroup(node, "Voice", {"VoiceFormat", "VoiceSamplingRate", "VoiceBitsPerSample", "RecCondition"}, memo);
  }
  return memo;
}

AnyDict readClipMetadata(const XmlNode* node) {
  AnyDict groups = childTexts(node, {"UserClipName", "ShotMark"});
  readGroup(node, "Device", {"ModelName", "SerialNo.", "Manufacturer"}, groups);
  readGroup(node, "Access", {"Creator", "CreationDate", "LastUpdateDate", "LastUpdatePerson"}, groups);
  readGroup(node, "Scenario", {"ProgramName", "SceneNo.", "TakeNo."}, groups);
  readGroup(node, "News", {"Reporter", "Purpose", "Object"}, groups);
  readGroup(node, "Shoot", {"Shooter", "StartDate", "EndDate"}, groups);
  // Must follow the reading of "Shoot" above, which sets a new dictionary under that key and would
  // discard a location added earlier.
  if (const XmlNode* shoot = node->child("Shoot")) {
    readGroup(shoot, "Location", {"PlaceName", "Source", "Latitude", "Longitude", "Altitude"},
              groups.ensureDict("Shoot"));
  }
  if (const XmlNode* list = node->child("MemoList")) {
    AnyVector& memos = groups.ensureVector("MemoList");
    // Each child counts as a memo, whatever its element name.
    for (const XmlNode* memo : list->children()) memos.append(readMemo(memo));
  }
  return groups;
}

}  // namespace

OvMeta OvMeta::parseP2(const Any& path) {
  XmlParser parser;
  const bool isClip = parser.parseFile(path) == OV_OK && parser.topLevel()->hasName("P2Main");
  // Each step yields null when the one before failed, so the single test of video below covers a
  // parse error, a wrong top element and every missing level.
  const XmlNode* content = isClip ? parser.topLevel()->child("ClipContent") : nullptr;
  const XmlNode* essences = content ? content->child("EssenceList") : nullptr;
  const XmlNode* video = essences ? essences->child("Video") : nullptr;
  if (!video) return OvMeta(AnyDict("valid", 0));

  OvMeta meta(AnyDict("valid", 1, "format", "P2"));
  meta.ensureVector("video").append(childTexts(video, {"StartTimecode", "StartBinaryGroup"}));
  // The groups are merged in at the top level, beside "video". A clip without this element is
  // still valid.
  if (const XmlNode* metadata = content->child("ClipMetadata")) meta.update(readClipMetadata(metadata));
  return meta;
}

OvTimecode OvMeta::startTimecode(int type, int stream) const {
  // The path is passed as an argument, not as the format itself. An entry that is not a string
  // gives the default timecode.
  const Any* entry = descendant("%s", timecodePath(type, stream).c_str());
  return entry && entry->isString() ? OvTimecode(entry->asString()) : OvTimecode();
}

int OvMeta::setStartTimecode(const OvTimecode& timecode, bool df, int type, int stream) {
  // An entry of whatever kind is overwritten here, though startTimecode reads only strings.
  Any* entry = descendant("%s", timecodePath(type, stream).c_str());
  if (!entry) return OV_ERR_FAILED;
  *entry = timecode.pprint(df);
  return OV_OK;
}

void OvMeta::setSonyXmlDarkRaw(const unsigned char* data, int size) {
  // A null pointer and a size of zero or less both count as no bytes.
  if (data && size > 0) {
    set(kDarkKey, Any(static_cast<const void*>(data), size));
  } else {
    remove(kDarkKey);
  }
}

const unsigned char* OvMeta::sonyXmlDarkRaw(int* size) const {
  const std::span<const uint8_t> bytes = get(kDarkKey).asBytes();
  if (size) *size = static_cast<int>(bytes.size());
  // An empty span may still carry a pointer, so null is returned explicitly.
  return bytes.empty() ? nullptr : bytes.data();
}
