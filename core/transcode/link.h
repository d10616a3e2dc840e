#pragma once

#include <cstdint>

#include "core/base/export.h"
#include "core/base/format.h"
#include "core/base/status.h"
#include "core/transcode/in_out_points.h"
#include "core/transcode/process_params.h"
#include "core/value/any_dict.h"
#include "core/value/framerate.h"
#include "core/value/media_time.h"

class OvCodec;
class OvDecodePipe;
class OvEncodePipe;

/// Moves the media of one decoder stream into one stream of an encode pipe. It owns neither, and both must outlive it.
///
/// Call `init`, `open`, `processFrame` until `finished`, and `close`. The link neither seeks the decoder nor opens the
/// encode pipe.
class OV_API TransLink {
 public:
  virtual ~TransLink();

  /// OV_STREAM_VIDEO or OV_STREAM_AUDIO.
  virtual int type() const = 0;
  /// The decoder's stream must be selected. A link that is open is closed first.
  virtual int init(OvDecodePipe* dp, int decStream, OvEncodePipe* ep, int encStream);
  /// `params`, which may be null, is what OvTask::makeOpenParams gives: "inOutPoints" and "smartRender"; for video
  /// "effects", "chapters" and "qualityStats"; for audio "audioEffects" and "connMatrix".
  /// OV_ERR_FAILED for a link that is already open.
  virtual int open(const AnyDict* params) = 0;
  /// Does nothing on a link that is not open.
  virtual int close() = 0;
  /// Moves one frame, or `n` samples. The end of the input is no failure.
  virtual int processFrame(int n) = 0;
  virtual bool finished() const = 0;
  /// For video only.
  virtual int totalOutFrames() const = 0;
  /// An assertion in every link.
  virtual double samplesPerFrame() const;
  /// In percent.
  virtual double completed() const = 0;
  /// Writes the link's setup to the debug log.
  virtual void log() const = 0;
  /// The output samples that belong to so many video frames; 0 unless this is an audio link.
  virtual int64_t outSamplesPerFrames(int frames, const OvFramerate& rate) const;
  /// The frames or samples written since `open`.
  virtual int64_t outProcessed() const;
  /// Takes the settings that `params` has, but for the smart-render mode, and keeps the others.
  virtual void setProcessParams(const ProcessParams& params);
  /// The filter of that name that has `n` of the same name before it, lent until `close`; null when there is none.
  virtual OvCodec* filter(const char* name, int n) = 0;

  /// A stream whose captions are attached to the frames. For video only; the decoder must outlive the link.
  virtual int addMetaSource(OvDecodePipe* dp, int type, int stream, const MetaProcessParams& params);
  virtual int nrMetaSources() const;
  /// Null when there is no such source.
  virtual OvDecodePipe* metaSource(int index);
  /// -1 when there is no such source.
  virtual int metaSourceStreamNr(int index) const;

  /// The OvVProcessPipe or OvAProcessPipe, lent until `close`; null when the media needs no processing.
  virtual OvCodec* processPipe() = 0;

  OvDecodePipe* decoder() const { return _decoder; }
  OvEncodePipe* encoder() const { return _encoder; }
  int decStreamNr() const { return _decStream; }
  int encStreamNr() const { return _encStream; }
  ProcessParams& processParams() { return _processParams; }
  const ProcessParams& processParams() const { return _processParams; }
  // The part of the input that is transcoded. Both raise an assertion before the first `open`.
  MediaTime inPoint() const { return _inOutPoints.inPoint(); }
  MediaTime outPoint() const { return _inOutPoints.outPoint(); }
  int errorCode() const { return _errorCode; }
  const char* errorDesc() const { return _errorText.asString(""); }

  /// Offers the parameters of the decoder's stream to the encoder. OV_ERR_FAILED before `init`.
  int copyFormat();

 protected:
  TransLink();
  TransLink(const TransLink&) = default;
  TransLink& operator=(const TransLink&) = default;

  virtual int _getInParams(AnyDict& out);
  virtual int _setOutParams(AnyDict& in);

  /// Logs the text, which is dropped with a code of OV_OK. Returns the code.
  int setError(int code, const char* text);
  /// Logs nothing, and keeps the last text in place of an empty one. Returns the code.
  int copyError(int code, const char* text);
  /// The encode pipe's name for a parameter of the link's encoder, such as "audio0/samplerate".
  Any _encPar(const char* name) const;
  void _getDbgOpts();

  /// Logs "VLink @ <address>: " or "ALink @ <address>: " and the text.
  void _logLine(int level, const char* format, ...) const OV_PRINTF(3, 4);
  /// The same for a step of `processFrame`, while the debug option "log_progress" is on.
  void _trace(const char* format, ...) const OV_PRINTF(2, 3);

  OvDecodePipe* _decoder = nullptr;
  OvEncodePipe* _encoder = nullptr;
  int _decStream = -1;
  int _encStream = -1;
  Any _decStreamPath;
  Any _encStreamPath;
  bool _open = false;
  bool _finished = false;
  bool _started = false;
  ProcessParams _processParams;
  InOutPoints _inOutPoints;
  bool _logProgress = false;

 private:
  void _logLineV(int level, const char* format, va_list args) const OV_PRINTF(3, 0);

  Any _errorText;
  int _errorCode = OV_OK;
};
