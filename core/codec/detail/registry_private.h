#pragma once

#include "core/codec/registry.h"

/// What the registry owns that its public header does not show.
class OvRegistry_p {
 public:
  /// Null once the registry is gone.
  static OvRegistry_p* instance();

  OvExternalIO externalIO;
};
