#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/codec_ptr.h"
#include "core/codec/program_setup.h"
#include "core/preset/preset.h"
#include "core/transcode/encode_pipe.h"

/// The codec of the module "encpipe". Each group of members below is defined in the file that heads it.
///
/// There are streams only while there is a muxer, and a muxer only while there is a sink. The muxer is missing just
/// when that of the first preset is not loaded.
class EncodePipe2 final : public OvEncodePipe, public OvIProgramSetup {
 public:
  // encode_pipe2.cpp
  ~EncodePipe2() override;
  int init() override;
  int open() override;
  int close() override;
  int abort() override;
  int flush() override;
  int writeFrame(OvFrame* frame, int stream) override;
  int writePcm(const OvPcm* pcm, int stream, int count) override;
  int setSink(const char* name) override;
  OvSink* sink() const override { return _sink.get(); }
  void setCreateOutFolder(bool create) override { _createOutFolder = create; }
  bool createOutFolder() const override { return _createOutFolder; }

  // params.cpp
  int setParam(const char* name, const Any& value) override;
  void getParam(const char* name, Any& value) const override;
  using OvCodec::getParam;

  // presets.cpp
  int applyPreset(const OvPreset* preset, int flags) override;
  int applyPreset(int nr, int flags) override;
  const OvPreset* activePreset() const override { return &_preset; }

  // muxers.cpp
  int setMuxer(const char* name) override;
  OvMuxer* muxer() const override { return _muxer.get(); }

  // streams.cpp
  int nrStreams(int typeMask) const override;
  OvOStream* stream(int type, int n) const override;
  OvOStream* stream(int index) const override;
  TPtrList<OvOStream> streams(int typeMask) const override;
  int indexOfStream(const OvOStream* stream) const override;
  int indexOfStreamInType(const OvOStream* stream) const override;
  int addStream(int type, const Any& desc) override;
  void removeStream(OvOStream* stream) override;
  void removeStream(int type, int n) override;
  void removeStreams(int typeMask) override;
  void setStreamParams(OvOStream* stream, const FiltersState& filters) override;
  const FiltersState& streamParams(const OvOStream* stream) const override;

  // encoders.cpp
  int setCodec(int type, int n, const char* codec, const AnyDict& params) override;

  // programs.cpp
  OvIProgramSetup* programSetup() override { return this; }
  int nrPrograms() const override;
  int appendProgram(const OvProgramInfo* program) override;
  void removeProgram(int index) override;
  int setProgram(int index, const OvProgramInfo* program) override;
  int getProgram(int index, OvProgramInfo* program) const override;
  int setProgramStream(int index, int type, int stream) override;
  void getProgramStreams(int index, AnyVector& streams) const override;

  // state.cpp
  void store(AnyDict& state) const override;
  void storePreset(AnyDict& preset) const override;
  int restore(const AnyDict& state) override;

 private:
  /// What a stream is made from, and what is kept of it while the streams are torn down and rebuilt.
  struct StreamState {
    int type;
    Any codecName = {};         ///< A String; invalid for a subpicture stream, and while it is not settled.
    AnyDict codecParams = {};   ///< The encoder's stored state.
    AnyDict streamParams = {};  ///< The muxer's parameters for the stream.
    FiltersState filters = {};
  };

  /// What is kept of a muxer that setMuxer has replaced, for the case that it comes back.
  struct MuxerState {
    AnyDict settings;
    OvAVS3plet<AnyVector> streamParams;
    AnyVector programs;
  };

  // encode_pipe2.cpp
  int _openComponents();
  int _failToOpen(int status, const OvCodec& component);
  int _finish(bool aborting);
  /// OV_ERR_STATE while the pipe is open, when the encoders' threads may be using any component.
  int _refuseIfOpen(const char* operation) const;
  void _assertNotOpen(const char* operation) const;
  OvMuxer& _requireMuxer() const;
  OvSink& _requireSink() const;

  // params.cpp
  int _setPresetParam(const Any& value);
  int _setByPath(const char* name, const Any& value);
  std::optional<Any> _ownParam(std::string_view name, const Any& argument) const;
  std::optional<Any> _outdatedParam(std::string_view name) const;

  // presets.cpp
  int _applyCustomPreset(const OvPreset& preset, int baseIndex);
  int _addDefaultStreams(const std::vector<StreamState>& wanted, int& skipped);
  int _switchToBuiltin(const Any& profile);
  int _switchToUser(const Any& preset);
  void _activatePreset(const OvPreset& preset, int baseIndex);
  void _clearSetup();

  // muxers.cpp
  int _checkMuxer(const OvPreset& preset, const char* name) const;
  int _setMuxer(const char* name, bool changingPreset);
  int _setInternalMuxer(const char* muxerName, const char* sinkName, bool changingPreset);
  std::vector<StreamState> _retireMuxer(bool remember);
  void _configureFromPreset();
  void _configureFromHistory(const AnyDict& videoFormat);
  void _connectMuxer(const std::vector<StreamState>& streams);
  int _recreateStream(const StreamState& old, const AnyDict& earlierParams);
  void _updateAvailableCodecs();
  /// The null and memory muxers write no container, and so take every codec of the preset.
  bool _muxerTakesAnyCodec() const;

  // streams.cpp
  int _addEncodedStream(int type, const Any& desc);
  int _addSubpicStream(const AnyDict& streamParams);
  int _appendStream(std::unique_ptr<OvOStream> record, const AnyDict& streamParams);
  static StreamState _parseDescription(int type, const Any& desc);
  std::vector<StreamState> _collectStreams() const;
  AnyDict _muxerParamsOf(const OvOStream& stream) const;

  // encoders.cpp
  /// Takes the codec over. One that is no encoder for streams of that type is destroyed, and null returned.
  static CodecPtr<OvEncoder> _asEncoder(OvCodec* codec, int type);
  int _checkCodec(const char* codec) const;
  AnyDict _getStreamDefaults(int type, int n, Any& codec) const;
  AnyDict _earlierSettings(int type, int n, const char* codec) const;
  const AnyVector& _allowedCodecs(int type) const;

  // programs.cpp
  OvIProgramSetup& _muxerPrograms() const;
  AnyVector _storePrograms() const;
  void _restorePrograms(const AnyVector& programs);

  // state.cpp
  void _storeSettings(AnyDict& state, const char* className) const;
  AnyDict _storeStream(const OvOStream& stream) const;
  int _restoreStreams(const Any& entries);
  int _restoreStream(int type, const AnyDict& entry);
  int _restoreUnversioned(const AnyDict& state);

  // Each writes into the one before it, and so must go first.
  CodecPtr<OvSink> _sink;
  CodecPtr<OvMuxer> _muxer;
  std::vector<std::unique_ptr<OvOStream>> _streams;

  OvPreset _preset;
  int _presetIndex = 0;  ///< Of the built-in preset that `_preset` is, or is based on.
  AnyDict _availableCodecs;
  // By module name, until the next preset or restore.
  std::map<std::string, AnyDict> _replacedEncoders;
  std::map<std::string, MuxerState> _replacedMuxers;
  bool _createOutFolder = true;
  bool _adjustCodecToMuxer = true;
};
