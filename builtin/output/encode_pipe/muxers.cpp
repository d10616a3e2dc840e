// Changing the muxer under the streams.

#include <string_view>
#include <utility>

#include "builtin/output/encode_pipe/encode_pipe2.h"
#include "builtin/output/encode_pipe/tuning.h"
#include "core/base/dbg_log.h"
#include "core/codec/detail/module_names.h"
#include "core/codec/detail/name_list.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/stream_path.h"

namespace {

// Replaces the muxer and carries the streams over to the new one. The new muxer is created first;
// then _retireMuxer records and removes the streams with the old one, the new one is configured
// from the preset or from its own earlier state, and _connectMuxer attaches it to the sink and
// adds the streams again. _replacedMuxers keeps the settings, stream parameters and programs of
// earlier muxers by name, so that going back to one brings them back. The null and memory muxers
// take a shorter way that also replaces the sink.
constexpr char kNullMuxer[] = "nullmux";
constexpr char kNullSink[] = "nullsink";
constexpr char kMemorySink[] = "memsink";

// A missing codec matches no name, so a pipe without a muxer never counts as having the wanted one
// already.
bool isNamed(const OvCodec* codec, std::string_view name) { return codec && codec->name() == name; }

// Those of the parameters that the encoder, if there is one, has a value for.
AnyDict readParams(const OvEncoder* encoder, std::initializer_list<const char*> names) {
  AnyDict params;
  if (!encoder) return params;
  for (const char* name : names) {
    // Parameters without a valid value are left out, so contains() on the result tells whether the
    // encoder had one.
    if (Any value = encoder->getParam(name); value.isValid()) params.set(name, std::move(value));
  }
  return params;
}

}  // namespace

int EncodePipe2::setMuxer(const char* name) {
  if (const int status = _refuseIfOpen("setMuxer")) return status;
  if (!name) {
    // A null name selects the null muxer and sink, which is allowed only while the pipe has no
    // streams.
    OV_ASSERT(_streams.empty(), "Only allowed for multipass, there must be no streams");
    return _setInternalMuxer(kNullMuxer, kNullSink, false);
  }
  const int status = _setMuxer(name, false);
  if (status == OV_OK && _adjustCodecToMuxer) adjustToTransportStream(*this);
  return status;
}

int EncodePipe2::_checkMuxer(const OvPreset& preset, const char* name) const {
  // A preset none of whose muxers is loaded has no name to give.
  if (!name || !ov_registry()->module(name)) {
    return setError(OV_ERR_FAILED, "setMuxer: muxer '%s' not available", name ? name : "");
  }
  // The comparison is by characters, and the null check above must come first because a
  // string_view can't be built from null. The memory muxer needs no permission from the preset.
  if (name == std::string_view(kMemoryMuxerName) || preset.muxerAllowed(name)) return OV_OK;
  return setError(OV_ERR_FAILED, "setMuxer: '%s' not allowed in current preset", name);
}

int EncodePipe2::_setMuxer(const char* name, bool changingPreset) {
  if (name && name == std::string_view(kMemoryMuxerName)) {
    return _setInternalMuxer(kMemoryMuxerName, kMemorySink, changingPreset);
  }
  // The same muxer again changes nothing, except under a new preset, which may hold other settings
  // for it.
  if (!changingPreset && isNamed(muxer(), name)) return OV_OK;
  if (const int status = _checkMuxer(_preset, name)) return status;
  OV_ASSERT(!changingPreset || _streams.empty(), "EncodePipe._setMuxer: streams not removed while changingPreset");
  // Created while the old muxer is still in place, so a failure here leaves the pipe with its
  // muxer and streams.
  CodecPtr<OvMuxer> replacement = createCodec<OvMuxer>(name);
  if (!replacement) {
    setError(OV_ERR_FAILED, "setMuxer: muxer '%s' not loaded", name);
    OV_FAIL(errorDesc());
  }

  // Must be read before _retireMuxer, which removes the encoder that the values come from.
  const AnyDict videoFormat = readParams(videoEncoder(0), {"type", "pal"});
  // Under a new preset the old muxer's state isn't remembered, as _replacedMuxers starts afresh
  // with each applied preset.
  const std::vector<StreamState> oldStreams = _retireMuxer(!changingPreset);
  _muxer = std::move(replacement);
  trySetParam(*_muxer, "profile", _preset.profile());
  if (changingPreset) {
    _configureFromPreset();
  } else {
    _configureFromHistory(videoFormat);
  }
  _connectMuxer(oldStreams);

  // Read anew, because the first video encoder is now a recreated one, perhaps of another codec
  // with other values.
  for (const auto& [key, value] : readParams(videoEncoder(0), {"pal", "dropFrameTC"})) {
    trySetParam(*_muxer, key.c_str(), value);
  }
  if (const Any filename = _sink->getParam("filename")) trySetParam(*_muxer, "filename", filename);
  return OV_OK;
}

int EncodePipe2::_setInternalMuxer(const char* muxerName, const char* sinkName, bool changingPreset) {
  // Both must match: the right muxer on a different sink still has to be set up again.
  if (!changingPreset && isNamed(muxer(), muxerName) && isNamed(sink(), sinkName)) return OV_OK;
  CodecPtr<OvMuxer> newMuxer = createCodec<OvMuxer>(muxerName);
  CodecPtr<OvSink> newSink = createCodec<OvSink>(sinkName);
  if (!newMuxer || !newSink) return setError(OV_ERR_FAILED, "setMuxer: unknown muxer '%s'", muxerName);

  const std::vector<StreamState> oldStreams = _retireMuxer(!changingPreset);
  // The sink can be exchanged here because _retireMuxer has detached the old muxer and the new one
  // is attached only in _connectMuxer.
  _sink = std::move(newSink);
  _muxer = std::move(newMuxer);
  _connectMuxer(oldStreams);
  return OV_OK;
}

