#pragma once

#include "core/base/export.h"
#include "core/transcode/filters_state.h"
#include "core/transcode/in_out_points.h"
#include "core/transcode/quality_stats_setup.h"
#include "core/value/any_dict.h"
#include "core/value/record.h"

/// The processing settings of one link, or a task's defaults for one stream type.
/// The setters store copies. The pointers lead into the record, and are null for a setting that is absent.
class OV_API ProcessParams : public OvRecord<ProcessParams, AnyDict> {
 public:
  ProcessParams() = default;
  explicit ProcessParams(const AnyDict& dict) : OvRecord(dict) {}

  InOutPoints* inOutPoints() const;
  void setInOutPoints(const InOutPoints& points);
  FiltersState* filters() const;
  void setFilters(const FiltersState& filters);
  /// Input frame numbers, as Int32 or Int64.
  AnyVector* chapterPoints() const;
  void setChapterPoints(const AnyVector& frames);
  /// A connection matrix; see AudioJobDescription.
  AnyVector* audioChannelMap() const;
  void setAudioChannelMap(const AnyVector& matrix);
  /// 0 for no smart rendering, else the mode that the encoder is given.
  int smartRender() const;
  /// Any other mode than 1 and 2 is stored as 0.
  void setSmartRender(int mode);
  OvEncodingQualityStatsSetup* getQualityStatsSetup() const;
  void setQualityLog(const OvEncodingQualityStatsSetup& setup);

 protected:
  friend OvRecord;

  ProcessParams(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}
  /// "inOutPoints", "filters" and "qualityStats" are their records.
  static void _adoptPlace(std::string_view key, Any& value);
};

/// The closed-caption settings of a meta source, which the video encoder receives as its "ccMode".
class OV_API MetaProcessParams : public AnyDict {
 public:
  MetaProcessParams() = default;
  explicit MetaProcessParams(const AnyDict& dict) : AnyDict(dict) {}

  /// `fmt` is one of the OV_CC_FORMAT_ constants.
  void setCcMode(bool do608, bool do708, int fmt, bool valid608_1Fillers, bool valid608_2Fillers);

  bool doCc608() const { return getInt32("do608") != 0; }
  bool doCc708() const { return getInt32("do708") != 0; }
  /// OV_CC_FORMAT_UNKNOWN when it is not set.
  int ccUserDataFmt() const;
  bool valid608_1Fillers() const { return getInt32("valid608_1Fillers") != 0; }
  bool valid608_2Fillers() const { return getInt32("valid608_2Fillers") != 0; }
};
