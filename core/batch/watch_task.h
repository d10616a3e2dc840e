#pragma once

#include "core/base/export.h"
#include "core/preset/preset.h"
#include "core/preset/preset_list.h"

class OvDecodePipe;
class OvEncodePipe;

/// The outputs that are made of each file of a watch folder: one for each preset, or "target".
///
/// Each preset has a dictionary "__target__" with the "outputFolder"; "presetSubfolder", which puts the outputs into a
/// sub-folder named for the preset; and perhaps "pal", 1 or 0, for the video encoder of a built-in preset.
class OV_API OvWatchTask : public OvPresetList {
 public:
  OvWatchTask() = default;
  OvWatchTask(const OvPresetList& presets) : OvPresetList(presets) {}

  int nrTargets() const { return count(); }
  OvPreset& preset(int target) { return at(target); }
  const OvPreset& preset(int target) const { return at(target); }

  /// The input's name with that extension, in the target's folder. A file of that name may exist.
  Any outputFilename(int target, const Any& inputFile, const Any& extension) const;
  /// OV_ERR_FAILED when one cannot be created, or a preset's name would lead out of its output folder.
  int createOutputFolders() const;
  /// A new encode pipe with as many streams as `dec` has and the preset allows, and no file name. The caller frees it
  /// with OvCodec::destroy. Null on failure.
  OvEncodePipe* createEncoder(int target, OvDecodePipe* dec) const;

 private:
  Any _targetFolder(int target) const;
};
