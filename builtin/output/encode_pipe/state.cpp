// The stored state, which tasks, batch lists and custom presets keep on disk.

#include <utility>

#include "builtin/output/encode_pipe/encode_pipe2.h"
#include "core/base/util.h"
#include "core/codec/stream_path.h"
#include "core/preset/preset_manager.h"
#include "core/preset/profile.h"
#include "core/transcode/detail/stream_keys.h"

namespace {

// For those who show a state without restoring it.
AnyDict codecInfoOf(const OvOStream& output) {
  AnyDict info("displayName", output.encoder->displayName());
  // The values are asked of the live encoder, so they show what it uses now and not what was once
  // requested.
  const auto add = [&](std::initializer_list<const char*> names) {
    for (const char* name : names) info.set(name, output.encoder->getParam(name));
  };
  if (output.type == OV_STREAM_VIDEO) {
    add({"framerate", "bitrate", "width", "height"});
  } else {
    add({"samplerate", "bitrate", "channels"});
  }
  return info;
}

}  // namespace

// Replaces all that the dictionary held. The "name" entry is what restore compares first to
// recognise a state of this kind.
void EncodePipe2::store(AnyDict& state) const {
  state = AnyDict("name", name(), "filename", getFilename(), "createOutFolder", _createOutFolder);
  _storeSettings(state, "EncodePipe");
}

// Adds to the given dictionary without clearing it, and leaves out the pipe's name, the file name
// and the folder flag.
void EncodePipe2::storePreset(AnyDict& preset) const { _storeSettings(preset, "Preset"); }

void EncodePipe2::_storeSettings(AnyDict& state, const char* className) const {
  AnyDict muxerState;
  _requireMuxer().store(muxerState);
  muxerState.set("displayName", _muxer->displayName());
  AnyVector entries;
  for (const auto& output : _streams) entries.append(_storeStream(*output));

  state.set("__version__", "2.0");
  state.set("__class__", className);
  state.set("profile", _preset.profile());
  state.set("presetName", _preset.name());
  state.set("muxer", std::move(muxerState));
  state.set("streams", std::move(entries));
  if (AnyVector programs = _storePrograms(); !programs.empty()) state.set("programs", std::move(programs));
}

// The encoder writes straight into the nested "codec" dictionary. A stream without an encoder gets
// no such entry, which _restoreStream accepts for subpictures only. The "codecInfo" entry is not
// read back there.
AnyDict EncodePipe2::_storeStream(const OvOStream& stream) const {
  AnyDict entry("type", stream.type, "stream", _muxerParamsOf(stream));
  if (stream.encoder) {
    stream.encoder->store(entry.ensureDict("codec"));
    entry.set("codecInfo", codecInfoOf(stream));
  }
  return entry;
}

// Everything that can be checked beforehand is checked before _clearSetup: the pipe is not open,
// the name matches, the base preset exists and the muxer passes _checkMuxer. A refusal up to there
// leaves the present setup as it was. An error after it returns with the new setup only partly
// built.
int EncodePipe2::restore(const AnyDict& state) {
  if (const int status = _refuseIfOpen("restore")) return status;
  if (state["name"] != name()) {
    OvUtil::debugOutDict(state);
    setError(OV_ERR_INVALID_ARG, "Cannot restore - invalid state structure.");
    OV_FAIL(errorDesc());
  }
  if (!state.contains("__version__")) return _restoreUnversioned(state);
  if (!state["profile"].isInt32()) {
    setError(OV_ERR_INVALID_ARG, "Cannot restore - 'profile' entry not set.");
    OV_FAIL(errorDesc());
  }

  const int profile = state.getInt32("profile");
  const int index = ovPresetMgr()->findByProfile(profile);
  if (index < 0) {
    return setError(OV_ERR_NO_INSTANCE, "Cannot restore - base profile %d (%s) not available.", profile,
                    ovProfileToSym(profile));
  }
  const OvPreset& preset = ovPresetMgr()->builtinPreset(index);
  const AnyDict& muxerState = state.getDict("muxer");
  const char* muxerName = muxerState["name"].asString();
  if (!muxerName) return setError(OV_ERR_FAILED, "Cannot restore - muxer entry not set");
  if (const int status = _checkMuxer(preset, muxerName)) return status;

  _clearSetup();
  _activatePreset(preset, index);
  // The muxer has to exist first, since both the programs and the streams are created through it.
  if (const int status = _setMuxer(muxerName, true)) return status;
  if (const int status = _muxer->restore(muxerState)) return setError(status, "%s", _muxer->errorDesc());
  _restorePrograms(state.getVector("programs"));
  if (const int status = _restoreStreams(state["streams"])) return status;

  if (state["filename"].isText()) setFilename(state["filename"]);
  // A state without this entry keeps the present setting.
  _createOutFolder = state.getInt32("createOutFolder", _createOutFolder) != 0;
  return OV_OK;
}

// The entries are one list, or in older states a dictionary with a list for each type.
int EncodePipe2::_restoreStreams(const Any& entries) {
  // No test chooses between the two shapes. The code relies on asVector and asDict yielding
  // nothing for a value of the other shape, so just one of the loops has work to do.
  for (const Any& entry : entries.asVector()) {
    if (const int status = _restoreStream(entry.asDict().getInt32("type"), entry.asDict())) return status;
  }
  for (int type : OV_STREAM_TYPES) {
    for (const Any& entry : entries.asDict().getVector(kStreamTypeKeys[type])) {
      if (const int status = _restoreStream(type, entry.asDict())) return status;
    }
  }
  return OV_OK;
}

// Feeds the stored entry back through addStream, which repeats the usual checks for room and
// codec. A result below zero is an error code; a stream number is turned into OV_OK.
int EncodePipe2::_restoreStream(int type, const AnyDict& entry) {
  if (!entry["codec"].isDict() && type != OV_STREAM_SUBPIC) {
    OvUtil::debugOutDict(entry);
    OV_FAIL("[EncodePipe] restore - invalid stream entry, no codec specified.");
  }
  const int n = addStream(type, AnyDict("codec", entry["codec"], "stream", entry.getDict("stream")));
  return n < 0 ? n : OV_OK;
}

// The oldest states name only a muxer and the encoders of one video and one audio stream.
int EncodePipe2::_restoreUnversioned(const AnyDict& state) {
  _clearSetup();
  if (state["_preset"].isInt32()) _presetIndex = state["_presetNr"].asInt32();

  const AnyDict& settings = state.getDict("settings");
  const Any& muxerName = settings.getDict("muxer")["name"];
  int result = muxerName.isText() ? setMuxer(muxerName.utf8().c_str()) : OV_OK;
  for (int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO}) {
    // Streams are stored under the text of their path, here number 0 of each type.
    const Any& entry = settings[OvStreamPath{type, 0}.text()];
    if (!entry.isDict()) continue;
    const Any& codec = entry.asDict()["name"];
    OV_ASSERT(codec.isValid());
    const int n = addStream(type, AnyDict("codec", codec));
    // The first error is kept, but the work goes on: when the video stream fails, the audio stream
    // is still tried and the video error is returned.
    if (result == OV_OK && n < 0) result = n;
  }
  return result;
}
