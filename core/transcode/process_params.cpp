#include "core/transcode/process_params.h"

#include "core/captions/cc_data.h"
#include "core/transcode/detail/process_records.h"
#include "core/value/record.h"

// The setters store records, so that reading them, from whichever thread, writes nothing.

namespace {

constexpr int kLastSmartRenderMode = 2;

// The record that `stored` holds, or null when it is a value of another kind.
template <class Record>
Record* recordIn(const Any& stored) {
  Any& held = const_cast<Any&>(stored);
  if constexpr (std::is_same_v<Record, AnyVector>) {
    return held.isVector() ? &held.asVector() : nullptr;
  } else {
    return makeRecord<Record>(held);
  }
}

}  // namespace

void makeProcessRecords(Any& stored) {
  ProcessParams* params = makeRecord<ProcessParams>(stored);
  if (!params) return;
  makeRecord<InOutPoints>((*params)["inOutPoints"]);
  makeRecord<FiltersState>((*params)["filters"]);
  makeRecord<OvEncodingQualityStatsSetup>((*params)["qualityStats"]);
}

InOutPoints* ProcessParams::inOutPoints() const { return recordIn<InOutPoints>(get("inOutPoints")); }

void ProcessParams::setInOutPoints(const InOutPoints& points) { asRecord<InOutPoints>(set("inOutPoints", points)); }

FiltersState* ProcessParams::filters() const { return recordIn<FiltersState>(get("filters")); }

void ProcessParams::setFilters(const FiltersState& filters) { asRecord<FiltersState>(set("filters", filters)); }

AnyVector* ProcessParams::chapterPoints() const { return recordIn<AnyVector>(get("chapters")); }

void ProcessParams::setChapterPoints(const AnyVector& frames) { set("chapters", frames); }

AnyVector* ProcessParams::audioChannelMap() const { return recordIn<AnyVector>(get("audioChannelMap")); }

void ProcessParams::setAudioChannelMap(const AnyVector& matrix) { set("audioChannelMap", matrix); }

int ProcessParams::smartRender() const { return getInt32("smartRender"); }

void ProcessParams::setSmartRender(int mode) {
  set("smartRender", mode >= 0 && mode <= kLastSmartRenderMode ? mode : 0);
}

OvEncodingQualityStatsSetup* ProcessParams::getQualityStatsSetup() const {
  return recordIn<OvEncodingQualityStatsSetup>(get("qualityStats"));
}

void ProcessParams::setQualityLog(const OvEncodingQualityStatsSetup& setup) {
  asRecord<OvEncodingQualityStatsSetup>(set("qualityStats", setup));
}

void MetaProcessParams::setCcMode(bool do608, bool do708, int fmt, bool valid608_1Fillers, bool valid608_2Fillers) {
  update({{"do608", do608},
          {"do708", do708},
          {"fmt", fmt},
          {"valid608_1Fillers", valid608_1Fillers},
          {"valid608_2Fillers", valid608_2Fillers}});
}

int MetaProcessParams::ccUserDataFmt() const { return getInt32("fmt", OV_CC_FORMAT_UNKNOWN); }
