#pragma once

#include "core/codec/module.h"

/// The module "hsv", a correction of "hue", "saturation" and "value". It is not among the registered ones, and the
/// library does not export it.
class HsvFilterModule final : public OvModule {
 public:
  HsvFilterModule();
  OvCodec* create() override;
};
