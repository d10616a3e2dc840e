// The pipe's own parameters, those that it passes to all components, and the paths to single ones.

#include <algorithm>
#include <string_view>
#include <utility>

#include "builtin/output/encode_pipe/encode_pipe2.h"
#include "builtin/output/encode_pipe/queries.h"
#include "builtin/output/encode_pipe/tuning.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/c_locale.h"
#include "core/codec/detail/channel_count.h"
#include "core/codec/stream_path.h"
#include "core/preset/preset_manager.h"

namespace {

// Routes the pipe's named parameters. setParam tries the broadcasts to all components first, then
// the pipe's own names, and last a path to a single muxer, sink or encoder. getParam goes through
// own values, deprecated names and paths in a similar way. Both use resolvePath, which must come
// last because several plain names begin with the same words as a path.
struct Broadcast {
  // Handed on as a C string through data(), so it has to view a whole zero-terminated literal.
  std::string_view name;
  // Stream types joined by OR; the encoders of these streams get the value.
  int typeMask;
  bool toMuxer;
  bool changesFormat;  // The encoders reload their defaults, which undoes their adjustment to the muxer.
};

// For example, "pal" goes to the video encoders and the muxer and then triggers a new adjustment,
// while "twoPass" stops at the video encoders.
constexpr Broadcast kBroadcasts[] = {
    {"twoPass", OV_STREAM_VIDEO, false, false},
    {"pal", OV_STREAM_VIDEO, true, true},
    {"type", OV_STREAM_VIDEO | OV_STREAM_AUDIO, true, true},
    {"timecodeOffset", OV_STREAM_VIDEO | OV_STREAM_AUDIO, true, false},
    {"dropFrameTC", OV_STREAM_VIDEO | OV_STREAM_AUDIO, true, false},
};

// The param pointer points into the name that was resolved, so a path is usable only as long as
// that string lives.
struct ComponentPath {
  // Null when the path leads to no component; callers test it before anything else.
  OvCodec* target = nullptr;
  const char* param = nullptr;  // Null when the path names the whole component.
  int streamType = 0;           // That of an encoder.
};

// "muxer/name" and "sink/name", where any character will do as the separator.
ComponentPath codecPath(OvCodec* codec, std::string_view afterWord) {
  // After "muxer", the rest "/type" gives the parameter "type", the rest "/" gives the whole
  // component, and an empty rest gives no target.
  if (afterWord.empty()) return {};
  return {codec, afterWord.size() > 1 ? afterWord.data() + 1 : nullptr};
}

// More lenient than OvStreamPath: hosts may leave out the number 0.
ComponentPath encoderPath(const OvEncodePipe& pipe, int type, std::string_view afterWord) {
  const long long n = parseInt64(afterWord.data());
  // Checked in 64 bits before the cast below, since 4294967296 would otherwise turn into stream 0.
  if (n < 0 || n >= pipe.nrStreams(type)) return {};
  // Exactly one slash separates number and parameter: "1/profile" leads to the parameter "profile"
  // of encoder 1, and a bare "1" to the whole encoder.
  const bool hasParam = std::ranges::count(afterWord, '/') == 1;
  return {pipe.encoder(type, static_cast<int>(n)), hasParam ? afterWord.data() + afterWord.find('/') + 1 : nullptr,
          type};
}

ComponentPath resolvePath(const OvEncodePipe& pipe, const char* name) {
  std::string_view rest = name;
  const auto skip = [&](std::string_view word) {
    // The word is consumed only on a match, so after a miss the next word is tried on the full
    // name.
    const bool found = rest.starts_with(word);
    if (found) rest.remove_prefix(word.size());
    return found;
  };
  // "muxerName" and "sinkName" would match here too, with a wrong parameter as the result, so
  // setParam and getParam must deal with them before they come to paths.
  if (skip("muxer")) return codecPath(pipe.muxer(), rest);
  if (skip("sink")) return codecPath(pipe.sink(), rest);
  for (int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO}) {
    if (skip(OvStreamPath::typeName(type))) return encoderPath(pipe, type, rest);
  }
  return {};
}

