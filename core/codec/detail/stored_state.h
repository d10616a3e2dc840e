#pragma once

#include "core/codec/codec.h"

/// What `codec` stores into an empty dictionary.
inline AnyDict storedState(const OvCodec& codec) {
  AnyDict state;
  codec.store(state);
  return state;
}
