#pragma once

#include <optional>

#include "core/preset/preset.h"
#include "core/value/any_dict.h"

/// The preset for an entry of a version-1 file, already validated; none for an entry that has to be skipped.
std::optional<OvPreset> convertVersion1Preset(AnyDict entry);
