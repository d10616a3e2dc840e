#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/batch/task_state.h"
#include "core/transcode/decoder_list.h"
#include "core/transcode/input_stream.h"
#include "core/transcode/task.h"

class OvBatchDecoder;

// The flags of OvBatchTask::restore.
inline constexpr int OV_RESTORE_SKIP_DISABLED = 1;  ///< Leave out the segments that are disabled.
inline constexpr int OV_RESTORE_ALL_OR_NONE = 2;    ///< Fail when a segment cannot be opened, rather than leave it out.

// The status of an input segment.
inline constexpr int OV_SEGMENT_FAILED = -1;
inline constexpr int OV_SEGMENT_OPENED = 0;
inline constexpr int OV_SEGMENT_DISABLED = 1;

/// One segment of a batch task.
struct OV_API OvInputSegment {
  OvInputSegment() = default;
  OvInputSegment(const OvInputSegment&) = delete;
  OvInputSegment& operator=(const OvInputSegment&) = delete;
  ~OvInputSegment() { streams.deleteAll(); }

  OvDPipeList decoders;   ///< Not owned; a batch task leaves it empty.
  OvIStreamList streams;  ///< Owned; one for each output stream, in the order of the encode pipe.
  int status = OV_SEGMENT_FAILED;
};

/// A list that owns its segments.
class OV_API OvInputSegments : public TPtrList<OvInputSegment> {
 public:
  OvInputSegments() = default;
  OvInputSegments(const OvInputSegments&) = delete;
  OvInputSegments& operator=(const OvInputSegments&) = delete;
  ~OvInputSegments() override { deleteAll(); }

  void deleteAll();
};

/// A task restored with all its segments. One segment is linked directly; several play through an OvBatchDecoder, which
/// the task owns.
class OV_API OvBatchTask : public OvTask {
 public:
  OvBatchTask();
  ~OvBatchTask() override;

  /// `restore` into a new task, which the caller owns; null when that fails.
  static OvBatchTask* fromState(const OvTaskState& state, OvDPipeList* decoders, OvEncodePipe** ep, int flags = 0);
  /// Opens the segments and makes the encode pipe, without the output streams that have no source. The caller owns the
  /// pipe, which goes to `*ep`, and the decoders, which are appended to `decoders`; it deletes the task before them.
  ///
  /// OV_ERR_SYNTAX when no segment is left to play. OV_ERR_INVALID_VALUE, whatever the flags, when a decoder refuses a
  /// value of the state saved for its file, as OvTask::restore. A damaged state raises an assertion. After that and
  /// after any failure nothing has been handed over, and `*ep` is null.
  int restore(const OvTaskState& state, OvDPipeList* decoders, OvEncodePipe** ep, int flags = 0);

  /// Cuts the streams of each opened segment to the length of its shortest video stream.
  int checkDurations();

  /// Counts the segments of the saved task, opened or not.
  int nrSegments() const { return _segments.size(); }
  const OvInputSegment* segment(int index) const { return _segments[index]; }
  /// The index of the opened segment that has `n` opened ones before it, or -1. The batch decoder counts only those.
  int indexOfActualSegment(int n) const;
  bool usesBatchDecoder() const { return _batchDecoder != nullptr; }

 private:
  void _clear();
  int _openFiles(const OvTaskState& state, OvDPipeList& decoders, int flags);
  int _openFilesForSegment(const OvTaskState& state, int index, OvDPipeList& decoders, OvIStreamList& streams);
  void _linkDirectly(const OvInputSegment& segment);
  void _linkThroughBatchDecoder();

  OvInputSegments _segments;
  std::unique_ptr<OvBatchDecoder> _batchDecoder;
};
