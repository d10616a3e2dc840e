#pragma once

#include "core/base/export.h"
#include "core/codec/module.h"

/// The module "hsv", a correction of "hue", "saturation" and "value". It is not among the registered ones.
class OV_API HsvFilterModule final : public OvModule {
 public:
  HsvFilterModule();
  OvCodec* create() override;
};
