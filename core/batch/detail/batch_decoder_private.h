#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "core/batch/batch_decoder.h"
#include "core/batch/detail/segment_stream.h"
#include "core/media/frame.h"
#include "core/media/pcm.h"

inline constexpr char kBatchDecoderName[] = "batchdec";

struct OvBatchDecoder::Private {
  struct Segment {
    std::vector<SegmentVideo> video;
    std::vector<SegmentAudio> audio;
  };

  // Each output moves through the segments by itself, so that none loses its last frame to another's first.
  struct VideoOutput {
    VideoJobDescription job;
    OvFrame frame;
    int segment = 0;
    int nextNumber = 0;
  };

  struct AudioOutput {
    AudioJobDescription job;
    OvPcm buffer;
    int segment = 0;  // Only while no video leads.
  };

  static int bytesPerSample(const AudioJobDescription& job) { return (job.outBitsPerSample + 7) / 8; }

  int nrSegments() const { return static_cast<int>(segments.size()); }
  bool isActive(int videoStream) const { return !smartRendered.contains(videoStream); }

  /// The video stream that the audio follows, or -1.
  int leadingVideo() const;
  /// `nrSegments` after the last one.
  int currentSegment() const;
  /// Null when there is no such stream.
  const SegmentStream* stream(int segment, int type, int index) const;

  template <class Visitor>
  void forEachStream(Visitor visit) const {
    for (const auto& segment : segments) {
      for (SegmentVideo& stream : segment->video) visit(stream);
      for (SegmentAudio& stream : segment->audio) visit(stream);
    }
  }

  int readFrame(int stream);
  /// Whether the last read of that stream failed because a filter of its segment gave what the output cannot take.
  bool filterFailed(int stream) const {
    const int segment = video[stream].segment;
    return segment < nrSegments() && segments[segment]->video[stream].filterFailed();
  }
  int readWithVideo(int count, int stream);
  int readAlone(int count, int stream);
  int readAudio(int segment, int stream, int count, bool stopsAtOutPoint);
  void logCounts(int segment) const;
  void logSwitch(int from) const;

  std::vector<std::unique_ptr<Segment>> segments;
  std::deque<VideoOutput> video;
  std::deque<AudioOutput> audio;
  AnyVector smartRendered;
};
