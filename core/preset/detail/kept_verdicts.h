#pragma once

#include <optional>

#include "core/value/any.h"

class OvPreset;

// Verdicts on the validity of presets that keep none of their own, asked for through const references. Keeping one in
// the preset would write what other threads read; these are kept aside, under a lock, each with a copy of the preset
// it was found for, so that a preset that has changed since, or another one in the same place, is judged anew.

/// The reason the preset was found invalid, or an invalid Any for a valid one; nothing when no verdict is kept.
std::optional<Any> keptVerdict(const OvPreset& preset);
void keepVerdict(const OvPreset& preset, const Any& error);
/// The presets are built anew, and the modules that they name may have changed.
void forgetKeptVerdicts();
