// Applying presets.

#include <algorithm>

#include "builtin/output/encode_pipe/encode_pipe2.h"
#include "builtin/output/encode_pipe/tuning.h"
#include "core/base/dbg_log.h"
#include "core/base/log_buffer.h"
#include "core/base/util.h"
#include "core/codec/plugin_names.h"
#include "core/codec/stream_path.h"
#include "core/preset/preset_manager.h"
#include "core/preset/profile.h"

namespace {

// Replaces the active preset and rebuilds the muxer and streams under it. A built-in preset keeps
// the old programs where the muxer supports them, a custom one brings its own, and both add
// streams again in the numbers and types recorded beforehand. The order is fixed: record the
// streams, clear the setup, activate the preset, set the muxer, restore programs, add streams. The
// two _switchTo methods exchange just the preset and leave muxer and streams alone.
constexpr char kInvalidPreset[] = "Invalid preset #%d";

constexpr int kDvProfiles[] = {OV_LEGACY_PROFILE_DVCPRO,   OV_LEGACY_PROFILE_DVCPRO25,
                               OV_LEGACY_PROFILE_DVCPRO50, OV_PROFILE_DV,
                               OV_PROFILE_DVCPRO25,        OV_PROFILE_DVCPRO50};

// The standard-definition DV formats go to the newer muxer and its encoder whenever that muxer is loaded.
bool usesDv100Codecs(const OvPreset& preset) {
  return std::ranges::count(kDvProfiles, preset.profile()) > 0 && ov_registry()->module(OV_PLUGIN_DV_MUXER);
}

// -1 when there is no such preset.
int builtinIndexOf(int nr) {
  if (nr == OV_PROFILE_UV_PD) return -1;
  // Profile numbers are looked up by profile, other numbers are positions in the list: with 40
  // presets, 39 is the last valid one and 40 gives -1.
  if (OvUtil::isExProfile(nr)) return ovPresetMgr()->findByProfile(nr);
  return nr >= 0 && nr < ovPresetMgr()->builtinPresets().count() ? nr : -1;
}

}  // namespace

int EncodePipe2::applyPreset(int nr, int) {
  if (const int status = _refuseIfOpen("applyPreset")) return status;
  const int index = builtinIndexOf(nr);
  if (index < 0) return setError(OV_ERR_INVALID_ARG, kInvalidPreset, nr);

  const OvPreset& preset = ovPresetMgr()->builtinPreset(index);
  ov_dbg()->info("[Encode Pipe] Applying built-in preset %s(%d), nr=%d", preset.name(), nr, index);
  const bool dv100 = usesDv100Codecs(preset);
  const char* muxerName = dv100 ? OV_PLUGIN_DV_MUXER : preset.defaultMuxer();
  // Comes before anything is cleared, so an unavailable muxer leaves the current setup untouched.
  if (const int status = _checkMuxer(preset, muxerName)) return status;

  const std::vector<StreamState> oldStreams = _collectStreams();
  const AnyVector programs = _storePrograms();
  _clearSetup();
  // _setMuxer checks the name and picks codecs against _preset, so the new one has to be active by
  // then.
  _activatePreset(preset, index);
  if (const int status = _setMuxer(muxerName, true)) return status;
  _restorePrograms(programs);

  // The muxer's parameters tie a stream to its program, so they live as long as the programs do.
  const bool keepsPrograms = programsSupported() && !programs.empty();
  for (const StreamState& old : oldStreams) {
    // The old codec and its settings aren't carried over; without a "codec" entry the choice is
    // left to addStream.
    AnyDict desc;
    if (keepsPrograms) desc.set("stream", old.streamParams);
    if (dv100 && old.type == OV_STREAM_VIDEO) desc.set("codec", OV_PLUGIN_DV_ENCODER);
    addStream(old.type, desc);
  }
  adjustToTransportStream(*this);
  return OV_OK;
}

