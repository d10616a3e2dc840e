#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/transcode/quality_stats_setup.h"

struct FrameQuality {
  float minQp = 0;
  float maxQp = 0;
  float averageQp = 0;
  float psnr = 0;  ///< Of the luma, in dB.
  int64_t pts = -1;
  int64_t dts = -1;
  int32_t number = -1;  ///< The encoder's count of frames.
};

struct QualityReportRequest {
  Any file;
  OvPSNRLogThresholdType thresholdType = OV_PSNR_THRESHOLD_NONE;
  double threshold = 0;
  int segmentSize = 1;
};

/// Writes the text report of frames in display order. A failure goes to the message buffer.
void writeQualityReport(const QualityReportRequest& request, std::span<const FrameQuality> frames, int totalFrames);
