#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/stream_type.h"
#include "core/codec/avs_triplet.h"
#include "core/codec/codec.h"
#include "core/value/any_vector.h"
#include "core/value/media_time.h"

class OvAudioStreamReport;
class OvElementaryStream;
class OvFrame;
class OvPcm;

/// A decoder: one input, opened as video, audio and subpicture streams that are numbered from 0 within each type.
/// Set "filename", open, select the streams wanted, seek, and read.
///
/// A decoder publishes its stream parameters either by overriding getStreamParams or by answering "video0", "audio1"
/// and so on in getParam; the base derives the other forms. A class that overrides getStreamParam adds
/// `using OvDecodePipe::getStreamParam;`.
class OV_API OvDecodePipe : public OvCodec {
 public:
  static constexpr int OV_INTERFACE_ID = OV_INTERFACE_DECODE_PIPE;

  ~OvDecodePipe() override;

  /// Ignores "openParameters" and "smartRenderingOn", and rejects other names.
  int setParam(const char* name, const Any& value) override;
  /// Answers the names of OvStreamPath.
  void getParam(const char* name, Any& value) const override;
  using OvCodec::getParam;
  /// A decoder calls it last, once its streams exist.
  int open() override;
  /// Drops the overrides and the audio reports.
  int close() override;
  void* getInterface(int id) const override;
  /// The parameter "store", "name" and the overrides; OvDecFactory::restoreDecoder reads it back.
  void store(AnyDict& state) const override;

  virtual int nrStreams(int type) const = 0;
  /// Describes a video or audio stream for the file remuxer.
  virtual int elementaryStream(int type, int stream, OvElementaryStream* description);
  /// Invalid when the stream has no such parameter.
  virtual void getStreamParam(int type, int stream, const char* name, Any& value) const;
  virtual void getStreamParams(int type, int stream, AnyDict& params) const;
  /// The base gives OV_ERR_INVALID_PARAM.
  virtual int setStreamParam(int type, int stream, const char* name, const Any& value);
  virtual int seekToSample(int64_t sample, int stream) = 0;
  virtual int seekToFrame(int64_t frame, int stream) = 0;
  /// OV_OK, OV_ERR_END_OF_STREAM or a failure. Not every decoder ends its stream: "testgen" reads on past its frame
  /// count, so a caller stops at nrFrames, as the transcoder does.
  virtual int readFrame(int stream) = 0;
  /// The number of samples read, OV_ERR_END_OF_STREAM or a failure.
  virtual int readSamples(int count, int stream) = 0;
  virtual int nrFrames(int stream) const = 0;
  virtual int64_t nrSamples(int stream) const = 0;
  /// An assertion in the base.
  virtual int readMeta(int type, int stream, AnyDict& meta);
  virtual int seek(const MediaTime& time, int type, int stream);
  /// Seeks every video and audio stream; OV_ERR_FAILED when one fails.
  virtual int seekAll(const MediaTime& time);
  /// The length of a video or audio stream, in the library's timescale.
  virtual MediaTime duration(int type, int stream) const;
  /// The frame read last, lent until the next read of the stream.
  virtual OvFrame* getFramePtr(int stream) = 0;
  /// The samples read last, lent until the next read of the stream.
  virtual OvPcm* getAudioPtr(int stream) = 0;
  virtual int select(int type, int stream) = 0;
  virtual int deselect(int type, int stream) = 0;
  /// Lists the numbers of the selected streams under "video", "audio" and "subpic".
  virtual int selected(AnyDict& streams) const;
  virtual bool isSelected(int type, int stream) const = 0;
  /// The names that setOverride takes; none in the base.
  virtual AnyVector overridableParams(int type, int stream) const;
  /// Records a value that the decoder is to report in place of its own, which is kept under "<name>_orig". An invalid
  /// value puts the decoder's own back in force. OV_ERR_FAILED for a name that may not be overridden.
  virtual int setOverride(int type, int stream, const char* name, const Any& value);
  /// The override in force; invalid when there is none.
  virtual const Any& override(int type, int stream, const char* name) const;
  /// The override dictionaries of the streams of that type.
  virtual const AnyVector& overrides(int type) const;
  /// An assertion in the base.
  virtual int encodedFrameSize(int stream);
  /// An assertion in the base.
  virtual int readEncodedFrame(int stream, uint8_t* buffer);
  /// The base gives OV_ERR_FAILED.
  virtual int setReadUserData(int type, int stream, bool read);
  virtual bool readUserData(int type, int stream) const;

  int nrVideoStreams() const { return nrStreams(OV_STREAM_VIDEO); }
  int nrAudioStreams() const { return nrStreams(OV_STREAM_AUDIO); }
  int nrSubpicStreams() const { return nrStreams(OV_STREAM_SUBPIC); }
  Any getStreamParam(int type, int stream, const char* name) const;
  Any getVideoParam(int stream, const char* name) const { return getStreamParam(OV_STREAM_VIDEO, stream, name); }
  Any getAudioParam(int stream, const char* name) const { return getStreamParam(OV_STREAM_AUDIO, stream, name); }
  Any getSubpicParam(int stream, const char* name) const { return getStreamParam(OV_STREAM_SUBPIC, stream, name); }
  /// The peak levels of an audio stream, lent until close; null when the stream is missing or cannot be read.
  /// The first call reads the whole stream and leaves it at sample 0.
  const OvAudioStreamReport* getAudioStreamReport(int stream);

 protected:
  explicit OvDecodePipe(const OvModule* module = nullptr);

 private:
  std::vector<std::unique_ptr<OvAudioStreamReport>> _audioReports;
  OvAVS3plet<AnyVector> _overrides;
};
