/*
 * Reads a composition playlist together with the asset map in its folder and builds reels of
 * assets with file, rate and times. After both files are parsed and their top elements checked,
 * the map becomes a dictionary from UUID text to file, in which each playlist asset is looked up.
 * Unusable assets and reels are left out while the rest is kept; a playlist without a readable id
 * or without a reel list fails as a whole.
 */
#include "core/packages/dci_cpl.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "core/arch/detail/file_system.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/ascii.h"
#include "core/base/detail/c_locale.h"
#include "core/base/detail/find_entry.h"
#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/base/stream_type.h"
#include "core/xml/xml_parser.h"

namespace {

// Tried in this order, so the first name wins when a folder holds several.
constexpr const char* kAssetMapNames[] = {"ASSETMAP.xml", "ASSETMAP", "assetmap.xml", "assetmap"};
// 32 hexadecimal digits and 4 hyphens.
constexpr size_t kUuidLength = 36;
constexpr double kMinRate = 0.1;
constexpr double kMaxRate = 200.0;

// Ties the element name of an asset to its stream type. readKind rejects elements that are not in
// the table below.
struct AssetKind {
  const char* element;
  int type;
  bool stereoscopic;
};

constexpr AssetKind kAssetKinds[] = {{"MainPicture", OV_STREAM_VIDEO, false},
                                     {"MainStereoscopicPicture", OV_STREAM_VIDEO, true},
                                     {"MainSound", OV_STREAM_AUDIO, false}};

// Accepts a null node, so lookups several levels deep can be nested without a test at each level.
const XmlNode* childOf(const XmlNode* node, const char* name) { return node ? node->child(name) : nullptr; }

Any childText(const XmlNode* node, const char* name) {
  const XmlNode* child = node->child(name);
  return child ? child->rawData() : Any();
}

std::optional<DciUuid> parseId(const XmlNode* parent) {
  constexpr std::string_view kScheme = "uuid:";
  const XmlNode* node = childOf(parent, "Id");
  std::string_view text = trimAsciiSpace(node ? node->data() : "");
  if (const size_t at = text.find(kScheme); at != text.npos) text.remove_prefix(at + kScheme.size());
  // Also guards the substr calls below, which throw for an offset beyond the end of the text.
  if (text.size() < kUuidLength) return std::nullopt;

  const auto hexAt = [&](size_t offset, size_t length = std::string_view::npos) {
    // Without a length, strtoul runs on to the next hyphen, which ends the number.
    return std::strtoul(std::string(text.substr(offset, length)).c_str(), nullptr, 16);
  };
  DciUuid id{uint32_t(hexAt(0)), uint16_t(hexAt(9)), uint16_t(hexAt(14)), uint16_t(hexAt(19))};
  // These digits have no hyphens between them, so they are cut out two at a time, from offset 24
  // on.
  for (size_t i = 0; i < std::size(id.group5); ++i) id.group5[i] = uint8_t(hexAt(24 + 2 * i, 2));
  return id;
}

// Expects numerator and denominator with a space between them: "24000 1001" is about 23.976. A
// single number gives no rate, and neither does a ratio outside kMinRate to kMaxRate.
std::optional<OvFramerate> parseRate(const XmlNode* node) {
  const std::string text(trimAsciiSpace(node ? node->data() : ""));
  const size_t lastBlank = text.rfind(' ');
  if (lastBlank == text.npos) return std::nullopt;
  const OvRatio rate(parseInt(text.c_str()), parseInt(text.c_str() + lastBlank));
  if (rate.ratio() < kMinRate || rate.ratio() > kMaxRate) return std::nullopt;
  return OvFramerate(rate);
}

/// The name of the file that an asset map's "Path" stands for; empty when there is none in the package's own folder.
std::string assetFileName(const XmlNode* path) {
  std::string name(trimAsciiSpace(path->data()));
  // Done first, so that the search for the last slash finds separators of both kinds.
  std::ranges::replace(name, '\\', '/');
  if (const size_t lastSlash = name.rfind('/'); lastSlash != name.npos) {
    name = name.starts_with("file:/") ? name.substr(lastSlash + 1) : "";
  }
  return name == "." || name == ".." ? "" : name;
}

/// Whether the file, once its links are followed, lies outside the folder, resolved as `root`. A link to a file that is
/// not there is judged by where it points, and an endless chain of links leaves.
bool leavesFolder(const std::optional<std::string>& root, const Any& file) {
  // A folder that cannot be resolved gives nothing to compare with, so the file counts as outside.
  if (!root) return true;
  const std::optional<std::string> end = followLinks(systemPath(file));
  const std::optional<std::string> resolved = end ? resolvedPath(*end) : std::nullopt;
  if (!resolved) return true;
  // The paths are compared by component, not as text: for the root /pack, the file /pack2/a gives
  // "../pack2/a" and is outside, although the strings begin alike.
  const std::filesystem::path within = std::filesystem::path(*resolved).lexically_relative(*root);
  return within.empty() || *within.begin() == "..";
}

AnyDict readAssetMap(const XmlNode* assetMap, const Any& folder) {
  AnyDict assets;
  const XmlNode* list = assetMap->child("AssetList");
  if (!list) return assets;
  const std::optional<std::string> root = resolvedPath(systemPath(folder));
  for (const XmlNode* node : list->children()) {
    const XmlNode* path = childOf(childOf(node->child("ChunkList"), "Chunk"), "Path");
    // The id is written back with text() to form the key, so upper and lower case spellings of a
    // UUID meet in the same entry. When an id occurs twice, the later asset replaces the earlier
    // one.
    const std::optional<DciUuid> id = parseId(node);
    if (!node->hasName("Asset") || !path || !id) continue;
    const std::string name = assetFileName(path);
    if (name.empty()) continue;
    const Any found = findEntry(folder, name);
    // A file that findEntry does not find still gets a path, so a missing file does not remove its
    // asset from the map.
    const Any file = found.isValid() ? found : OvFile::joinPath(folder, name);
    // An entry without a path stands for a file that a link takes out of the package.
    assets.set(id->text(),
               leavesFolder(root, file) ? AnyDict("filename", name) : AnyDict("filename", name, "path", file));
  }
  return assets;
}

// All names are tried as plain paths before the first findEntry lookup. An invalid result tells
// read that there is no asset map.
Any findAssetMap(const Any& folder) {
  for (const char* name : kAssetMapNames) {
    if (Any path = OvFile::joinPath(folder, name); OvFile::isFile(path)) return path;
  }
  for (const char* name : kAssetMapNames) {
    if (Any path = findEntry(folder, name); OvFile::isFile(path)) return path;
  }
  return {};
}

// Needs asset.editRate to be set, because the elements count edit units: 48 units at a rate of 24
// are 2 seconds. An absent element leaves its field as it was. An entry point may be 0, but a
// duration must be at least 1.
bool readTimes(const XmlNode* node, OvDciCplAsset& asset) {
  const struct {
    const char* element;
    const char* label;
    int least;
    // Refers to the field of the asset, so the loop below writes straight into it.
    MediaTime& time;
  } fields[] = {{"IntrinsicDuration", "Intrinsic duration", 1, asset.intrinsicDuration},
                {"EntryPoint", "Entry point", 0, asset.entryPoint},
                {"Duration", "Duration", 1, asset.duration}};
  for (const auto& field : fields) {
    const XmlNode* element = node->child(field.element);
    if (!element) continue;
    const int units = parseInt(element->data());
    if (units < field.least) {
      ov_dbg()->info("[CplParser] %s invalid", field.label);
      return false;
    }
    field.time = MediaTime(units, asset.editRate, OV_TIMESCALE);
  }
  return true;
}

bool readKind(const XmlNode* node, OvDciCplAsset& asset) {
  const auto kind = std::ranges::find_if(kAssetKinds, [&](const AssetKind& k) { return node->hasName(k.element); });
  if (kind == std::end(kAssetKinds)) {
    ov_dbg()->info("Unknown node type for id %s", asset.id.text().c_str());
    return false;
  }
  asset.type = kind->type;
  asset.stereoscopic = kind->stereoscopic;
  if (asset.type == OV_STREAM_AUDIO) {
    asset.language = childText(node, "Language");
  } else {
    // A missing or unreadable frame rate does not reject the asset; the value already there stays.
    asset.frameRate = parseRate(node->child("FrameRate")).value_or(asset.frameRate);
  }
  return true;
}

// Null means that the asset is to be left out. Nodes without an id, an edit rate or an intrinsic
// duration are passed over silently; later refusals are logged.
std::unique_ptr<OvDciCplAsset> parseAsset(const XmlNode* node, const AnyDict& assets) {
  const std::optional<DciUuid> id = parseId(node);
  const XmlNode* rateNode = node->child("EditRate");
  if (!id || !rateNode || !node->child("IntrinsicDuration")) return nullptr;
  if (!assets.contains(id->text())) {
    ov_log()->warning("[CplParser] Ignoring asset id=%s, no match in asset file found", id->text().c_str());
    return nullptr;
  }
  const AnyDict& entry = assets.getDict(id->text());
  // The map has the asset, but readAssetMap withheld its path because the file lies outside the
  // folder.
  if (!entry.contains("path")) {
    ov_log()->warning("[CplParser] Ignoring asset id=%s, its file %s leaves the package", id->text().c_str(),
                      entry["filename"].utf8().c_str());
    return nullptr;
  }
  const std::optional<OvFramerate> rate = parseRate(rateNode);
  if (!rate) {
    ov_dbg()->info("[CplParser] Edit rate %s invalid", rateNode->data());
    return nullptr;
  }

  auto asset = std::make_unique<OvDciCplAsset>();
  asset->id = *id;
  asset->filename = entry["path"];
  asset->annotationText = childText(node, "AnnotationText");
  asset->editRate = *rate;
  // The order counts: readTimes converts with the edit rate assigned just above.
  if (!readTimes(node, *asset) || !readKind(node, *asset)) asset.reset();
  return asset;
}

}  // namespace

