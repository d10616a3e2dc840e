/*
 * Works out which built-in presets the registered modules make possible, adds the host's extended
 * presets, and answers which encoder goes with which muxer. An update filters the preset tables
 * against the registry into the built-in list and its groups, enters the compatible pairs, and
 * then derives the extended lists from the built-in ones. Groups hold positions in a preset list,
 * not presets, so a list and its groups are rebuilt together. Lookups by profile go to the
 * built-in list only.
 */
#include "core/preset/preset_manager.h"

#include <algorithm>
#include <string_view>

#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/codec/detail/registry_private.h"
#include "core/codec/plugin_names.h"
#include "core/codec/registry.h"
#include "core/preset/codec_compat.h"
#include "core/preset/detail/kept_verdicts.h"
#include "core/preset/detail/tables.h"
#include "core/preset/user_presets.h"

namespace {

// The highest "profile_id" of the broadcast H.264 encoder that the plain one has too.
constexpr int kLastCommonH264Profile = 3;

bool isRegistered(const char* module) { return ov_registry()->module(module) != nullptr; }

bool anyRegistered(ListedModules modules) { return std::ranges::any_of(modules, isRegistered, &ListedModule::name); }

// Keeps the order of the table. A module marked `always` is listed even when it is not registered:
// of A (always, missing), B (missing) and C (registered), A and C remain.
AnyVector listedNames(ListedModules modules) {
  AnyVector names;
  for (const auto& [name, always] : modules) {
    if (always || isRegistered(name)) names.append(name);
  }
  return names;
}

PresetGroupList groupsOf(const OvPresetList& presets) {
  PresetGroupList groups;
  // A lookup by profile asserts on an empty list, so this return must come before the loop.
  if (presets.empty()) return groups;
  for (const GroupRow& row : groupTable()) {
    AnyVector members;
    for (int profile : row.profiles) {
      // Profiles without a preset are passed over: if a row's three profiles are at 4, nowhere and
      // 7, its members are 4 and 7.
      if (const int index = presets.indexOf(profile); index >= 0) members.append(index);
    }
    if (!members.empty()) groups.addToGroup(row.id, row.name, members);
  }
  return groups;
}

void enterRegisteredPairs(CodecCompat& compat) {
  compat.init();
  for (const auto& [muxer, encoders] : compatTable()) {
    // A module of that name need not be a muxer.
    if (!isRegistered(muxer) || !compat.contains(muxer)) continue;
    for (const char* encoder : encoders) {
      if (isRegistered(encoder)) compat.set(encoder, muxer, true);
    }
  }
}

// Relies on the three XDCAM EX numbers being consecutive, 0x20E0001 to 0x20E0003.
bool isXdcamEx(int profile) { return profile >= OV_PROFILE_XDCAM_EX_1920 && profile <= OV_PROFILE_XDCAM_EX_1280; }

}  // namespace

// The registry's side, defined here because core/codec knows nothing of presets.

struct OvRegistry_p::Presets {
  OvPresetMgr manager;
};

OvRegistry_p::OvRegistry_p() : presets(std::make_unique<Presets>()) {}

// Defaulted here, after Presets is defined, because the unique_ptr needs the complete type to
// delete it.
OvRegistry_p::~OvRegistry_p() = default;

void OvRegistry_p::updatePresets() { presets->manager.update(); }

OvPresetMgr* OvRegistry::presetMgr() const { return &_p->presets->manager; }

OvPresetMgr* ovPresetMgr() {
  const OvRegistry* registry = ov_registry();
  return registry ? registry->presetMgr() : nullptr;
}

// Only `oemPresets` is a source of its own; the other members are derived from the tables, the
// registry and each other, and can be rebuilt at any update.
struct OvPresetMgr::Private {
  PresetGroupList builtinGroups;
  OvPresetList builtinPresets;
  CodecCompat compat;
  OvUserPresets oemPresets;
  OvPresetList extendedPresets;
  PresetGroupList extendedGroups;
};

OvPresetMgr::OvPresetMgr() : _p(std::make_unique<Private>()) {}

OvPresetMgr::~OvPresetMgr() = default;

const OvPresetList& OvPresetMgr::builtinPresets() const { return _p->builtinPresets; }

const PresetGroupList& OvPresetMgr::builtinGroups() const { return _p->builtinGroups; }

const OvPresetList& OvPresetMgr::extendedPresets() const { return _p->extendedPresets; }

const PresetGroupList& OvPresetMgr::extendedGroups() const { return _p->extendedGroups; }

const CodecCompat& OvPresetMgr::compatList() const { return _p->compat; }

// Kept verdicts go first, so that none reached with the former modules outlives them. The extended
// lists come after the built-in ones, which they copy.
void OvPresetMgr::update() {
  forgetKeptVerdicts();
  _buildBuiltinPresets();
  enterRegisteredPairs(_p->compat);
  _buildExtendedPresets();
}

