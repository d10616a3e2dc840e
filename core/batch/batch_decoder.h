#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/codec/decode_pipe.h"
#include "core/transcode/in_out_points.h"
#include "core/transcode/input_stream.h"
#include "core/transcode/job_description.h"

/// The decoder "batchdec", which has no module: it plays segments of other decoders one after the other, converted to
/// the formats of its own streams. Add those streams, then the segments, then open it.
///
/// Each video stream gives exactly the frames between a segment's in- and out-point, or fewer when its decoder ends.
/// Audio changes segment with the first video stream that is not smart-rendered, and is silent where it is the shorter;
/// without such a stream it gives exactly the samples between its own points.
///
/// The decoders stay the caller's and must outlive the segments. Changing the streams or the segments while the decoder
/// is open is a broken precondition, as is reading a stream that it does not have.
class OV_API OvBatchDecoder : public OvDecodePipe {
 public:
  /// Its points, if it has any, apply to the streams that have none of their own. Stream n of a type feeds the
  /// decoder's stream n of that type.
  struct InputSegment : InOutPoints {
    TPtrList<OvIStream> streams;  ///< Not owned; `insertSegment` copies them.
  };

  OvBatchDecoder();
  ~OvBatchDecoder() override;

  // Only the output half of a job counts.
  int addOutputVideoStream(const VideoJobDescription& job);
  int addOutputAudioStream(const AudioJobDescription& job);
  void clearOutputStreams(int typeMask);

  /// Inserts before `pos`; -1 appends. OV_ERR_FAILED unless it has as many streams of each type as the decoder.
  int insertSegment(const InputSegment& segment, int pos = -1);
  void clearSegments();
  int nrSegments() const;
  /// Describes stream `index` of that type in a segment; any of the results may be null. `process` is lent until the
  /// next rewind or `close`, and null when the stream needs no processing. OV_ERR_FAILED when there is no such stream.
  int getSegmentStreamState(int segment, int type, int index, OvDecodePipe** decoder, int* number, MediaTime* in,
                            MediaTime* out, OvCodec** process) const;

  int init() override;
  const char* name() const override;
  /// "smartRenderingOn", with a Pair of type and number, marks a video stream that will not be read.
  int setParam(const char* name, const Any& value) override;
  /// Besides the usual names, "currentSegment" and "srParams".
  void getParam(const char* name, Any& value) const override;
  using OvCodec::getParam;
  void getStreamParams(int type, int stream, AnyDict& params) const override;
  int open() override;
  int close() override;

  int nrStreams(int typeMask) const override;
  int nrFrames(int stream) const override;
  /// Includes the silence that keeps the stream in step with the video up to the last segment.
  int64_t nrSamples(int stream) const override;

  // Only position 0 is allowed. It rewinds all streams.
  int seekToFrame(int64_t frame, int stream) override;
  int seekToSample(int64_t sample, int stream) override;

  /// Frame numbers run on across the segments; all other metadata is the source's.
  int readFrame(int stream) override;
  /// A failure also becomes the decoder's error, until the next rewind.
  int readSamples(int count, int stream) override;
  OvFrame* getFramePtr(int stream) override;
  OvPcm* getAudioPtr(int stream) override;

  // Every stream is always selected.
  int select(int, int) override { return OV_OK; }
  int deselect(int, int) override { return OV_OK; }
  bool isSelected(int, int) const override { return true; }
  /// An assertion.
  int selected(AnyDict& streams) const override;

 private:
  struct Private;

  void _assertClosed() const;
  int _checkStreamCounts(size_t video, size_t audio) const;
  int _buildPipes();
  int _rewind();
  int _release();

  const std::unique_ptr<Private> _p;
};
