/*
 * Flips frames, and with "horizontal" mirrors them through mirrorPixels instead of a plain copy.
 */
#include "builtin/module_factories.h"
#include "builtin/video/frame_filter.h"
#include "builtin/video/turns.h"
#include "core/base/exception.h"
#include "core/base/fourcc.h"

namespace {

class OvFlipper final : public FrameFilter {
 public:
  OvFlipper() {
    _params.bind("flip", _flip).stored(Any::Type::Int32);
    _params.bind("horizontal", _horizontal).stored(Any::Type::Int32, 0);
  }

 private:
  int produce(const OvFrame& input) override {
    // "horizontal" has an effect only together with "flip"; without "flip" the frame is copied
    // with that flag off.
    if (!_flip || !_horizontal) return output().copy(input, _flip);
    OV_ASSERT(input.four_cc() != OV_FCC_R32C);
    // The output must have the input's shape before the pixels are mirrored into it.
    if (const int status = output().reshape(input.four_cc(), input.width(), input.height())) return status;
    mirrorPixels(input, output(), false);
    output().copyMeta(input);
    return OV_OK;
  }

  bool _flip = true;
  bool _horizontal = false;
};

}  // namespace

OvCodec* createFlipper() { return new OvFlipper; }