std::string DciUuid::text() const {
  // Lower case and zero padding give each UUID exactly one spelling, which the asset dictionary
  // needs for its keys.
  std::string result = ovFormat("%08x-%04x-%04x-%04x-", group1, group2, group3, group4);
  for (const uint8_t byte : group5) result += ovFormat("%02x", byte);
  return result;
}

MediaTime OvDciCplAsset::getStartPt() const { return entryPoint.ticks() > 0 ? entryPoint : MediaTime(); }

// Without a duration of its own, an asset plays from its start point to its end. With 100 units in
// the file and an entry point of 10, that makes 90; a given duration of 80 is returned as it is,
// and one of 95 fails the assertion.
MediaTime OvDciCplAsset::getDuration() const {
  const MediaTime rest = intrinsicDuration - getStartPt();
  if (duration.ticks() < 1) return rest;
  OV_ASSERT(duration <= rest);
  return duration;
}

int OvDciCpl::read(const Any& path) {
  const std::string name = path.utf8();
  XmlParser cplParser;
  if (cplParser.parseFile(path) != OV_OK) {
    ov_log()->error("[OvDciCpl]failed to parse cpl %s", name.c_str());
    return OV_ERR_SYNTAX;
  }
  const Any folder = OvFile::getPath(path);
  const Any mapPath = findAssetMap(folder);
  if (!mapPath.isValid()) {
    ov_log()->error("[OvDciCpl]failed to find asset map for %s", name.c_str());
    return OV_ERR_SYNTAX;
  }
  XmlParser mapParser;
  // A failure is only logged at this point; the test of the map's top element below decides
  // whether reading ends.
  if (mapParser.parseFile(mapPath) != OV_OK) {
    ov_log()->error("[OvDciCpl]failed to parse asset map %s", mapPath.utf8().c_str());
  }

  XmlNode* cpl = cplParser.topLevel();
  XmlNode* assetMap = mapParser.topLevel();
  if (!cpl->hasName("CompositionPlaylist")) {
    ov_log()->error("[OvDciCpl]%s not a composition playlist", name.c_str());
    return OV_ERR_SYNTAX;
  }
  if (!assetMap || !assetMap->hasName("AssetMap")) {
    ov_log()->error("[OvDciCpl]%s not an asset map", mapPath.utf8().c_str());
    return OV_ERR_SYNTAX;
  }
  // The parsing functions look up elements by bare names such as "ReelList", so this comes before
  // them.
  cpl->stripXMLNamespace(true);
  assetMap->stripXMLNamespace(true);
  if (_parseMeta(cpl, assetMap) != OV_OK || _parseReels(cpl, assetMap, folder) != OV_OK) return OV_ERR_SYNTAX;
  // Both paths are set last, so a failed read leaves them unchanged, even though the metadata may
  // already be replaced.
  cplPath = path;
  assetMapPath = mapPath;
  return OV_OK;
}