// The number of channels that a path gives an audio encoder, alone, among its parameters or in its "settings"
// dictionary; else an invalid value.
const Any& channelsSetBy(const char* param, int streamType, const Any& value) {
  if (streamType != OV_STREAM_AUDIO) return Any::null();
  const std::string_view name = param ? param : "";
  // No parameter name means that value is the dictionary for the whole encoder. The result may
  // refer into value, so it can't outlive it.
  if (name.empty() || name == "settings") return value.asDict()["channels"];
  return name == "channels" ? value : Any::null();
}

void offerParam(OvCodec& codec, const char* name, const Any& value) {
  try {
    // The returned status is dropped as well, so a broadcast succeeds even when no component takes
    // the value.
    codec.setParam(name, value);
  } catch (...) {
    // Each component takes what it understands, and none may keep the others from their turn.
  }
}

void broadcast(OvEncodePipe& pipe, const Broadcast& rule, const Any& value) {
  for (const OvOStream* output : pipe.streams(rule.typeMask)) offerParam(*output->encoder, rule.name.data(), value);
  if (rule.toMuxer && pipe.muxer()) offerParam(*pipe.muxer(), rule.name.data(), value);
}

// The view is printed through data() up to the terminating zero, so it must not be a part of a
// longer string.
void warnDeprecated(std::string_view name, const char* advice) {
  ov_dbg()->warning("EncodePipe: '%s' parameter DEPRECATED, %s", name.data(), advice);
}

void assertSettable(std::string_view name) {
  const char* replacement = name == "userProfile" ? "applyPreset" : "setCodec";
  OV_ASSERT(name != "userProfile" && name != "video" && name != "audio",
            ovFormat("EncodePipe: '%s' parameter OBSOLETE, use OvEncodePipe::%s()", name.data(), replacement));
}

Any paramOf(const OvCodec* codec, const char* name) { return codec ? codec->getParam(name) : Any(); }

const char* nameOf(const OvCodec* codec) { return codec ? codec->name() : "none"; }

}  // namespace

int EncodePipe2::setParam(const char* name, const Any& value) {
  assertInited();
  logSetParam(name, value);
  const std::string_view key = name;
  assertSettable(key);

  if (const auto* rule = std::ranges::find(kBroadcasts, key, &Broadcast::name); rule != std::end(kBroadcasts)) {
    broadcast(*this, *rule, value);
    // Has to follow the broadcast, or the reloaded defaults would overwrite the adjustment.
    if (rule->changesFormat && _adjustCodecToMuxer) adjustToTransportStream(*this);
    return OV_OK;
  }
  if (key == "filename") {
    // The sink decides on the name. The muxer is told only after the sink has accepted it, and its
    // own answer doesn't count.
    if (const int status = _sink->setParam(name, value)) return setError(status, "%s", _sink->errorDesc());
    if (_muxer) offerParam(*_muxer, name, value);
    return OV_OK;
  }
  if (key == "adjustCodecToMuxer") {
    _adjustCodecToMuxer = value.isTrue();
    return OV_OK;
  }
  if (key == "muxerName") {
    warnDeprecated(key, "use OvEncodePipe::setMuxer()");
    // A value that is empty or no string leaves the muxer as it is and still counts as success.
    return value.isString() && value ? setMuxer(value.asString()) : OV_OK;
  }
  if (key == "sinkName") return value.isText() ? setSink(value.utf8().c_str()) : _raiseInvalidParam(name);
  if (key == "preset") return _setPresetParam(value);
  if (key == "_switchToBuiltin") return _switchToBuiltin(value);
  if (key == "_switchToUser") return _switchToUser(value);
  return _setByPath(name, value);
}