void OvPresetMgr::_buildBuiltinPresets() {
  _p->builtinPresets.clear();
  for (const PresetRow& row : presetTable()) {
    // One registered video encoder is enough, but each list in `needs` must have a registered
    // module too; a row with no `needs` passes that part. Missing audio encoders or muxers do not
    // by themselves drop a row.
    if (!anyRegistered(row.video) || !std::ranges::all_of(row.needs, anyRegistered)) continue;
    const Any video = listedNames(row.video);
    const Any audio = listedNames(row.audio);
    const Any muxers = listedNames(row.muxers);
    for (const auto& [profile, name] : row.presets) {
      _p->builtinPresets.append(OvPreset(profile, name, video, audio, muxers));
    }
  }
  _p->builtinGroups = groupsOf(_p->builtinPresets);
}

// Starts again from the built-in lists each time, so repeated calls do not add a preset twice and
// the built-in ones keep their indices.
void OvPresetMgr::_buildExtendedPresets() {
  _p->extendedPresets = _p->builtinPresets;
  _p->extendedGroups = _p->builtinGroups;
  for (int i = 0; i < _p->oemPresets.count(); ++i) _addExtendedPreset(_p->oemPresets[i]);
}

void OvPresetMgr::_addExtendedPreset(const OvPreset& preset) {
  const int base = builtinPresets().indexOf(preset.profile());
  if (base < 0) return ov_log()->warning("Skipped extended preset '%s', base profile not available.", preset.name());
  if (builtinPresets().contains(preset.name())) {
    return ov_log()->warning("Skipped extended preset '%s', name conflict", preset.name());
  }

  PresetGroupList& groups = _p->extendedGroups;
  const OvPresetMeta* meta = preset.presetMeta();
  int group = meta ? groups.findByName(meta->preferredGroup()) : -1;
  // `base` is an index in the built-in list, but it holds for the extended groups as well, because
  // the built-in presets come first in both lists.
  if (group < 0) group = groups.findByPresetIndex(base);
  if (group < 0) return;
  // The count before the append is the index that the preset is about to get: after 40 presets,
  // the next is number 40.
  groups[group].presets.append(_p->extendedPresets.count());
  _p->extendedPresets.append(preset);
}

int OvPresetMgr::loadOemPresets(const Any& file) {
  const int status = _p->oemPresets.load(file, OV_PRESETS_OEM | OV_PRESETS_MERGE);
  if (status == OV_OK) _buildExtendedPresets();
  return status;
}

void OvPresetMgr::clearOemPresets() {
  _p->oemPresets.clear();
  _buildExtendedPresets();
}

// An old list index becomes a legacy number, and no built-in preset carries one, so both give -1.
int OvPresetMgr::findByProfile(int profile) const { return builtinPresets().indexOf(ovFixOldProfileNo(profile)); }

bool OvPresetMgr::isCompatible(const char* codec, const char* muxer) const {
  return compatList().isCompatible(codec, muxer);
}

bool OvPresetMgr::isCompatible(const char* codec, const char* muxer, int profile) const {
  if (!isCompatible(codec, muxer)) return false;
  // LPCM has rules that come before the preset's own lists: never in MJ2, and in MP4 for the XDCAM
  // EX profiles alone. With other muxers the preset decides.
  if (std::string_view(codec) == OV_PLUGIN_LPCM_ENCODER) {
    if (std::string_view(muxer) == OV_PLUGIN_MJ2_MUXER) return false;
    if (std::string_view(muxer) == OV_PLUGIN_MP4_MUXER) return isXdcamEx(profile);
  }

  const int index = findByProfile(profile);
  // Without a built-in preset the general answer stands, whereas getCompatible returns an empty
  // list for such a profile.
  if (index < 0) return true;
  const OvPreset& preset = builtinPreset(index);
  return preset.muxerAllowed(muxer) && (preset.videoCodecs().contains(codec) || preset.audioCodecs().contains(codec));
}

AnyVector OvPresetMgr::getCompatible(const char* muxer, int type) const { return compatList().list(muxer, type); }

AnyVector OvPresetMgr::getCompatible(const char* muxer, int type, int profile) const {
  AnyVector names;
  const int index = findByProfile(profile);
  if (index < 0) return names;
  for (const Any& codec : builtinPreset(index).codecs(type)) {
    if (isCompatible(codec.asString(), muxer, profile)) names.append(codec);
  }
  return names;
}

const char* OvPresetMgr::getSubstitute(const char* module, const AnyDict& stream) const {
  const std::string_view name = module ? module : "";
  if (name == OV_PLUGIN_H264_ENCODER) return OV_PLUGIN_H264_BROADCAST_ENCODER;
  if (name != OV_PLUGIN_H264_BROADCAST_ENCODER) return nullptr;
  const Any& profile = streamCodecDict(stream).getDict("settingsDict")["profile_id"];
  // A missing or non-integer "profile_id" gives no substitute. A value of 3 gives the plain
  // encoder, 4 gives null.
  return profile.isInt32() && profile.asInt32() <= kLastCommonH264Profile ? OV_PLUGIN_H264_ENCODER : nullptr;
}
