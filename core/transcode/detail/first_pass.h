#pragma once

#include <memory>
#include <vector>

#include "core/codec/codec_ptr.h"
#include "core/stream/metadata_file.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/task.h"
#include "core/transcode/video_link.h"

/// The means of an analysis pass: copies of the video encoders that can run two passes, in a pipe that discards their
/// output; links that feed them; and the statistics that they leave for the real encoders.
class FirstPass {
 public:
  /// Chooses the links to analyse; false when there are none.
  bool plan(const OvTask& task);
  /// The statistics files are named `baseName` and a number; an invalid value asks for a temporary name.
  int open(const OvTask& task, const Any& baseName);
  /// The files that the statistics of the task's analysis may be kept in under `baseName`, but for those of encoders
  /// that make their own.
  static AnyVector statisticsFiles(const OvTask& task, const Any& baseName);
  /// The links to step, from `open` until `discardEncoders`.
  TPtrList<TransLink> links() const;
  /// Makes the copies finish their statistics.
  int close(bool abort);
  /// Seeks the decoders back to their in-points.
  int rewind();
  void discardEncoders();

  // The real encoders hold pointers to the statistics between these two calls.
  int offerStatistics();
  void withdrawStatistics();
  void deleteStatistics() { _statistics.clear(); }

 private:
  int _addEncoder(const OvCodec& model, const Any& statisticsFile);
  int _addLink(const TransLink& model, const AnyDict& params);

  TPtrList<TransLink> _analysed;
  // Each refers to those before it.
  std::vector<std::unique_ptr<OvMetadataFile>> _statistics;
  CodecPtr<OvEncodePipe> _pipe;
  std::vector<std::unique_ptr<TransVLink>> _links;
};