int OvDciCpl::_parseMeta(const XmlNode* cpl, const XmlNode*) {
  const std::optional<DciUuid> ownId = parseId(cpl);
  // Checked before the first assignment, so that a playlist without an id changes none of the
  // fields.
  if (!ownId) return OV_ERR_FAILED;
  id = *ownId;
  annotationText = childText(cpl, "AnnotationText");
  issueDate = childText(cpl, "IssueDate");
  issuer = childText(cpl, "Issuer");
  creator = childText(cpl, "Creator");
  contentTitleText = childText(cpl, "ContentTitleText");
  contentKind = childText(cpl, "ContentKind");

  contentVersion = {};
  // A version without an "Id" leaves contentVersion empty. One whose id cannot be read keeps its
  // label and gets a default id.
  if (const XmlNode* version = cpl->child("ContentVersion"); childOf(version, "Id")) {
    contentVersion = {parseId(version).value_or(DciUuid()), childText(version, "LabelText")};
  }
  parseRatingList(ratings, cpl->child("RatingList"));
  return OV_OK;
}

// The list owns its ratings, so the old ones are deleted before the pointers are cleared. This
// also happens for a null node, which leaves the list empty.
void OvDciCpl::parseRatingList(TPtrList<OvDciCplRating>& list, const XmlNode* node) {
  for (const OvDciCplRating* rating : list) delete rating;
  list.clear();
  if (!node) return;
  for (const XmlNode* rating : node->children()) {
    if (!rating->child("Agency") || !rating->child("Label")) continue;
    list.append(new OvDciCplRating{childText(rating, "Agency"), childText(rating, "Label")});
  }
}

