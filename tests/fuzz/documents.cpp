// The readers of XML and INI documents.

#include <algorithm>
#include <string_view>

#include "core/base/ini_parser.h"
#include "core/base/status.h"
#include "core/base/stream_type.h"
#include "core/batch/batch_list.h"
#include "core/packages/cff_meta.h"
#include "core/packages/clip_meta.h"
#include "core/packages/dci_cpl.h"
#include "core/preset/preset_manager.h"
#include "core/preset/user_presets.h"
#include "core/xml/metafile.h"
#include "core/xml/xml_parser.h"
#include "tests/fuzz/entries.h"

namespace {

/// Segments beyond these are like the ones before them.
constexpr int kMaxSegmentsVisited = 16;

// The length is explicit because the text starts with a zero byte, at which a plain C string would
// end: 1 + 8 + 1 = 10 bytes.
constexpr std::string_view kAssetMapMark{"\0ASSETMAP\0", 10};

}  // namespace

void fuzzDictionary(FuzzInput input) {
  AnyDict dict;
  Any className;
  Any version;
  if (XmlParser::restoreDict(writeFuzzFile("dict.xml", input), dict, className, version) != OV_OK) return;
  // What was read must be written and read again.
  const char* name = className.asString();
  const std::string copy = fuzzFolder() + "dict-copy.xml";
  // The second read fills the same dict, className and version, so name, taken from className, is
  // last used by the write before it.
  if (XmlParser::storeDict(copy, dict, name, version) == OV_OK) XmlParser::restoreDict(copy, dict, className, version);
}

void fuzzPresets(FuzzInput input) {
  // A static initializer runs once per process, so the preset manager is updated before the first
  // input of this entry and not again for later ones.
  static const bool managerReady = (ovPresetMgr()->update(), true);
  (void)managerReady;
  OvUserPresets presets;
  int version = 0;
  if (presets.load(writeFuzzFile("presets.xml", input), OV_PRESETS_MERGE, &version) != OV_OK) return;
  presets.checkPresets(OV_PRESETS_DESCRIBE_INVALID | OV_PRESETS_SUBSTITUTE);
  presets.save(fuzzFolder() + "presets-copy.xml");
}

void fuzzBatchList(FuzzInput input) {
  // Loaded only: a task may name a command to run after it.
  OvBatchList list;
  if (list.load(writeFuzzFile("batch.xml", input)) != OV_OK) return;
  for (int task = 0; task < list.size(); ++task) {
    const OvTaskState& state = list.at(task);
    state.nrStreams(OV_STREAM_ALL);
    state.nrValidStreams();
    state.inputFilenames();
    // A task that claims 1000 segments is visited for its first 16, which bounds the time that one
    // input can take.
    const int segments = std::min(state.nrSegments(), kMaxSegmentsVisited);
    for (int segment = 0; segment < segments; ++segment) {
      // The three results are made anew in each round, so nothing from one segment is left in the
      // next.
      OvTaskState::Segment sources;
      AnyVector indexes;
      state.getSegment(segment, &sources, &indexes);
      TRefList<OvTaskState::File> files;
      state.getFilesForSegment(segment, &files);
      list.isSegmentEnabled(task, segment);
    }
  }
  list.save(fuzzFolder() + "batch-copy.xml");
}

void fuzzMetafile(FuzzInput input) {
  const OvMetafile metafile(writeFuzzFile("meta.xml", input));
  // The constructor does the parsing and can return no status, so errorCode tells whether there
  // are elements to visit.
  if (metafile.errorCode() != OV_OK) return;
  for (int i = 0; i < metafile.nrElements(); ++i) {
    metafile.elementName(i);
    metafile.element(i);
  }
  metafile.save(fuzzFolder() + "meta-copy.xml");
}

void fuzzIni(FuzzInput input) {
  OvIniParser parser;
  AnyVector errors;
  if (parser.load(writeFuzzFile("settings.ini", input), &errors) != OV_OK) return;
  for (int i = 0; i < parser.nrSections(); ++i) {
    const char* section = parser.section(i);
    AnyDict items;
    // A section that cannot be listed is skipped, and the sections after it are still read.
    if (parser.getSectionItems(section, &items) != OV_OK) continue;
    for (int item = 0; item < items.size(); ++item) {
      const char* key = items.getKey(item);
      parser.getValue(section, key);
      // Every value is read as text, as an integer and as a float whatever it holds, so the number
      // conversions meet arbitrary text too.
      parser.getInt64Value(section, key, 0);
      parser.getFloatValue(section, key, 0);
    }
  }
}

// One input carries two files, split at the mark. With the mark at byte 100, bytes 0 to 99 are the
// playlist and the asset map starts at 110. Without a mark the whole input is the playlist and the
// map is empty.
void fuzzPlaylist(FuzzInput input) {
  const std::string_view text = textOf(input);
  const size_t mark = text.find(kAssetMapMark);
  const size_t mapStart = mark == std::string_view::npos ? text.size() : mark + kAssetMapMark.size();
  // The map is written even when it is empty, so that the one from an earlier input does not stay
  // beside this playlist.
  writeFuzzFile("ASSETMAP", input.subspan(mapStart));
  OvDciCpl playlist;
  // Without a mark, `mark` is npos, the largest size_t, and min turns it into the length of the
  // text.
  if (playlist.read(writeFuzzFile("cpl.xml", input.first(std::min(mark, text.size())))) != OV_OK) return;
  playlist.dbgPrintf();
  for (const OvDciCplReel* reel : playlist.reels) {
    for (const OvDciCplAsset* asset : reel->assets) {
      asset->getStartPt();
      asset->getDuration();
    }
  }
}

void fuzzP2Xml(FuzzInput input) {
  // parseP2 returns no status, so the timecodes are asked for whatever it made of the file.
  const OvMeta meta = OvMeta::parseP2(writeFuzzFile("clip.xml", input));
  meta.startTimecode(OV_STREAM_VIDEO, 0);
  meta.startTimecode(OV_STREAM_AUDIO, 0);
}

void fuzzCff(FuzzInput input) {
  OvCffMeta meta;
  if (meta.parse(writeFuzzFile("cff.xml", input)) != OV_OK) return;
  meta.chapterPointsFrameNr(0, OvFramerate::f25p());
}
