#pragma once

#include "core/codec/avs_triplet.h"

/// How a muxer's "maxStreams" and the older stored states of an encode pipe name the stream types.
inline constexpr OvAVS3plet<const char*> kStreamTypeKeys{"vids", "auds", "subs"};
