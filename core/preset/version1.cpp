#include "core/preset/detail/version1.h"

#include <string>
#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/log_buffer.h"
#include "core/base/stream_type.h"
#include "core/codec/plugin_names.h"
#include "core/preset/preset_manager.h"

namespace {

constexpr std::pair<const char*, const char*> kRenamedModules[] = {
    {OV_PLUGIN_DV_OLD_MUXER, OV_PLUGIN_DV_MUXER},         {OV_PLUGIN_TS_OLD_MUXER, OV_PLUGIN_TS_MUXER},
    {OV_PLUGIN_DV_OLD_ENCODER, OV_PLUGIN_DV_ENCODER},     {OV_PLUGIN_VC1_OLD_ENCODER, OV_PLUGIN_VC1_ENCODER},
    {OV_PLUGIN_H264_OLD_ENCODER, OV_PLUGIN_H264_ENCODER}, {OV_PLUGIN_AC3_ENCODER, OV_PLUGIN_AC3_PRO_ENCODER},
};

// The entries of "params" that describe a module: {"codec": its name, "state": what it stored}.
constexpr const char* kComponents[] = {"video", "audio", "mux"};

// Invalid when it is missing.
Any& stateOf(AnyDict& params, const char* component) { return params[component].asDict()["state"]; }

void renameModule(Any& name) {
  for (const auto& [oldName, newName] : kRenamedModules) {
    if (name == oldName) name = newName;
  }
}

void renameModules(AnyDict& params) {
  for (const char* component : kComponents) {
    renameModule(params[component].asDict()["codec"]);
    renameModule(stateOf(params, component).asDict()["name"]);
  }
}

int currentProfile(const AnyDict& params, int oldProfile) {
  const AnyDict& video = params.getDict("video");
  const AnyDict& state = video.getDict("state");
  const int subProfile = state.getInt32("type", state.getDict("settingsDict").getInt32("video_type"));
  return ovProfile2No(oldProfile, subProfile, video["codec"].asString(), params.getDict("mux")["codec"].asString(),
                      &state["settings"]);
}

void replaceProfiles(AnyDict& params, int profile) {
  for (const char* component : kComponents) {
    AnyDict& state = stateOf(params, component).asDict();
    if (state.contains("profile")) state.set("profile", profile);
  }
}

AnyVector streamEntries(AnyDict& params) {
  AnyVector streams;
  for (const auto& [component, type] : {std::pair("video", OV_STREAM_VIDEO), std::pair("audio", OV_STREAM_AUDIO)}) {
    const Any& state = stateOf(params, component);
    if (state.isDict()) streams.append(AnyDict("codec", state, "stream", AnyDict(), "type", type));
  }
  return streams;
}

std::optional<OvPreset> assemblePreset(AnyDict& params, int profile, const char* name) {
  const Any& muxer = stateOf(params, "mux");
  if (!muxer.isDict()) {
    ov_dbg()->error("Skipping preset '%s', muxer record not present", name);
    return std::nullopt;
  }
  AnyVector streams = streamEntries(params);
  if (streams.empty()) {
    ov_log()->warning("Skipping preset '%s', no video or audio records found.", name);
    return std::nullopt;
  }
  OvPreset preset(profile, name);
  preset.set("muxer", muxer);
  preset.set("streams", std::move(streams));
  return preset;
}

}  // namespace

std::optional<OvPreset> convertVersion1Preset(AnyDict entry) {
  OV_ASSERT(entry.contains("params"));
  AnyDict& params = entry["params"].asDict();
  if (!entry["name"].isText() || !params["origProfile"].isInt32()) return std::nullopt;
  const std::string name = entry["name"].utf8();
  const int oldProfile = params.getInt32("origProfile");

  renameModules(params);
  const int profile = currentProfile(params, oldProfile);
  if (profile == OV_NO_PROFILE) {
    ov_dbg()->warning("Skipping preset '%s , base profile %s(%d) not available.", name.c_str(),
                      ovProfileToSym(oldProfile), oldProfile);
    return std::nullopt;
  }
  replaceProfiles(params, profile);
  if (!ovPresetMgr()->profileAvailable(profile)) {
    ov_dbg()->warning("Disabled preset '%s', base profile %s (%d) not available.", name.c_str(),
                      ovProfileToSym(profile), profile);
  }

  std::optional<OvPreset> preset = assemblePreset(params, profile, name.c_str());
  if (!preset) return std::nullopt;
  ov_dbg()->info("user preset '%s' 1.6->2.0 convert - switching profile from %s(%d) to %s %d", name.c_str(),
                 ovProfileToSym(oldProfile), oldProfile, ovProfileToSym(profile), profile);
  preset->checkValid();
  return preset;
}
