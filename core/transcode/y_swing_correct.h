#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/base/export.h"

class OvFrame;

/// Maps full-range luma onto the studio range.
class OV_API YSwingCorrect {
 public:
  YSwingCorrect();

  /// Changes a Y216 frame in place and leaves every other format alone. Always OV_OK.
  int correct(OvFrame& frame) const;

 private:
  std::array<uint8_t, 256> _table8;
  std::vector<uint16_t> _table16;
};