int OvDciCpl::_parseReels(const XmlNode* cpl, const XmlNode* assetMap, const Any& folder) {
  const XmlNode* list = cpl->child("ReelList");
  if (!list) return OV_ERR_FAILED;
  // Built once and shared by all reels, since it resolves links for each file of the package.
  const AnyDict assets = readAssetMap(assetMap, folder);
  for (const XmlNode* node : list->children()) {
    if (OvDciCplReel* reel = node->hasName("Reel") ? parseReel(node, assets) : nullptr) reels.append(reel);
  }
  // Skipped reels are no error, so the result is OV_OK even when none could be used.
  return OV_OK;
}

// The caller owns the returned reel. Null stands for a reel without an id or asset list, and for
// one in which no asset was usable.
OvDciCplReel* OvDciCpl::parseReel(const XmlNode* node, const AnyDict& assets) {
  const std::optional<DciUuid> reelId = parseId(node);
  const XmlNode* list = node->child("AssetList");
  if (!reelId || !list) return nullptr;

  auto reel = std::make_unique<OvDciCplReel>();
  reel->id = *reelId;
  reel->annotationText = childText(node, "AnnotationText");
  for (const XmlNode* child : list->children()) {
    // From here on the reel's list holds the raw pointer; a rejected asset comes back as null and
    // is not added.
    if (auto asset = parseAsset(child, assets)) reel->assets.append(asset.release());
  }
  return reel->assets.empty() ? nullptr : reel.release();
}
