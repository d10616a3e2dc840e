/*
 * Pairs two kinds of side information from a video encoder into one quality record per frame.
 * `auxCb` gets a statistics record first and keeps it as `current`; the access unit that follows
 * supplies the time stamps and files the record in `frames`, which stays sorted by PTS. `writeLog`
 * turns the collected list into reports, so it must run before `stopLogging`, which empties it.
 * Both sides share the `Collection` under its mutex, and where the stream's lock is needed too,
 * that one is taken first.
 */
#include "core/transcode/psnr_logger.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/stream/auxinfo.h"
#include "core/stream/buf_stream.h"
#include "core/transcode/detail/quality_report.h"

namespace {

// An encoder may send a record that is longer than ours, or that ends after the last field needed.
template <class Record>
std::optional<Record> readRecord(const void* info, size_t size, size_t needed) {
  if (!info || size < needed) return std::nullopt;
  // Only `needed` bytes are copied, so the fields behind them stay zero even when the encoder sent
  // them.
  Record record{};
  std::memcpy(&record, info, needed);
  return record;
}

// Joins the second field of a picture to the first: QP ranges 20 to 30 and 18 to 26 become 18 to
// 30, and averages 24 and 22 become 23. The time stamps of `frame` stay.
void merge(FrameQuality& frame, const FrameQuality& field) {
  frame.minQp = std::min(frame.minQp, field.minQp);
  frame.maxQp = std::max(frame.maxQp, field.maxQp);
  frame.averageQp = (frame.averageQp + field.averageQp) / 2;
  frame.psnr = (frame.psnr + field.psnr) / 2;
  frame.number = field.number;
}

}  // namespace

struct OvPSNRLogger::Collection {
  void addStatistics(const OvAuxStatistics& statistics) {
    if (unitExpected) ov_log()->warning("Repeated STATISTICS_INFO");
    current = {.minQp = static_cast<float>(statistics.minQp),
               .maxQp = static_cast<float>(statistics.maxQp),
               .averageQp = static_cast<float>(statistics.averageQp),
               .psnr = static_cast<float>(statistics.psnrY),
               .number = statistics.framesEncoded};
    unitExpected = true;
  }

  void addUnit(const OvAuxVideoUnit& unit) {
    // A unit without statistics before it is dropped, or it would file the previous frame's values
    // under a new PTS.
    if (!std::exchange(unitExpected, false)) return ov_log()->warning("Repeated VIDEO AU CODE");
    current.pts = unit.pts;
    current.dts = unit.dts;
    // Units come in coding order, so a PTS may belong in the middle: with 0 and 2 filed, 1 goes in
    // before 2. An equal PTS sits just before `next` and is merged.
    const auto next = std::ranges::upper_bound(frames, current.pts, {}, &FrameQuality::pts);
    if (next != frames.begin() && next[-1].pts == current.pts) {
      merge(next[-1], current);
    } else {
      frames.insert(next, current);
    }
  }

  std::mutex mutex;  // Taken after the stream's lock.
  bool logging = false;
  bool unitExpected = false;
  FrameQuality current;
  std::vector<FrameQuality> frames;  // By PTS.
};

OvPSNRLogger::OvPSNRLogger() : _collection(std::make_unique<Collection>()) {}

OvPSNRLogger::~OvPSNRLogger() { stopLogging(); }

int OvPSNRLogger::startLogging(OvBufStream* stream) {
  stopLogging();
  if (stream) {
    const OVThreads::OvLock streamLock(stream->criticalSection());
    const std::scoped_lock lock(_collection->mutex);
    _collection->logging = stream->registerObserver(this) == OV_OK;
    // Set only after a successful registration, so `stopLogging` unregisters only where this
    // object is registered.
    if (_collection->logging) _stream = stream;
  }
  if (_stream) return OV_OK;
  ov_dbg()->warning("Bufstream does not support registerObserver");
  return OV_ERR_UNSUPPORTED;
}

void OvPSNRLogger::stopLogging() {
  if (OvBufStream* stream = std::exchange(_stream, nullptr)) {
    const OVThreads::OvLock streamLock(stream->criticalSection());
    stream->unregisterObserver(this);
  }
  // The stream's lock is already released here; a callback that holds it and waits for the mutex
  // can't block this thread.
  const std::scoped_lock lock(_collection->mutex);
  _collection->logging = _collection->unitExpected = false;
  _collection->current = {};
  _collection->frames = std::vector<FrameQuality>();
}

int OvPSNRLogger::auxCb(unsigned int, unsigned int id, void* info, unsigned int size) {
  const std::scoped_lock lock(_collection->mutex);
  if (!_collection->logging) return OV_OK;
  if (id == STATISTIC_INFO) {
    const auto statistics = readRecord<OvAuxStatistics>(info, size, offsetof(OvAuxStatistics, overallAverageQp));
    if (statistics) _collection->addStatistics(*statistics);
  } else if (id == VIDEO_AU_CODE) {
    const auto unit = readRecord<OvAuxVideoUnit>(info, size, sizeof(OvAuxVideoUnit));
    if (unit) _collection->addUnit(*unit);
  }
  return OV_OK;
}

int OvPSNRLogger::writeLog(const OvEncodingQualityStatsSetup& requests) {
  const std::scoped_lock lock(_collection->mutex);
  for (int i = 0; i < requests.size(); ++i) {
    QualityReportRequest request;
    OvPSNRLogType logType = OV_PSNR_LOG_TEXT;
    requests.getLog(i, request.file, &logType, &request.thresholdType, &request.threshold, &request.segmentSize);
    if (logType == OV_PSNR_LOG_TEXT) {
      // The mutex is held while the reports are written, so `auxCb` waits and the list can't
      // change under them.
      writeQualityReport(request, _collection->frames, _collection->current.number);
    } else {
      ov_log()->error("[OvPSNRLogger] Only text log supported");
    }
  }
  return OV_OK;
}
