#pragma once

#include "core/base/export.h"
#include "core/value/any_vector.h"
#include "core/value/record.h"

/// The form of a quality report.
enum OvPSNRLogType : int {
  OV_PSNR_LOG_TEXT = 0,
};

/// Which segments a quality report lists.
enum OvPSNRLogThresholdType : int {
  OV_PSNR_THRESHOLD_ABSOLUTE = 0,  ///< Those below the threshold, in dB.
  OV_PSNR_THRESHOLD_RELATIVE = 1,  ///< Those further below the mean than the threshold.
  OV_PSNR_THRESHOLD_NONE = 2,      ///< All of them.
  OV_PSNR_THRESHOLD_WORST = 3,     ///< The worst; the threshold is their number.
};

/// The quality reports wanted of a video encoder, one dictionary for each.
class OV_API OvEncodingQualityStatsSetup : public OvRecord<OvEncodingQualityStatsSetup, AnyVector> {
 public:
  OvEncodingQualityStatsSetup() = default;

  /// `segment` is the number of frames that are judged together.
  int addQcLog(const Any& file, OvPSNRLogType logType, OvPSNRLogThresholdType thrType, double threshold, int segment);
  /// OV_ERR_INVALID_PARAM for an index out of range. Each pointer may be null.
  int getLog(int index, Any& file, OvPSNRLogType* logType, OvPSNRLogThresholdType* thrType, double* threshold,
             int* segment) const;

 protected:
  OvEncodingQualityStatsSetup(RecordContents contents, AnyVector logs) : OvRecord(contents, std::move(logs)) {}
};
