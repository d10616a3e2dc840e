// Which encoder a stream gets, and with which settings.

#include <utility>

#include "builtin/output/encode_pipe/encode_pipe2.h"
#include "builtin/output/encode_pipe/tuning.h"
#include "core/base/dbg_log.h"
#include "core/base/util.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/stream_path.h"

namespace {

// Swaps the encoder of one stream and decides which codec and settings the streams get. setCodec
// first passes its refusals, then files the old encoder's state in _replacedEncoders under the
// codec name, and only then puts the new encoder in its place. Its settings come from the caller,
// else from that history, else from a custom preset through _getStreamDefaults. Codec choices are
// checked against _availableCodecs, whose lists follow the current muxer and preset.
AnyDict withProfile(AnyDict params, int profile) {
  if (!params.contains("profile")) params.set("profile", profile);
  OV_ASSERT(params["profile"] == profile, "EncodePipe.setCodec: 'profile' is not that of the active preset");
  return params;
}

}  // namespace

int EncodePipe2::setCodec(int type, int n, const char* codec, const AnyDict& params) {
  OV_ASSERT(codec);
  if (const int status = _refuseIfOpen("setCodec")) return status;
  OvOStream* output = stream(type, n);
  if (!output) {
    ov_dbg()->error("[EncodePipe] setCodec: Invalid stream number %d", n);
    OV_FAIL();
  }
  const auto refuse = [&] {
    return setError(OV_ERR_FAILED,
                    "Video encoder '%s' not compatible with currently selectedpreset '%s' and/or muxer '%s'", codec,
                    _preset.name(), _muxer->name());
  };
  // A stream without an encoder is refused in the same way as a codec that the muxer doesn't
  // allow.
  if (!output->encoder || !_allowedCodecs(type).contains(codec)) return refuse();
  OvCodec* created = ov_registry()->newCodec(codec);
  if (!created) return setError(OV_ERR_FAILED, "Could not create %s instance", codec);
  CodecPtr<OvEncoder> replacement = _asEncoder(created, type);
  if (!replacement) return refuse();

  // All that can be refused comes before the old encoder goes.
  output->encoder->store(_replacedEncoders[output->encoder->name()]);
  // Runs after the old state is stored, so naming the current codec again with empty params finds
  // that state and carries it into the new instance.
  const AnyDict settings = params.empty() ? _earlierSettings(type, n, codec) : withProfile(params, _preset.profile());
  const bool explicitSettings = !params.empty();

  // The output takes ownership below and leaves replacement empty, so the encoder is reached
  // through this reference from then on.
  OvEncoder& encoder = *replacement;
  output->encoder->detachOutStream();
  output->adoptEncoder(replacement.release());
  encoder.attachOutStream(output->stream);
  // Caller parameters are set as such, a stored state is restored, and an encoder with neither
  // gets just the preset's profile and, under a transport stream, its adjustment.
  if (explicitSettings) {
    encoder.setParamDict(settings);
  } else if (!settings.empty()) {
    encoder.restore(settings);
  } else {
    encoder.setParam("profile", _preset.profile());
    if (_adjustCodecToMuxer && writesTransportStream(*this)) trySetParam(encoder, "tsAdjust", 1);
  }
  encoder.setParam("adjustSettings", 1);
  return OV_OK;
}

// The state that the codec last had in this pipe, else the one that the preset holds for it; empty without either.
AnyDict EncodePipe2::_earlierSettings(int type, int n, const char* codec) const {
  if (const auto earlier = _replacedEncoders.find(codec); earlier != _replacedEncoders.end()) return earlier->second;
  // _getStreamDefaults may write another codec name into its argument, so it gets a local one. The
  // name left there isn't used.
  Any name = codec;
  return _getStreamDefaults(type, n, name).getDict("codec");
}

CodecPtr<OvEncoder> EncodePipe2::_asEncoder(OvCodec* codec, int type) {
  if (type == OV_STREAM_VIDEO) return adoptCodec<OvVideoEncoder>(codec);
  return adoptCodec<OvAudioEncoder>(codec);
}

int EncodePipe2::_checkCodec(const char* codec) const {
  if (!ov_registry()->module(codec))
    return setError(OV_ERR_FAILED, "Cannot add stream: encoder '%s' not loaded", codec);
  // _muxerTakesAnyCodec reads the muxer's name, so a muxer must be set. The null and memory muxers
  // accept a loaded codec without asking the preset.
  if (_muxerTakesAnyCodec() || _preset.isCompatible(codec, _muxer->name())) return OV_OK;
  return setError(OV_ERR_FAILED, "Encoder %s not compatible with currently selected preset %s and/or muxer %s.", codec,
                  _preset.name(), _muxer->name());
}

// Returns the "codec" and "stream" settings that a custom preset holds for the stream. An invalid `codec` becomes the
// name of the default encoder, if there is any.
AnyDict EncodePipe2::_getStreamDefaults(int type, int n, Any& codec) const {
  const char* typeName = OvStreamPath::typeName(type);
  if (_preset.isCustom()) {
    if (const AnyDict& entry = _preset.streamParams(type, n, codec.asString()); !entry.empty()) {
      // The custom entry decides the codec too, replacing the name that the caller passed in.
      codec = entry.getDict("codec")["name"];
      return entry;
    }
    ov_dbg()->warning(
        "EncodePipe._getStreamDefaults: cannot determine %s settings for custom preset '%s', codec '%s', stream %d",
        typeName, _preset.name(), codec.asString("<not specified>"), n);
  }

  const AnyVector& allowed = _allowedCodecs(type);
  // Without a custom entry the result is an empty dictionary, and what remains is to settle or
  // check the codec name.
  if (!codec.isString()) {
    if (allowed.empty()) {
      ov_dbg()->error("EncodePipe._getStreamDefaults: no allowed %s codecs for '%s'", typeName, _preset.name());
    }
    codec = allowed[0];
  } else if (!allowed.contains(codec)) {
    ov_dbg()->error("EncodePipe._getStreamDefaults: codec '%s' specified but it's not allowed by muxer '%s'",
                    codec.asString(), _muxer->name());
    OvUtil::debugOutDict(_preset);
    ov_dbg()->debug("---");
    OV_FAIL("EncodePipe._getStreamDefaults: 2");
  }
  return {};
}

// Types other than video get the audio list. The lists are as current as the last
// _updateAvailableCodecs call.
const AnyVector& EncodePipe2::_allowedCodecs(int type) const {
  return _availableCodecs.getVector(type == OV_STREAM_VIDEO ? "vcodecs" : "acodecs");
}
