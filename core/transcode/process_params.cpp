/*
 * Stores each processing setting under a string key and gives typed access to it. Getters return a
 * pointer to the stored value itself, or null when the key holds another kind of value, so callers
 * can edit a setting in place. Setters replace the whole entry.
 */
#include "core/transcode/process_params.h"

#include <string_view>

#include "core/captions/cc_data.h"
#include "core/value/record.h"

namespace {

// The highest mode that setSmartRender stores as given.
constexpr int kLastSmartRenderMode = 2;

struct RecordPlace {
  std::string_view key;
  void (*place)(Any& value);
};

// Chapters and the channel map are not listed, since they are read back as plain vectors.
constexpr RecordPlace kRecordPlaces[] = {{"inOutPoints", placeRecord<InOutPoints>},
                                         {"filters", placeRecord<FiltersState>},
                                         {"qualityStats", placeRecord<OvEncodingQualityStatsSetup>}};

// The record that `stored` holds, or null when it is a value of another kind. The accessors hand it out for edits.
template <class Record>
Record* recordIn(const Any& stored) {
  // The kind to expect follows from the record's base class: InOutPoints derives from a vector, so
  // a dictionary under its key gives null.
  if (std::is_base_of_v<AnyVector, Record> ? !stored.isVector() : !stored.isDict()) return nullptr;
  // A plain AnyVector is no record class, so it is taken from the value directly and not through
  // asRecord.
  if constexpr (std::is_same_v<Record, AnyVector>) {
    return &const_cast<Any&>(stored).asVector();
  } else {
    return const_cast<Record*>(&asRecord<Record>(stored));
  }
}

}  // namespace

void ProcessParams::_adoptPlace(std::string_view key, Any& value) {
  for (const auto& [placeKey, place] : kRecordPlaces) {
    if (key == placeKey) place(value);
  }
}

InOutPoints* ProcessParams::inOutPoints() const { return recordIn<InOutPoints>(get("inOutPoints")); }

void ProcessParams::setInOutPoints(const InOutPoints& points) { set("inOutPoints", points); }

FiltersState* ProcessParams::filters() const { return recordIn<FiltersState>(get("filters")); }

void ProcessParams::setFilters(const FiltersState& filters) { set("filters", filters); }

AnyVector* ProcessParams::chapterPoints() const { return recordIn<AnyVector>(get("chapters")); }

void ProcessParams::setChapterPoints(const AnyVector& frames) { set("chapters", frames); }

AnyVector* ProcessParams::audioChannelMap() const { return recordIn<AnyVector>(get("audioChannelMap")); }

void ProcessParams::setAudioChannelMap(const AnyVector& matrix) { set("audioChannelMap", matrix); }

int ProcessParams::smartRender() const { return getInt32("smartRender"); }

// A mode outside 0 to 2 is stored as 0, so 3 and -1 both give 0.
void ProcessParams::setSmartRender(int mode) {
  set("smartRender", mode >= 0 && mode <= kLastSmartRenderMode ? mode : 0);
}

OvEncodingQualityStatsSetup* ProcessParams::getQualityStatsSetup() const {
  return recordIn<OvEncodingQualityStatsSetup>(get("qualityStats"));
}

void ProcessParams::setQualityLog(const OvEncodingQualityStatsSetup& setup) { set("qualityStats", setup); }

void MetaProcessParams::setCcMode(bool do608, bool do708, int fmt, bool valid608_1Fillers, bool valid608_2Fillers) {
  update({{"do608", do608},
          {"do708", do708},
          {"fmt", fmt},
          {"valid608_1Fillers", valid608_1Fillers},
          {"valid608_2Fillers", valid608_2Fillers}});
}

// Falls back to the unknown format when `fmt` has not been set.
int MetaProcessParams::ccUserDataFmt() const { return getInt32("fmt", OV_CC_FORMAT_UNKNOWN); }
