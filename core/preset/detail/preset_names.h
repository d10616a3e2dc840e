#pragma once

#include "core/value/any_dict.h"

/// The accessors of a preset give narrow text, but a file or a host may bring its names as wide text.
inline void narrowPresetNames(AnyDict& preset) {
  for (const char* key : {"name", "shortName"}) {
    if (preset[key].isWString()) preset.set(key, preset[key].utf8());
  }
}
