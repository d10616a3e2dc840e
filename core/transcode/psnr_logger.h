#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/stream/auxinfo_observer.h"
#include "core/transcode/quality_stats_setup.h"

class OvBufStream;

/// Collects the luma PSNR and the quantisers that a video encoder reports for each frame, as a STATISTIC_INFO followed
/// by a VIDEO_AU_CODE, and writes reports of the poor segments.
///
/// `auxCb` may run on the encoder's thread, with the stream's lock held, while the owner calls the other members.
class OV_API OvPSNRLogger : public OvAuxInfoObserver {
 public:
  OvPSNRLogger();
  OvPSNRLogger(const OvPSNRLogger&) = delete;
  OvPSNRLogger& operator=(const OvPSNRLogger&) = delete;
  ~OvPSNRLogger() override;

  /// Starts afresh on a stream that must live until `stopLogging`. OV_ERR_UNSUPPORTED when it takes no observers.
  int startLogging(OvBufStream* stream);
  /// Forgets all that was collected.
  void stopLogging();
  int auxCb(unsigned int param, unsigned int id, void* info, unsigned int size) override;
  /// Writes one report for each request. Always OV_OK: failures go to the message buffer.
  int writeLog(const OvEncodingQualityStatsSetup& requests);

 private:
  struct Collection;

  OvBufStream* _stream = nullptr;
  const std::unique_ptr<Collection> _collection;
};
