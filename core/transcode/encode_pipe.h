#pragma once

#include "core/base/export.h"
#include "core/base/stream_type.h"
#include "core/codec/avs_triplet.h"
#include "core/codec/codec.h"
#include "core/codec/encoder.h"
#include "core/codec/muxer.h"
#include "core/codec/program_setup.h"
#include "core/codec/sink.h"
#include "core/transcode/filters_state.h"
#include "core/transcode/output_stream.h"
#include "core/value/any_vector.h"
#include "core/value/ptr_list.h"

class OvAuQueuePoll;
class OvPreset;

/// A flag of OvEncodePipe::applyPreset: rebuild the pipe with the streams that a custom preset holds, rather than
/// keep those that it has.
inline constexpr int OV_PRESET_FULL_RESTORE = 1;

/// The output side of a transcode: the output streams with their encoders, one muxer and one sink, all of which it
/// owns. Apply a preset, add streams, set the file name, open, write, and close.
///
/// A stream is addressed by its position in the whole list, or by an OV_STREAM_ type and its number within that type.
/// Pointers to streams and codecs are lent until a change of preset, muxer, codec or sink replaces them. While the pipe
/// is open such changes are refused: with OV_ERR_STATE, or by an assertion where there is no result.
///
/// The parameters "video0/name", "audio1/name", "muxer/name" and "sink/name" reach one component; "video0" and the
/// like take a dictionary of them. "pal", "type", "twoPass", "timecodeOffset" and "dropFrameTC" reach every component
/// that they concern.
class OV_API OvEncodePipe : public OvCodec {
 public:
  static constexpr int OV_INTERFACE_ID = OV_INTERFACE_ENCODE_PIPE;
  /// As the type in maxStreams and canAddStreams: the streams of all types together.
  static constexpr int OV_TOTAL_STREAMS = 0;

  /// A new pipe with the first built-in preset and no streams, which the caller frees with OvCodec::destroy.
  /// Null before init_wrapper, and before OvPresetMgr::update has built the presets.
  static OvEncodePipe* create();

  ~OvEncodePipe() override;

  void* getInterface(int id) const override;

  // Data.

  /// Ends a failed job. Like `close` it reaches every component, and returns the OR of their results.
  virtual int abort() = 0;
  /// Flushes the muxer and the sink, and returns the OR of their results.
  virtual int flush() = 0;
  /// `stream` counts the video streams. The frame is lent for the call; smart rendering passes null.
  virtual int writeFrame(OvFrame* frame, int stream = 0) = 0;
  /// `stream` counts the audio streams. The samples are lent for the call; smart rendering passes null.
  virtual int writePcm(const OvPcm* pcm, int stream = 0, int count = OvAudioEncoder::OV_ALL_SAMPLES) = 0;

  // Presets. Applying one gives the pipe's streams new encoders, and drops those that its muxer does not take.

  /// `flags` is 0 or OV_PRESET_FULL_RESTORE.
  virtual int applyPreset(const OvPreset* preset, int flags = 0) = 0;
  /// `nr` is an index into the built-in presets or a profile number; OV_ERR_INVALID_ARG when there is no such preset.
  virtual int applyPreset(int nr, int flags = 0) = 0;
  /// Writes the settings of the pipe as a custom preset, and leaves the other entries of `preset` alone.
  virtual void storePreset(AnyDict& preset) const = 0;
  virtual const OvPreset* activePreset() const = 0;

  // Streams.

  /// Counts the streams whose type has a bit in `typeMask`.
  virtual int nrStreams(int typeMask = OV_STREAM_ALL) const = 0;
  /// Null when there is no such stream.
  virtual OvOStream* stream(int type, int n) const = 0;
  /// An index out of range is a broken precondition.
  virtual OvOStream* stream(int index) const = 0;
  /// The streams whose type has a bit in `typeMask`, in list order; -1 gives all.
  virtual TPtrList<OvOStream> streams(int typeMask = -1) const = 0;
  /// -1 for a stream that is not of this pipe.
  virtual int indexOfStream(const OvOStream* stream) const = 0;
  virtual int indexOfStreamInType(const OvOStream* stream) const = 0;
  /// Returns the number of the new stream within its type; OV_ERR_ADD_STREAM when there is no room or no codec for it,
  /// OV_ERR_FAILED for a codec that cannot be used.
  ///
  /// `desc` is invalid for the preset's defaults, the name of an encoder, or a dictionary with nothing but "codec" (a
  /// name, or the stored state of an encoder) and "stream" (the muxer's parameters for the stream).
  virtual int addStream(int type, const Any& desc = Any()) = 0;
  virtual int addSubpicStream(const Any& desc = Any());
  /// The stream must be one of this pipe.
  virtual void removeStream(OvOStream* stream) = 0;
  virtual void removeStream(int type, int n) = 0;
  virtual void removeStreams(int typeMask) = 0;
  /// Replaces the encoder of a stream that exists. Without `params` it gets the settings that it last had in this
  /// pipe, or else those of the preset.
  virtual int setCodec(int type, int n, const char* codec, const AnyDict& params = AnyDict::null()) = 0;
  /// How many more streams of the type fit; -1 when the muxer takes none of that type at all.
  virtual int canAddStreams(int type) const;
  /// The muxer's limit for all types together; `limits`, unless null, receives that of each.
  virtual int maxStreams(OvAVS3plet<int>* limits) const;
  virtual int maxStreams(int type) const;

