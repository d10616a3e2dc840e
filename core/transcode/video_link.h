#pragma once

#include <memory>
#include <vector>

#include "core/base/export.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/video_filter.h"
#include "core/transcode/link.h"
#include "core/transcode/quality_stats_setup.h"

class OvFrame;
class OvPSNRLogger;
struct VideoJobDescription;

/// The link for video. Each `processFrame` hands the encoder one frame, converted and filtered as needed, with the
/// captions of the meta sources; under smart rendering the encoder fetches the data itself and is handed null.
///
/// `outProcessed` counts the calls, so it is one above the frames written when the input ends early, and -1 after
/// `close`. Closing writes the quality reports, and fails when a filter cannot finish its work.
class OV_API TransVLink : public TransLink {
 public:
  TransVLink();
  TransVLink(const TransVLink&) = delete;
  TransVLink& operator=(const TransVLink&) = delete;
  ~TransVLink() override;

  int type() const override;
  /// OV_ERR_FAILED when the encode pipe has no such stream.
  int init(OvDecodePipe* dp, int decStream, OvEncodePipe* ep, int encStream) override;
  int open(const AnyDict* params) override;
  int close() override;
  int processFrame(int n = 0) override;
  bool finished() const override { return _finished; }
  int totalOutFrames() const override { return _totalOutFrames; }
  double completed() const override;
  void log() const override;
  int64_t outProcessed() const override { return _framesWritten; }
  OvCodec* filter(const char* name, int n) override;
  int addMetaSource(OvDecodePipe* dp, int type, int stream, const MetaProcessParams& params) override;
  int nrMetaSources() const override { return static_cast<int>(_metaSources.size()); }
  OvDecodePipe* metaSource(int index) override;
  int metaSourceStreamNr(int index) const override;
  OvCodec* processPipe() override { return _pipe.get(); }

  /// The encoder's rate; 24p before the first `open`.
  const OvFramerate& outFramerate() const { return _outFramerate; }
  /// The times of the first frame that the link reads and of the end of the last, which in- and out-points within a
  /// frame round down to; set by `open`.
  const InOutPoints& framePoints() const { return _framePoints; }

 protected:
  /// A logger that observes the encoder, which the caller owns; null when no statistics are wanted or to be had.
  OvPSNRLogger* setupLogger(const AnyDict* params);
  /// Writes the reports and stops the logger, which may be null.
  void writeLog(OvPSNRLogger* logger);
  /// Feeds the pipe until it has a frame ready.
  int _processOneFrame();
  /// Writes the stream icon when the muxer asks for one.
  void _onFirstFrame(const OvFrame* frame);
  /// Tells each filter how many frames it will see.
  void _setTotalVDuration(OvVProcessPipe* pipe, int inFrames, int outFrames);

 private:
  struct MetaVHelper {
    OvDecodePipe* decoder;
    int stream;
    MetaProcessParams params;
  };
  struct Step;

  void _setRange(const AnyDict& params, const AnyDict& input);
  bool _applyChapters(const AnyDict& params, const OvFramerate& inFramerate);
  VideoJobDescription _describeJob(const AnyDict& params, const AnyDict& input) const;
  bool _pipeAllowsSmartRendering(const VideoJobDescription& job) const;
  void _offerSmartRendering();

  void _renderSmart(Step& step);
  void _takeFromPipe(Step& step);
  void _takeFromDecoder(Step& step);
  int _readFrame(OvFrame*& frame);
  void _attachMeta(OvFrame& frame);
  void _end(Step& step);
  int _evenOut(OvFrame* frame);

  OvEncodingQualityStatsSetup _qualitySetup;
  std::unique_ptr<OvPSNRLogger> _qualityLogger;
  OvFramerate _outFramerate;
  InOutPoints _framePoints;
  CodecPtr<OvVProcessPipe> _pipe;
  Any _smartRenderingParam;
  int _inFrames = 0;
  int _totalOutFrames = 0;
  int _framesWritten = 0;
  int _startFrame = 0;
  int _endFrame = 0;
  int _inViews = 1;
  int _encoderViews = 1;
  bool _decoderFailed = false;
  // The frames that the pipe is to give, as the encoder declared them; 0 for what it left open.
  uint32_t _outFourCC = 0;
  std::vector<uint32_t> _takenFourCCs;  ///< The formats of the frames that it takes; none when it takes any.
  int _outWidth = 0;
  int _outHeight = 0;
  std::vector<MetaVHelper> _metaSources;
};
