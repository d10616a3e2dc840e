/*
 * Reads a preset's display hints from its dictionary; an unknown component counts as not disabled,
 * and an absent override becomes null instead of an invalid value.
 */
#include "core/preset/preset_meta.h"

OvPresetMeta::~OvPresetMeta() = default;

bool OvPresetMeta::disableAdvanced(int component) const {
  const AnyDict& flags = getDict("disableAdvanced");
  switch (component) {
    case OV_AUDIO_SETTINGS:
      return flags["audio"].isTrue();
    case OV_VIDEO_SETTINGS:
      return flags["video"].isTrue();
    case OV_MUXER_SETTINGS:
      return flags["muxer"].isTrue();
    default:
      return false;
  }
}

const Any* OvPresetMeta::_entry(const char* key) const {
  const Any& value = get(key);
  return value.isValid() ? &value : nullptr;
}
