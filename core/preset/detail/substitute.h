#pragma once

#include "core/codec/registry.h"
#include "core/preset/preset.h"
#include "core/preset/preset_manager.h"

/// For a stored stream whose encoder is not registered, the name of a registered one that can take over; else null.
inline const char* registeredSubstitute(const AnyDict& stream) {
  const char* missing = streamCodecName(stream);
  if (!missing || ov_registry()->module(missing)) return nullptr;
  const char* substitute = ovPresetMgr()->getSubstitute(missing, stream);
  return substitute && ov_registry()->module(substitute) ? substitute : nullptr;
}