// Destroys the muxer with its streams, and returns what it takes to make those again.
std::vector<EncodePipe2::StreamState> EncodePipe2::_retireMuxer(bool remember) {
  if (!_muxer) return {};
  // Has to come before removeStreams, after which there is nothing left to collect.
  std::vector<StreamState> oldStreams = _collectStreams();
  if (remember) {
    MuxerState state;
    _muxer->store(state.settings);
    // Appended in stream order within each type, since _connectMuxer later looks the parameters up
    // by stream number.
    for (const StreamState& old : oldStreams) state.streamParams[old.type].append(old.streamParams);
    state.programs = _storePrograms();
    _replacedMuxers[_muxer->name()] = std::move(state);
  }
  _muxer->detachOutStream();
  removeStreams(OV_STREAM_ALL);
  _muxer.reset();
  return oldStreams;
}

void EncodePipe2::_configureFromPreset() {
  const AnyDict& settings = _preset.muxerParams();
  // Otherwise the new muxer keeps its own defaults and the profile that _setMuxer gave it.
  if (!_preset.isCustom() || settings.empty()) return;
  if (settings["name"] != _muxer->name()) {
    setError(OV_ERR_FAILED, "_setMuxer - stored muxer parameters don't match current muxer '%s'?", _muxer->name());
    OV_FAIL(errorDesc());
  }
  _muxer->restore(settings);
}

void EncodePipe2::_configureFromHistory(const AnyDict& videoFormat) {
  const auto earlier = _replacedMuxers.find(_muxer->name());
  if (earlier == _replacedMuxers.end()) {
    // For a muxer without history, the type is passed on whenever the encoder had one, but pal
    // only when it is true.
    if (videoFormat.contains("type")) trySetParam(*_muxer, "type", videoFormat["type"]);
    if (videoFormat["pal"]) trySetParam(*_muxer, "pal", videoFormat["pal"]);
    return;
  }
  if (AnyDict settings = earlier->second.settings; !settings.empty()) {
    // Stored values give way to current ones: a pal stored with the muxer is overwritten by that
    // of the present video encoder.
    settings.set("profile", _preset.profile());
    settings.update(videoFormat);
    _muxer->restore(settings);
  }
  _restorePrograms(earlier->second.programs);
}

void EncodePipe2::_connectMuxer(const std::vector<StreamState>& streams) {
  _muxer->attachOutStream(_requireSink().outputStream());
  // Must precede the loop, because _recreateStream chooses codecs from the lists that this fills
  // for the new muxer.
  _updateAvailableCodecs();

  OvAVS3plet<AnyVector> earlierParams;
  if (const auto earlier = _replacedMuxers.find(_muxer->name()); earlier != _replacedMuxers.end()) {
    earlierParams = earlier->second.streamParams;
  }
  // No stream may move up into the number of one that was dropped.
  OvAVS3plet<bool> failed;
  for (const StreamState& old : streams) {
    // If audio stream 1 of three fails, stream 2 isn't tried either, as it would be added as
    // number 1. Streams of other types go on.
    if (failed[old.type]) continue;
    // The current count is the number that the next stream will get, which picks the parameters
    // that this muxer last had for that position.
    const int n = _recreateStream(old, earlierParams[old.type][nrStreams(old.type)].asDict());
    failed[old.type] = n < 0;
    if (n >= 0) stream(old.type, n)->filters = old.filters;
  }
}

int EncodePipe2::_recreateStream(const StreamState& old, const AnyDict& earlierParams) {
  AnyDict params = earlierParams;
  // The stream's latest parameters win over those remembered with the muxer; the latter only fill
  // gaps.
  params.update(old.streamParams);
  if (old.type == OV_STREAM_SUBPIC) return addStream(old.type, AnyDict("stream", params));

  const AnyVector& allowed = _allowedCodecs(old.type);
  if (allowed.contains(old.codecName)) return addStream(old.type, AnyDict("codec", old.codecParams, "stream", params));
  // With another codec the old settings are dropped, both those of the encoder and those of the
  // stream.
  if (!allowed.empty()) return addStream(old.type, AnyDict("codec", allowed.front()));
  ov_dbg()->error("EncodePipe._setMuxer: skipped stream - no compatible %s codec found for %s",
                  OvStreamPath::typeName(old.type), _muxer->name());
  return OV_ERR_ADD_STREAM;
}

void EncodePipe2::_updateAvailableCodecs() {
  const auto codecs = [&](int moduleType) -> AnyVector {
    // Without a muxer the codec lists are empty, while the list of muxers still comes from the
    // preset.
    if (!_muxer) return {};
    return _muxerTakesAnyCodec() ? _preset.codecs(moduleType) : _preset.getCompatible(_muxer->name(), moduleType);
  };
  _availableCodecs = AnyDict("muxers", _preset.muxers(), "vcodecs", codecs(OV_INTERFACE_VIDEO_ENCODER), "acodecs",
                             codecs(OV_INTERFACE_AUDIO_ENCODER));
}

bool EncodePipe2::_muxerTakesAnyCodec() const { return isOneOf(_muxer->name(), {kNullMuxer, kMemoryMuxerName}); }