int EncodePipe2::applyPreset(const OvPreset* preset, int flags) {
  OV_ASSERT(preset);
  if (const int status = _refuseIfOpen("applyPreset")) return status;
  const int profile = preset->profile();
  if (profile == OV_PROFILE_UV_PD) return setError(OV_ERR_INVALID_ARG, kInvalidPreset, profile);
  // A preset without changes of its own is fully described by its profile, so it goes the built-in
  // way.
  if (!preset->isCustom()) return applyPreset(profile, 0);

  ov_dbg()->debug("Applying custom preset '%s'.", preset->name());
  // A custom preset is tied to the built-in one of the same profile, whose index becomes
  // _presetIndex.
  const int baseIndex = ovPresetMgr()->findByProfile(profile);
  if (baseIndex < 0) {
    return setError(OV_ERR_FAILED, "Cannot apply preset '%s', base profile %s (%d) not loaded.", preset->name(),
                    ovProfileToSym(profile), profile);
  }
  OvPreset copy = *preset;  // The argument may be the active preset, which is about to be replaced.
  // Without the flag only the preset is applied and the present streams set the number of new
  // ones; with it, restore gets the whole dictionary under this pipe's name.
  if (!(flags & OV_PRESET_FULL_RESTORE)) return _applyCustomPreset(copy, baseIndex);
  copy.set("name", name());
  copy.set("__class__", "EncodePipe");
  return restore(copy);
}

int EncodePipe2::_applyCustomPreset(const OvPreset& preset, int baseIndex) {
  const std::vector<StreamState> oldStreams = _collectStreams();
  _clearSetup();
  _activatePreset(preset, baseIndex);
  int status = _setMuxer(preset.defaultMuxer(), true);
  // Unlike with a built-in preset, the programs of the old setup are given up for those of the
  // preset.
  _restorePrograms(preset.programs());

  int skipped = 0;
  // Status values are joined by OR, so the result only tells whether something failed, not what.
  if (!oldStreams.empty()) status |= _addDefaultStreams(oldStreams, skipped);
  if (status != OV_OK) {
    return setError(OV_ERR_FAILED, "Preset '%s' applied with errors, failed to add some streams.", preset.name());
  }
  if (skipped > 0) {
    ov_log()->warning("Preset '%s' applied, %d streams not added due to preset/muxer limitation", preset.name(),
                      skipped);
  }
  return OV_OK;
}

int EncodePipe2::_addDefaultStreams(const std::vector<StreamState>& wanted, int& skipped) {
  int result = OV_OK;
  OvAVS3plet<int> seen;
  for (const StreamState& old : wanted) {
    const char* typeName = OvStreamPath::typeName(old.type);
    // The number within the type, counted for skipped and failed streams as well, so messages name
    // the stream as it was before.
    const int n = seen[old.type]++;
    // A limit of the muxer or preset is counted apart from errors, and the caller only warns about
    // it.
    if (canAddStreams(old.type) < 1) {
      ov_dbg()->warning("[EncodePipe] Apply preset: not adding %s#%d due to muxer/preset limitation", typeName, n);
      ++skipped;
    } else if (addStream(old.type, Any()) < 0) {
      ov_dbg()->error("[EncodePipe] Apply preset: failed to add %s#%d", typeName, n);
      // The loop goes on, so one failure doesn't cost the streams after it.
      result = OV_ERR_FAILED;
    }
  }
  return result;
}

int EncodePipe2::_switchToBuiltin(const Any& profile) {
  // A value that is no number stands for the active profile.
  const int wanted = profile.asInt32(OV_NO_PROFILE);
  if (wanted != OV_NO_PROFILE && wanted != _preset.profile()) {
    // A different profile is never switched to: two of them are accepted without effect, the
    // others are refused.
    return wanted == OV_LEGACY_PROFILE_NONE || wanted == OV_PROFILE_UNRESTRICTED ? OV_OK : OV_ERR_INVALID_VALUE;
  }
  const int index = ovPresetMgr()->findByProfile(_preset.profile());
  if (index < 0) return OV_ERR_INVALID_VALUE;
  _activatePreset(ovPresetMgr()->builtinPreset(index), index);
  return OV_OK;
}

int EncodePipe2::_switchToUser(const Any& preset) {
  const OvPreset candidate(preset.asDict());
  // The profile must stay the same, which also keeps _presetIndex valid as the base of the new
  // preset.
  if (preset.asDict().empty() || candidate.profile() != _preset.profile()) return OV_ERR_INVALID_VALUE;
  _activatePreset(candidate, _presetIndex);
  return OV_OK;
}

void EncodePipe2::_activatePreset(const OvPreset& preset, int baseIndex) {
  _preset = preset;
  _presetIndex = baseIndex;
  // The lists depend on both preset and muxer. While a preset is being applied this may still see
  // the old muxer, and _connectMuxer fills them again for the new one.
  _updateAvailableCodecs();
}

// Takes away the streams, as _setMuxer demands for a new preset, and the remembered states, which
// would otherwise bring settings from the old preset into the new one.
void EncodePipe2::_clearSetup() {
  removeStreams(OV_STREAM_ALL);
  _replacedEncoders.clear();
  _replacedMuxers.clear();
}
