#pragma once

#include "core/codec/avs_triplet.h"

/// The keys of a decoder's stored state that hold the override dictionaries of its streams.
inline constexpr OvAVS3plet<const char*> kOverrideKeys{"vidsOverride", "audsOverride", "subsOverride"};
