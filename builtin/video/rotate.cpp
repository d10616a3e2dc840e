/*
 * Turns frames clockwise by 0, 90, 180 or 270 degrees. The "angle" setter admits just these four
 * values, and produce chooses the path from them: a plain copy, a half turn through mirrorPixels,
 * or a quarter turn through turnPixels. When the turned picture needs another pixel format,
 * _converter makes an intermediate frame first, and onClose releases it.
 */
#include "builtin/module_factories.h"
#include "builtin/video/frame_filter.h"
#include "builtin/video/frame_scaler.h"
#include "builtin/video/turns.h"
#include "core/base/log_buffer.h"
#include "core/base/util.h"

namespace {

class Rotate final : public FrameFilter {
 public:
  Rotate() : FrameFilter({.reportsMissingState = false}) {
    _params
        .add(
            "angle", [this] { return _angle; }, [this](const Any& value) { return _setAngle(value); })
        .stored(Any::Type::Int32);
  }

 private:
  int produce(const OvFrame& input) override;
  int onClose() override;

  int _setAngle(const Any& value);

  int _angle = 0;  // Clockwise, in degrees.
  // 4:2:2 cannot keep its chroma layout through a quarter turn, and so becomes 4:2:0 first.
  FrameScaler _converter;
};

int Rotate::_setAngle(const Any& value) {
  if (value != 0 && value != 90 && value != 180 && value != 270) {
    ov_log()->error("[rotate] Invalid 'angle', must be 0, 90, 180, or 270");
    return OV_ERR_INVALID_PARAM;
  }
  _angle = value.asInt32();
  return OV_OK;
}

int Rotate::produce(const OvFrame& input) {
  if (_angle == 0) return output().copy(input);

  uint32_t fourcc;
  int width, height;
  OvUtil::rotateDimensions(_angle, input.four_cc(), input.width(), input.height(), fourcc, width, height);
  const bool converts = fourcc != input.four_cc();
  if (const int status = converts ? _converter.convert(input, fourcc) : OV_OK) return status;
  if (const int status = output().reshape(fourcc, width, height)) return status;

  output().copyMeta(input);
  if (_angle == 180) {
    mirrorPixels(input, output(), true);
    // Turning upside down moves row 0 of a 480-line frame to row 479, so the lines of one field
    // land on those of the other and the field order flips.
    output().framerate.reverseDominance();
  } else {
    // Only 90 and 270 get here, so false means 270, a quarter turn counterclockwise.
    turnPixels(converts ? _converter.result() : input, output(), _angle == 90);
  }
  return OV_OK;
}

int Rotate::onClose() {
  _converter.release();
  return OV_OK;
}

}  // namespace

OvCodec* createRotate() { return new Rotate; }
