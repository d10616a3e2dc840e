#pragma once

#include <cstdint>
#include <string>

#include "core/base/export.h"
#include "core/codec/audio_filter.h"
#include "core/codec/codec_ptr.h"
#include "core/media/pcm.h"
#include "core/transcode/link.h"
#include "core/value/any_vector.h"

struct AudioJobDescription;

/// The link for audio. It does not pace itself: to follow the video, ask each time for
/// `outSamplesPerFrames(frames, rate) - outProcessed()` samples. Once it is finished it answers with silence.
///
/// A read that fails is an error only in the first call; later it finishes the link. The open parameter "connMatrix" is
/// described at AudioJobDescription; one that does not fit the streams gives way to the default of AudioMuxer.
class OV_API TransALink : public TransLink {
 public:
  TransALink();
  TransALink(const TransALink&) = delete;
  TransALink& operator=(const TransALink&) = delete;
  ~TransALink() override;

  int type() const override;
  /// The encode pipe must have the stream.
  int init(OvDecodePipe* dp, int decStream, OvEncodePipe* ep, int encStream) override;
  int open(const AnyDict* params) override;
  int close() override;
  int processFrame(int n) override;
  bool finished() const override { return _finished; }
  /// An assertion.
  int totalOutFrames() const override;
  double completed() const override;
  void log() const override;
  int64_t outSamplesPerFrames(int frames, const OvFramerate& rate) const override;
  int64_t outProcessed() const override { return _samplesWritten; }
  OvCodec* filter(const char* name, int n) override;
  OvCodec* processPipe() override { return _pipe.get(); }

  /// The samples between the in- and the out-point, at the output's rate.
  int64_t totalOutSamples() const { return _totalOutSamples; }

 protected:
  virtual int _insertSilence(int n);
  /// Whether `_connMatrix` fits the decoder and the encoder. The verdict is logged.
  bool _verifyConnMatrix() const;

  // For derived links that mix several streams of the decoder, whose channels they lay side by side.

  /// The ascending numbers of the streams that `matrix` names. With `select` it selects those that are not selected,
  /// and adds them to `selected`.
  AnyVector _getNeededInputStreams(const AnyVector& matrix, AnyVector& selected, bool select);
  /// The place of a channel among those of all `streams`, by `_neededChannels`; -1 for a stream that is not listed.
  int _filterChannelNr(const AnyVector& streams, int stream, int channel) const;
  /// `_connMatrix` in the form that the channel converter takes.
  AnyVector _connMatrixToFilter() const;
  /// Interleaves the samples last read from `_neededStreams` into `_muxBuffer`, which the caller has prepared for them.
  void _muxStreams();

  AnyVector _connMatrix;
  AnyVector _selectedStreams;  ///< `close` deselects them.
  AnyVector _neededStreams;
  AnyVector _neededChannels;  ///< The number of channels of each needed stream.
  OvPcm _muxBuffer;

 private:
  struct Range {
    int64_t start;
    int64_t end;
  };

  AudioJobDescription _describeJob(const AnyDict& params, const AnyDict& input);
  void _chooseConnMatrix(const AnyDict& params);
  void _logConnMatrix() const;
  /// Why `_connMatrix` does not fit, or nothing when it does. The debug log has it too.
  std::string _connMatrixProblem() const;
  std::string _sourceProblem(const Any& source, int output, int index) const;
  int _streamOf(const Any& source) const;
  Range _setRange(int64_t length, bool whole, const MediaTime& startCut);
  void _offerSmartRendering(int mode, int64_t firstSample);

  int _renderSmart(int n);
  int _moveThroughPipe(int n);
  int _moveDirectly(int n);
  int _failFirstRead() const;
  void _logDone(const char* what) const;

  int64_t _inSamples = 0;
  int64_t _declaredSamples = 0;  ///< Of the input samples, those that the input says it holds.
  int64_t _totalOutSamples = 0;
  int64_t _samplesWritten = 0;
  int _inSamplerate = 0;
  int _outSamplerate = 0;
  int _outChannels = 0;
  int _outBytesPerSample = 0;
  int _calls = 0;
  OvPcm _silence;
  bool _silenceReported = false;
  bool _connMatrixRefused = false;  ///< The user has been told, at an open since `init`.
  bool _smartRendering = false;
  CodecPtr<OvAProcessPipe> _pipe;
};