int EncodePipe2::_setPresetParam(const Any& value) {
  warnDeprecated("preset", "Use OvEncodePipe::applyPreset()");
  // A number names a built-in preset, a dictionary holds a whole preset.
  if (value.isInt32()) return applyPreset(value.asInt32(), 0);
  if (!value.isDict()) return setError(OV_ERR_INVALID_VALUE, "Invalid value type for 'preset'");
  // May be a local, because applyPreset works on a copy of a custom preset and takes only the
  // profile from any other.
  const OvPreset preset(value.asDict());
  return applyPreset(&preset, 0);
}

int EncodePipe2::_setByPath(const char* name, const Any& value) {
  const auto [target, param, streamType] = resolvePath(*this, name);
  // Checked before the component sees anything, so a refused channel count leaves the other values
  // of the same dictionary unset too.
  if (const auto refusal = channelCountRefusal(channelsSetBy(param, streamType, value))) {
    return setError(OV_ERR_INVALID_VALUE, "%s", refusal->c_str());
  }
  if (target && param) return target->setParam(param, value);
  // A path to a whole component needs a dictionary; any other value is an invalid parameter.
  if (target && value.isDict()) return target->setParamDict(value.asDict());
  return _raiseInvalidParam(name);
}

void EncodePipe2::getParam(const char* name, Any& value) const {
  assertInited();
  // On entry value can carry an argument, which "srPossible" reads, so it must not be cleared
  // before this call.
  std::optional<Any> answer = _ownParam(name, value);
  if (!answer) answer = _outdatedParam(name);
  if (answer) {
    value = std::move(*answer);
    return;
  }
  // From here on, a name that leads nowhere, or to a component without a parameter, yields an
  // invalid value.
  value.invalidate();
  if (const ComponentPath path = resolvePath(*this, name); path.target && path.param) {
    path.target->getParam(path.param, value);
  }
}

// An empty optional means that the name isn't known here and the search goes on. An invalid Any is
// an answer and ends it, as for "pal" without a video encoder.
std::optional<Any> EncodePipe2::_ownParam(std::string_view name, const Any& argument) const {
  if (name == "profile") return _preset.profile();
  if (name == "availableCodecs") return _availableCodecs;
  if (name == "filename") return _sink->getParam("filename");
  if (name == "sinkName") return _sink->name();
  if (name == "muxerName") return _requireMuxer().name();
  if (name == "srPossible") return smartRenderPossible(*this, argument.isTrue());
  if (name == "estimateSecKb") return estimateKbPerSecond(*this);
  if (name == "enableSetSize") return sizeCanBeSet(*this);
  if (name == "pal") return paramOf(videoEncoder(0), "pal");
  if (name == "twoPassPossible") return paramOf(videoEncoder(0), "twoPassPossible").isTrue();
  if (name == "twoPass") {
    const Any twoPass = paramOf(videoEncoder(0), "twoPass");
    // Without a video encoder, or with one that has no such parameter, the answer is 0 and not an
    // invalid value.
    return twoPass.isValid() ? twoPass : 0;
  }
  if (name == "extension") {
    const Any extension = _requireMuxer().getParam("extension");
    return extension ? extension : "000";
  }
  return std::nullopt;
}

std::optional<Any> EncodePipe2::_outdatedParam(std::string_view name) const {
  OV_ASSERT(name != "videoAvailable" && name != "audioAvailable",
            ovFormat("EncodePipe: '%s' parameter OBSOLETE.", name.data()));
  const auto deprecated = [&](const char* advice, Any answer) {
    warnDeprecated(name, advice);
    return answer;
  };
  if (name == "preset") return deprecated("use OvEncodePipe::activePreset().", _presetIndex);
  if (name == "presets") return deprecated("use OvPresetMgr::builtinPresets()", ovPresetMgr()->builtinPresets());
  if (name == "origProfile") return deprecated("use activePreset()->profile()", _preset.profile());
  // Without an encoder the answer is the text "none".
  if (name == "videoName") return deprecated("use videoEncoder(...)->name()", nameOf(videoEncoder(0)));
  if (name == "audioName") return deprecated("use audioEncoder(...)->name()", nameOf(audioEncoder(0)));
  return std::nullopt;
}
