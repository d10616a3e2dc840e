#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/preset/preset.h"
#include "core/preset/preset_group.h"
#include "core/preset/preset_list.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"

class CodecCompat;

/// The presets that the registered modules make possible, and which encoder goes with which muxer; see ovPresetMgr().
///
/// It takes no lock: `update`, `loadOemPresets` and `clearOemPresets` are called while no job runs, and end the life
/// of the indices and references that it gave before. Until the first `update` every list is empty, and a lookup by
/// profile is a broken precondition.
class OV_API OvPresetMgr {
 public:
  OvPresetMgr(const OvPresetMgr&) = delete;
  OvPresetMgr& operator=(const OvPresetMgr&) = delete;

  /// Rebuilds everything from the registry. OvRegistry::scanFolder calls it; a host that scans no folder does so
  /// itself, before it makes an encode pipe.
  void update();

  const OvPresetList& builtinPresets() const;
  const OvPreset& builtinPreset(int index) const { return builtinPresets().at(index); }
  const PresetGroupList& builtinGroups() const;
  /// The index of the built-in preset with that profile, or -1.
  int findByProfile(int profile) const;
  bool profileAvailable(int profile) const { return findByProfile(profile) >= 0; }

  // The extended presets: the built-in ones at their own indices, then those that the host has installed.

  const OvPresetList& extendedPresets() const;
  const OvPreset& extendedPreset(int index) const { return extendedPresets().at(index); }
  const PresetGroupList& extendedGroups() const;
  /// Adds the presets of a file in the form of OvUserPresets, whose errors it returns. They outlast an `update`. One
  /// without a base, or with the name of a built-in preset, is left out with a warning.
  int loadOemPresets(const Any& file);
  void clearOemPresets();

  // Compatibility. `muxer` must be a registered muxer; a `type` is OV_INTERFACE_VIDEO_ENCODER or _AUDIO_ENCODER.

  bool isCompatible(const char* codec, const char* muxer) const;
  /// Also requires that the built-in preset of `profile`, if there is one, allows both.
  bool isCompatible(const char* codec, const char* muxer, int profile) const;
  /// In the order of the registry.
  AnyVector getCompatible(const char* muxer, int type) const;
  /// In the order of the preset; empty for a profile without a built-in preset.
  AnyVector getCompatible(const char* muxer, int type, int profile) const;
  /// The name of a module, perhaps not registered either, that can take over from the encoder `module` in that entry
  /// of a preset's "streams"; null when there is none.
  const char* getSubstitute(const char* module, const AnyDict& stream) const;

 protected:
  OvPresetMgr();
  ~OvPresetMgr();

  const CodecCompat& compatList() const;

 private:
  friend class OvRegistry_p;
  struct Private;

  void _buildBuiltinPresets();
  void _buildExtendedPresets();
  void _addExtendedPreset(const OvPreset& preset);

  std::unique_ptr<Private> _p;
};

/// The registry's manager; null once the registry has been destroyed.
OV_API OvPresetMgr* ovPresetMgr();