  // Codecs.

  /// Null when there is no such stream, and for a subpicture stream.
  virtual OvEncoder* encoder(int type, int n) const;
  /// The encoder of `stream(index)`.
  virtual OvEncoder* encoder(int index) const;
  virtual OvVideoEncoder* videoEncoder(int n = 0) const;
  virtual OvAudioEncoder* audioEncoder(int n = 0) const;
  /// Changes to a muxer that the preset allows, keeping the streams and their settings as far as it takes them.
  /// "memmux" sends the output to `outputQueue`. Null discards it, and needs a pipe without streams.
  /// Both replace the sink too, and later changes keep that sink: call setSink("filesink") to write files again.
  virtual int setMuxer(const char* name) = 0;
  virtual OvMuxer* muxer() const = 0;
  virtual bool programsSupported() const;
  /// For use only while `programsSupported`.
  virtual OvIProgramSetup* programSetup();

  // Output.

  /// The parameter "filename", which names the output to the sink and the muxer.
  virtual int setFilename(const Any& name);
  virtual Any getFilename() const;
  /// Whether `open` creates the folder of the output file; at first it does.
  virtual void setCreateOutFolder(bool create) = 0;
  virtual bool createOutFolder() const = 0;
  /// The filters kept for a stream, which must not be null.
  virtual void setStreamParams(OvOStream* stream, const FiltersState& filters) = 0;
  virtual const FiltersState& streamParams(const OvOStream* stream) const = 0;
  /// On failure the old sink stays. An assertion in the base, as is `sink`.
  virtual int setSink(const char* name);
  virtual OvSink* sink() const;
  /// The sink's queue of encoded data; null for a sink without one.
  virtual OvAuQueuePoll* outputQueue() const;

  // Short forms.

  int nrVideoStreams() const { return nrStreams(OV_STREAM_VIDEO); }
  int nrAudioStreams() const { return nrStreams(OV_STREAM_AUDIO); }
  int nrSubpicStreams() const { return nrStreams(OV_STREAM_SUBPIC); }
  OvOStream* videoStream(int n = 0) const { return stream(OV_STREAM_VIDEO, n); }
  OvOStream* audioStream(int n = 0) const { return stream(OV_STREAM_AUDIO, n); }
  OvOStream* subpicStream(int n = 0) const { return stream(OV_STREAM_SUBPIC, n); }
  int addVideoStream(const Any& desc = Any()) { return addStream(OV_STREAM_VIDEO, desc); }
  int addAudioStream(const Any& desc = Any()) { return addStream(OV_STREAM_AUDIO, desc); }
  void removeVideoStream(int n) { removeStream(OV_STREAM_VIDEO, n); }
  void removeAudioStream(int n) { removeStream(OV_STREAM_AUDIO, n); }
  void removeSubpicStream(int n) { removeStream(OV_STREAM_SUBPIC, n); }
  void clearStreams() { removeStreams(OV_STREAM_ALL); }
  OvVideoEncoder* getVideoEncoder(int n = 0) const { return videoEncoder(n); }
  OvAudioEncoder* getAudioEncoder(int n = 0) const { return audioEncoder(n); }
  OvMuxer* getMuxer() const { return muxer(); }
  void setFilters(int type, int n, const FiltersState& filters) { setStreamParams(stream(type, n), filters); }
  const FiltersState& filters(int type, int n) const { return streamParams(stream(type, n)); }

  /// Replaces `out` by texts for users: the encoder's name, then the size and frame rate or the sample rate and
  /// channels, then the bit rate. Empty for a stream without an encoder.
  void getStreamDesc(int type, int n, AnyVector& out) const;

 protected:
  OvEncodePipe();
};
