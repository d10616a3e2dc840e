/*
 * Offers the crop box as parameters and applies it to frames. The setters change _geometry, which
 * keeps the box consistent and from which the getters read. The first frame that is cropped after
 * open copies the settings into _inForce, and produce works from that copy, so later changes wait
 * for the next open. For each cropped frame _prepareCanvas provides an output of the padded size
 * before the box is clipped into it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "builtin/module_factories.h"
#include "builtin/video/crop_geometry.h"
#include "builtin/video/frame_filter.h"
#include "core/base/log_buffer.h"
#include "core/value/geometry.h"

namespace {

constexpr char kInvalidAspect[] = "invalid aspect";
constexpr double kAspectTolerance = 1e-4f;
constexpr double kMinInputAspect = 0.1;
constexpr double kMaxInputAspect = 10.0;

// Used both to declare the paddings and to restore them, so the names agree.
constexpr std::pair<const char*, int32_t CropSettings::*> kPaddings[] = {
    {"padTop", &CropSettings::padTop},
    {"padLeft", &CropSettings::padLeft},
    {"padBottom", &CropSettings::padBottom},
    {"padRight", &CropSettings::padRight},
};

// Cuts a box out of each frame and puts it on a black canvas.
class OvCrop final : public FrameFilter {
 public:
  OvCrop();

 private:
  int onOpen() override;
  int produce(const OvFrame& input) override;
  void storeSettings(AnyDict& state) const override;
  void restoreSettings(const AnyDict& state) override;

  FilterParam::Setter _setter(int (OvCrop::*set)(const Any&)) { return std::bind_front(set, this); }
  void _addAxisParams(Axis axis, const std::string& size, const std::string& position);
  int _setState(const Any& value);
  int _setInputSize(Axis axis, const Any& value);
  int _setInputAspect(const Any& value);
  int _setMode(const Any& value);
  int _setCropAspect(const Any& value);
  int _setPadding(int32_t CropSettings::*side, const Any& value);
  int _resize(Axis axis, const Any& value);
  int _move(const Any& value);
  int _reset(const Any&);
  int _prepareCanvas(const OvFrame& input);

  CropGeometry _geometry;
  std::optional<CropSettings> _inForce;  // As at the first cropped frame since open.
  // Cleared by open and by a frame that passes uncropped, after which the output no longer holds a
  // black canvas.
  bool _canvasReady = false;
};

OvCrop::OvCrop() {
  // The getters hold a reference to the member, so they report its values at the time of the call.
  const CropGeometry& g = _geometry;
  // The bytes are those of the CropSettings part alone; the input's size and aspect are not among
  // them.
  _params.add(
      "state", [&g] { return Any(static_cast<const CropSettings*>(&g), sizeof(CropSettings)); },
      _setter(&OvCrop::_setState));
  _params.add(
      "inputFrameAspect", [&g] { return g.inputFrameAspect; }, _setter(&OvCrop::_setInputAspect));
  _params
      .add(
          "mode", [&g] { return g.mode; }, _setter(&OvCrop::_setMode))
      .storedOnly();
  _params
      .add(
          "cropAspect", [&g] { return g.cropAspect; }, _setter(&OvCrop::_setCropAspect))
      .storedOnly();
  for (const auto& [name, side] : kPaddings) {
    _params
        .add(
            name, [&g, side] { return g.*side; }, std::bind_front(&OvCrop::_setPadding, this, side))
        .storedOnly();
  }
  const auto box = [&g] {
    return OvRect(g.start[kHorizontal], g.start[kVertical], g.end[kHorizontal], g.end[kVertical]);
  };
  // It has no setter: restoreSettings takes the rectangle apart and sets the size and the corner
  // through other parameters.
  _params.readOnly("cropBox", box).storedOnly();
  _params.writeOnly("moveCropBox", _setter(&OvCrop::_move));
  _params.writeOnly("reset", _setter(&OvCrop::_reset));
  _addAxisParams(kHorizontal, "Width", "X");
  _addAxisParams(kVertical, "Height", "Y");
}

void OvCrop::_addAxisParams(Axis axis, const std::string& size, const std::string& position) {
  const CropGeometry& g = _geometry;
  _params.add(
      "input" + size, [&g, axis] { return g.input[axis]; }, std::bind_front(&OvCrop::_setInputSize, this, axis));
  _params.writeOnly("crop" + size, std::bind_front(&OvCrop::_resize, this, axis));
  _params.readOnly("min" + size, [&g, axis] { return g.minSize(axis); });
  _params.readOnly("max" + size, [&g, axis] { return g.maxSize(axis); });
  _params.readOnly("output" + size, [&g, axis] { return g.outputSize(axis); });
  _params.readOnly("min" + position, [] { return 0; });
  // The furthest corner at which the box still ends inside the input: 620 for a box 100 wide in an
  // input of 720.
  _params.readOnly("max" + position, [&g, axis] { return g.input[axis] - g.size(axis); });
}

int OvCrop::_setState(const Any& value) {
  CropSettings settings;
  const bool whole = value.isGeneric() && value.size() == sizeof settings;
  // The size is compared before the copy, and the settings are checked in a local, so a refused
  // value leaves the geometry untouched.
  if (whole) std::memcpy(&settings, value.asGeneric(), sizeof settings);
  if (!whole || !settings.isUsable()) return setError(OV_ERR_FAILED, "Invalid state generic");
  static_cast<CropSettings&>(_geometry) = settings;
  return OV_OK;
}

// Hosts set the width first, so only the height resets the box.
int OvCrop::_setInputSize(Axis axis, const Any& value) {
  const int size = value.asInt32();
  // A size below 1 or equal to the present one is passed over without an error, so repeating the
  // same height does not throw away an adjusted box.
  if (size < 1 || size == _geometry.input[axis]) return OV_OK;
  _geometry.input[axis] = size;
  if (axis == kVertical) _geometry.reset();
  return OV_OK;
}

int OvCrop::_setInputAspect(const Any& value) {
  const double aspect = value.asDouble();
  if (std::abs(aspect - _geometry.inputFrameAspect) < kAspectTolerance) return OV_OK;
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(aspect > kMinInputAspect && aspect < kMaxInputAspect)) return setError(OV_ERR_FAILED, kInvalidAspect);
  _geometry.inputFrameAspect = aspect;
  // The same box has another displayed shape under the new aspect, so it is fitted again; in modes
  // that keep no aspect this does nothing.
  _geometry.fit();
  return OV_OK;
}

int OvCrop::_setMode(const Any& value) {
  if (!isCropMode(value.asInt32())) return setError(OV_ERR_FAILED, "Invalid crop mode");
  const OvCropMode previous = std::exchange(_geometry.mode, static_cast<OvCropMode>(value.asInt32()));
  // A change to the free mode keeps the present box as a starting point, except after letterbox,
  // whose padding would otherwise stay behind.
  if (_geometry.mode != OV_CROP_FREE || previous == OV_CROP_LETTERBOX) _geometry.reset();
  return OV_OK;
}

int OvCrop::_setCropAspect(const Any& value) {
  if (_geometry.mode != OV_CROP_GIVEN_ASPECT) return OV_ERR_FAILED;
  if (!isUsableAspect(value.asDouble())) return setError(OV_ERR_FAILED, kInvalidAspect);
  _geometry.cropAspect = value.asDouble();
  // The old box has the old aspect, so it is replaced; this also clears the paddings.
  _geometry.reset();
  return OV_OK;
}

int OvCrop::_setPadding(int32_t CropSettings::*side, const Any& value) {
  if (!_geometry.isAdjustable()) return OV_ERR_FAILED;
  // A negative padding counts as 0, which keeps the settings acceptable to isUsable.
  _geometry.*side = std::max(value.asInt32(), 0);
  return OV_OK;
}

int OvCrop::_resize(Axis axis, const Any& value) {
  if (_geometry.mode == OV_CROP_MIDDLE) {
    return setError(OV_ERR_FAILED, "Can not change %s in this mode", axis == kHorizontal ? "width" : "height");
  }
  if (!_geometry.isAdjustable()) return OV_ERR_FAILED;
  // The geometry ignores a size beyond its limits, so OV_OK here does not mean that the box has
  // changed.
  _geometry.resize(axis, value.asInt32());
  return OV_OK;
}

int OvCrop::_move(const Any& value) {
  // Unlike the size, the position may also be changed in the middle mode.
  if (_geometry.mode == OV_CROP_LETTERBOX || !value.isPoint()) return OV_ERR_FAILED;
  _geometry.moveTo(value.asPoint().x(), value.asPoint().y());
  return OV_OK;
}

int OvCrop::_reset(const Any&) {
  _geometry.reset();
  return OV_OK;
}

void OvCrop::storeSettings(AnyDict& state) const {
  _params.store(state);
  state.set("inFrameAspect", _geometry.inputFrameAspect);
}

// Each call may undo those before it, so stored states depend on this order.
void OvCrop::restoreSettings(const AnyDict& state) {
  // The mode and the aspect come first because their setters can reset the box and the paddings.
  // The size goes before the corner, since a move is checked against the present size: a box still
  // 720 wide in an input of 720 cannot move to 600, but one of 100 can. The paddings come last so
  // that no reset clears them.
  setParam("mode", state["mode"]);
  setParam("cropAspect", state["cropAspect"]);
  if (state["cropBox"].isRect()) {
    const OvRect& box = state["cropBox"].asRect();
    if (_geometry.isAdjustable()) {
      setParam("cropWidth", box.width());
      setParam("cropHeight", box.height());
    }
    setParam("moveCropBox", OvPoint(box.left(), box.top()));
  }
  for (const auto& [name, side] : kPaddings) setParam(name, state[name]);
}

int OvCrop::onOpen() {
  _inForce.reset();
  _canvasReady = false;
  return OV_OK;
}

int OvCrop::produce(const OvFrame& input) {
  if (!isOn()) {
    // The copy below overwrites the canvas with a whole picture, so the next cropped frame has to
    // blacken it again.
    _canvasReady = false;
    return output().copy(input);
  }
  // Takes the CropSettings part of the geometry. Holding on to it keeps the output size the same
  // until the filter is opened again.
  if (!_inForce) _inForce = _geometry;
  if (const int status = _prepareCanvas(input)) return status;
  const CropSettings& crop = *_inForce;
  const int status = output().clip(input, crop.start[kHorizontal], crop.start[kVertical], crop.padLeft, crop.padTop,
                                   crop.size(kHorizontal), crop.size(kVertical));
  output().copyMeta(input);
  return status;
}

// Reshapes the output when there is no canvas or its shape has changed, then blackens it. A ready
// canvas without borders is left as it is, because the box covers it fully. A box of 720x360 with
// 60 lines above and below is blackened for each frame.
int OvCrop::_prepareCanvas(const OvFrame& input) {
  const int width = _inForce->outputSize(kHorizontal);
  const int height = _inForce->outputSize(kVertical);
  if (_canvasReady && output().hasShape(input.four_cc(), width, height)) {
    // Filters further down draw on this frame, and what they leave in the borders would pile up.
    if (width == _inForce->size(kHorizontal) && height == _inForce->size(kVertical)) return OV_OK;
  } else if (const int status = output().reshape(input.four_cc(), width, height)) {
    ov_log()->error("[crop] Can not init output frame to %s FOURCC, w= %d, h= %d", input.str_four_cc(), width, height);
    return status;
  }
  output().setBlack();
  _canvasReady = true;
  return OV_OK;
}

}  // namespace

OvCodec* createCropper() { return new OvCrop; }
