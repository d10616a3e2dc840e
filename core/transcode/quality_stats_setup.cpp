/*
 * Keeps each wanted report as a dictionary in the vector that the class extends, and reads it back
 * by index. `addQcLog` and `getLog` share the key names and value types, so a change to one needs
 * the same change in the other.
 */
#include "core/transcode/quality_stats_setup.h"

#include "core/base/status.h"
#include "core/value/any_dict.h"

int OvEncodingQualityStatsSetup::addQcLog(const Any& file, OvPSNRLogType logType, OvPSNRLogThresholdType thrType,
                                          double threshold, int segment) {
  append(AnyDict{
      {"file", file}, {"logType", logType}, {"thrType", thrType}, {"segment", segment}, {"threshold", threshold}});
  return OV_OK;
}

int OvEncodingQualityStatsSetup::getLog(int index, Any& file, OvPSNRLogType* logType, OvPSNRLogThresholdType* thrType,
                                        double* threshold, int* segment) const {
  // Checked before anything is written, so a bad index leaves the caller's variables as they were.
  if (index < 0 || index >= size()) return OV_ERR_INVALID_PARAM;
  const AnyDict& log = at(index).asDict();
  file = log["file"];
  if (logType) *logType = static_cast<OvPSNRLogType>(log["logType"].asInt32());
  if (thrType) *thrType = static_cast<OvPSNRLogThresholdType>(log["thrType"].asInt32());
  if (threshold) *threshold = log["threshold"].asDouble();
  if (segment) *segment = log["segment"].asInt32();
  return OV_OK;
}
