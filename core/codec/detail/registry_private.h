#pragma once

#include <memory>

#include "core/codec/registry.h"

/// What the registry owns that its public header does not show.
class OvRegistry_p {
 public:
  /// Null once the registry is gone.
  static OvRegistry_p* instance();

  // These are defined beside OvPresetMgr.
  struct Presets;
  OvRegistry_p();
  ~OvRegistry_p();
  void updatePresets();

  OvExternalIO externalIO;
  std::unique_ptr<Presets> presets;
};
