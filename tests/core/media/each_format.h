#pragma once

#include <gtest/gtest.h>

#include "core/media/pixel_format.h"

/// Runs `check(format)` for every pixel format, naming the format in each failure.
template <class Check>
void forEachFormat(Check check) {
  for (const OvPixelFormat& format : ovPixelFormats()) {
    SCOPED_TRACE(ovFourCCText(format.fourcc));
    check(format);
  }
}
