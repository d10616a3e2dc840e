#pragma once

#include <optional>
#include <vector>

#include "pixconv/conversion.h"
#include "pixconv/pipeline.h"

namespace pixconv {

struct Plan {
  Conversion conversion;
  std::vector<Pipeline> pipelines;  ///< One for a progressive frame, or those of the top and the bottom field.
};

/// Chooses the path and builds its stages and tables. Nothing if the formats have no path or the sizes are too small.
std::optional<Plan> srs_setup_conversion(const Conversion& conversion);

}  // namespace pixconv
