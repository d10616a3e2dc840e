/*
 * Writes a text report of luma PSNR and quantizers, cut into segments of equal length. The mean
 * over all frames comes first, because a relative threshold is derived from it; then the segments
 * are chosen, either those below the threshold or a number of the worst, and printed frame by
 * frame. Segments are views into the caller's frames, which must stay in place until the report is
 * written.
 */
#include "core/transcode/detail/quality_report.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <string>

#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/detail/output_file.h"
#include "core/base/log_buffer.h"

namespace {

using Frames = std::span<const FrameQuality>;

constexpr char kRule[] = "-----------------------------\n";
// Stands in as the threshold when none is set, so that the ordinary comparison lets segments
// through.
constexpr double kAboveAnyPsnr = 1000.0;

struct Segment {
  int number;
  Frames frames;
  double mean;
};

template <class Real>
Real meanPsnr(Frames frames) {
  Real sum = 0;
  for (const FrameQuality& frame : frames) sum += frame.psnr;
  return frames.empty() ? 0 : sum / static_cast<Real>(frames.size());
}

// The sample deviation, with n - 1 as divisor: 40 and 44 dB around 42 give sqrt(8 / 1) = 2.83. A
// single frame has none and gives 0.
double standardDeviation(Frames frames, double mean) {
  double squares = 0;
  for (const FrameQuality& frame : frames) squares += (frame.psnr - mean) * (frame.psnr - mean);
  return frames.size() < 2 ? 0 : std::sqrt(squares / static_cast<double>(frames.size() - 1));
}

// The last segment takes what remains: 25 frames at a size of 10 give 10, 10 and 5. The size must
// be at least 1, or the loop would never use up the frames; writeQualityReport sees to that.
template <class Real>
std::vector<Segment> cutIntoSegments(Frames frames, int size) {
  std::vector<Segment> segments;
  while (!frames.empty()) {
    const Frames part = frames.first(std::min<size_t>(size, frames.size()));
    segments.push_back({static_cast<int>(segments.size()), part, meanPsnr<Real>(part)});
    frames = frames.subspan(part.size());
  }
  return segments;
}

// Segments keep their numbers from the full cut, so gaps show what was left out: means of 45, 38,
// 41 and 36 against a threshold of 40 leave numbers 1 and 3.
std::vector<Segment> segmentsBelow(Frames frames, int size, double threshold) {
  std::vector<Segment> segments = cutIntoSegments<double>(frames, size);
  // Written as a negation so that a mean that is not a number is dropped as well.
  std::erase_if(segments, [&](const Segment& segment) { return !(segment.mean < threshold); });
  return segments;
}

// In stream order, and numbered anew.
std::vector<Segment> worstSegments(Frames frames, int size, int count) {
  std::vector<Segment> segments = cutIntoSegments<float>(frames, size);
  // NaN has no place in an ordering and would break the sort, so it ranks as the best. Among equal
  // means the earlier segment comes first.
  std::ranges::stable_sort(segments, {}, [](const Segment& s) { return std::isnan(s.mean) ? INFINITY : s.mean; });
  segments.resize(std::min<size_t>(std::max(count, 0), segments.size()));
  // The sort by quality lost the stream order, and the old numbers restore it before they are
  // overwritten. With means of 45, 38, 41 and 36 and a count of 2, segments 1 and 3 become 0 and
  // 1.
  std::ranges::sort(segments, {}, &Segment::number);
  for (int number = 0; Segment & segment : segments) segment.number = number++;
  return segments;
}

// For the worst segments the value passes through unchanged, being a count and not a level in dB.
double thresholdOf(const QualityReportRequest& request, double mean) {
  if (request.thresholdType == OV_PSNR_THRESHOLD_RELATIVE) return mean - request.threshold;
  return request.thresholdType == OV_PSNR_THRESHOLD_NONE ? kAboveAnyPsnr : request.threshold;
}

std::string describeThreshold(OvPSNRLogThresholdType type, double threshold, double mean) {
  switch (type) {
    case OV_PSNR_THRESHOLD_RELATIVE:
      // The threshold is already the mean less the requested distance, so subtracting it from the
      // mean gives that distance back: 42 - 39 = 3.
      return ovFormat("relative value of  average - %5.2fdB = %5.2fdB.", mean - threshold, threshold);
    case OV_PSNR_THRESHOLD_NONE:
      return "N/A. ";
    case OV_PSNR_THRESHOLD_WORST:
      return ovFormat("N/A. logging %d worst segments. ", std::max(roundTo<int>(threshold), 0));
    default:
      return ovFormat("absolute value of  %5.2fdB. ", threshold);
  }
}

void writeSegment(OutputFile& file, const Segment& segment, Frames all) {
  // The padding width comes from the last frame's number less one: 100 gives 99, two digits. `all`
  // must not be empty, which holds because a segment has at least one frame.
  const int digits = static_cast<int>(std::to_string(std::max<int64_t>(int64_t{all.back().number} - 1, 1)).size());
  file.print("segment %d: avg=%5.2f\n", segment.number, segment.mean);
  for (const FrameQuality& frame : segment.frames) {
    file.print("\t%0*d. PTS=%" PRId64 " DTS=%" PRId64 " PSNR Y = %5.2f, qp = (%5.2f/%5.2f/%5.2f) \n", digits,
               static_cast<int>(&frame - all.data()), frame.pts, frame.dts, frame.psnr, frame.minQp, frame.averageQp,
               frame.maxQp);
  }
  file.write(kRule);
}

}  // namespace

void writeQualityReport(const QualityReportRequest& request, Frames frames, int totalFrames) {
  const std::string name = request.file.utf8();
  ov_dbg()->info("Writing PSNR log file %s", name.c_str());
  OutputFile file(request.file);
  if (!file.ok()) return ov_log()->error("Failed to open file");

  const double mean = meanPsnr<double>(frames);
  const double threshold = thresholdOf(request, mean);
  const int size = std::max(request.segmentSize, 1);
  file.print("Total frames: %d, average PSNR: %5.2fdB, StdDev: %5.2f,  threshold set to %sSegment size =%d.\n%s",
             totalFrames, mean, standardDeviation(frames, mean),
             describeThreshold(request.thresholdType, threshold, mean).c_str(), size, kRule);
  const std::vector<Segment> segments = request.thresholdType == OV_PSNR_THRESHOLD_WORST
                                            ? worstSegments(frames, size, truncateTo<int>(threshold))
                                            : segmentsBelow(frames, size, threshold);
  for (const Segment& segment : segments) writeSegment(file, segment, frames);
  file.print("%sTotal segments written: %zu\n", kRule, segments.size());
  // Closing can still fail after every print went through, so success is known only here.
  if (!file.close()) ov_log()->error("Failed to write file %s", name.c_str());
}
