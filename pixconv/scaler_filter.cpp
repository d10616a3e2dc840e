// The module "scaler": converts and scales whole frames.

#include <algorithm>

#include "builtin/module_factories.h"
#include "builtin/video/frame_filter.h"
#include "core/base/dbg_log.h"
#include "core/base/log_buffer.h"
#include "core/media/color_converter.h"
#include "core/media/detail/usual_matrix.h"
#include "pixconv/frame_conversion.h"
#include "pixconv/sr_scaler.h"

namespace {

// The least width and the least height of an output; 4 itself is accepted.
constexpr int kMinOutputSize = 4;
constexpr const char* kTooSmall = "Scaler does not support size smaller that 4 pixels";

/// The matrix that an "ITU" parameter names, or else the usual one for a picture of that height.
OvYUVMatrix matrixFor(int itu, int height) {
  // Any other value, OV_YUV_MATRIX_NONE included, leaves the choice to the height.
  if (itu == OV_YUV_MATRIX_BT601 || itu == OV_YUV_MATRIX_BT709) return OvYUVMatrix(itu);
  return usualMatrix(height);
}

const char* storedMatrixName(int itu) {
  if (itu == OV_YUV_MATRIX_NONE) return "N/A";
  return itu == OV_YUV_MATRIX_BT601 ? "IUT.601" : "IUT.709";
}

/// ARGB reaches the engine only on both sides at once, where the order of its bytes does not matter.
pixconv::FrameAs forEngine(const OvFrame& frame) {
  // Tagging BGR4 as BGRA carries the fourth byte through when both sides are tagged so. For any
  // other destination the engine's effectiveSourceFourCC turns a BGRA source back into BGR4, so
  // that byte does not act as alpha.
  const uint32_t fourcc = frame.four_cc();
  if (fourcc == OV_FCC_BGR4 || fourcc == OV_FCC_ARGB) return {frame, OV_FCC_BGRA};
  return {frame, fourcc == OV_FCC_YUY2 ? OV_FCC_YUYV : fourcc};
}

// Settings arrive through the parameters. `onOpen` makes the output frame from the FourCC and the
// size, so a change to those reaches the output only at the next opening, while blanking, matrices
// and quality are read for every frame. `produce` checks the output, `_convert` puts a BGR4 frame
// between when just one side is ARGB, and `_scale` blanks the top rows and has the engine fill the
// rest.
class OvScalerCC final : public FrameFilter {
 public:
  OvScalerCC() : FrameFilter({.storesChainParams = false}) {
    _params.add(
        "FOURCC", [this] { return Any(ovFourCCText(_settings.fourcc)); },
        [this](const Any& value) {
          _settings.fourcc = value.isString() ? ovFourCCFromText(value.asString()) : value.asInt32();
          return OV_OK;
        });
    _params.readOnly("FOURCCint", [this] { return Any(_settings.fourcc); });
    _params.readOnly("outFOURCC", [] { return Any(AnyVector("I420", "BGR4", "YV12", "BGR3", "YUYV")); });
    _params.bind("outWidth", _settings.width);
    _params.bind("outHeight", _settings.height);
    _params.bind("topBlankingLines", _settings.topBlanking);
    _params.bind("inITU", _settings.inItu);
    _params.bind("outITU", _settings.outItu);
    _params.bind("quality", _settings.quality);
    // Accepted with any value and without effect.
    _params.writeOnly("disableLog", [](const Any&) { return OV_OK; });
  }

  /// Applies nothing: whoever sets up the job configures the scaler anew.
  int restore(const AnyDict& state) override {
    // A state without a name is accepted; one with another name is refused before any setting
    // changes.
    if (state.isSet("name") && state["name"] != name()) return OV_ERR_FAILED;
    restoreSettings(state);
    return OV_OK;
  }

 private:
  struct Settings {
    // With the default size of 0 x 0 `onOpen` fails, so a size has to be set first.
    uint32_t fourcc = OV_FCC_BGRA;
    int width = 0;
    int height = 0;
    int topBlanking = 0;
    int inItu = OV_YUV_MATRIX_NONE;
    int outItu = OV_YUV_MATRIX_NONE;
    int quality = 1;
  };

  void setDefaults() override { _settings = {}; }

  int onOpen() override {
    // The engine cannot scale to such a size, and a black picture would pass for a good one. The size is checked
    // before the output frame is made for it; one that no frame can have is left for `init` to refuse.
    const int width = _settings.width;
    const int height = _settings.height;
    // For example, 320 x 3 is refused here, 4 x 4 passes, and -1 x 2 goes on to `init`.
    if (width >= 0 && height >= 0 && _isTooSmall(width, height)) {
      output().destroy();
      ov_log()->error("%s", kTooSmall);
      return setError(OV_ERR_FAILED, "%s", kTooSmall);
    }
    if (output().init(_settings.fourcc, _settings.width, _settings.height) != OV_OK) {
      return setError(OV_ERR_FAILED, "OvScalerCC::Can not init output frame!");
    }
    // Makes the first frame after each opening log the formats again.
    _started = false;
    return OV_OK;
  }

  int onClose() override {
    _staging.destroy();
    return OV_OK;
  }

  void storeSettings(AnyDict& state) const override {
    AnyDict& stored = state.ensureDict("state");
    // The FourCC is that of the frame actually made, and is left out while there is none.
    if (output().inited()) stored.set("outFOURCC", output().str_four_cc());
    stored.set("outWidth", _settings.width);
    stored.set("outHeight", _settings.height);
    stored.set("topBlanking", _settings.topBlanking);
    stored.set("inITU", storedMatrixName(_settings.inItu));
    stored.set("outITU", storedMatrixName(_settings.outItu));
    stored.set("scaler_mode", _isBilinear() ? "scaler_mode_bilinear" : "scaler_mode_best");
  }

  int produce(const OvFrame& input) override {
    OvFrame& out = output();
    // The output is blanked and written while the input is read, so the two must not be the same
    // object. The copy has another address, which ends the recursion after one level.
    if (&input == &out) return produce(OvFrame(input));
    if (!_started) _logStart(input);
    _started = true;

    if (_isTooSmall(out.width(), out.height())) return setError(OV_ERR_FAILED, "%s", kTooSmall);
    // No row is left for the picture: with 480 rows and a blanking of 480 the window would run
    // from row 480 to row 479, which the engine refuses. An all-black frame counts as success.
    if (_settings.topBlanking >= out.height()) {
      out.setBlack();
      out.copyMeta(input);
      return OV_OK;
    }

    if (!_convert(input, out)) {
      return setError(OV_ERR_FAILED, "OvScalerCC::Can not convert %s to %s", ovFourCCText(input.four_cc()).c_str(),
                      out.str_four_cc());
    }
    out.copyMeta(input);
    // Set after `copyMeta`, so that the output's own matrix stands. It comes from the same choice
    // as the destination matrix in `_mode`, so the tag agrees with the conversion.
    out.setYUVMatrix(out.isRGB() ? OV_YUV_MATRIX_NONE : matrixFor(_settings.outItu, out.height()));
    return OV_OK;
  }

  /// The engine does not know ARGB, so that side of a conversion goes through BGR4.
  bool _convert(const OvFrame& input, OvFrame& out) {
    // Taken from the original input, so that interlacing and matrix do not depend on what
    // `_staging` carries.
    const uint32_t mode = _mode(input);
    const bool fromArgb = input.four_cc() == OV_FCC_ARGB;
    const bool toArgb = out.four_cc() == OV_FCC_ARGB;
    if (fromArgb == toArgb) return _scale(input, out, mode);

    // `_staging` has the size of the ARGB side: a 1920 x 1080 ARGB input is staged at that size
    // before scaling, an ARGB output at its own size after it.
    const OvFrame& staged = fromArgb ? input : out;
    if (_staging.reshape(OV_FCC_BGR4, staged.width(), staged.height()) != OV_OK) return false;
    if (fromArgb) {
      ovColorARGBToBGR4(input, _staging);
      return _scale(_staging, out, mode);
    }
    if (!_scale(input, _staging, mode)) return false;
    ovColorBGR4ToARGB(_staging, out);
    return true;
  }

  bool _scale(const OvFrame& from, OvFrame& to, uint32_t mode) const {
    // Later filters draw on the output, so its blanking has to be renewed for every frame.
    const int top = std::max(_settings.topBlanking, 0);
    to.setBlackRows(top);

    // Source positions count in fractions of a pixel and name the last pixel itself, not the one
    // past it: a width of 1920 gives 1919 * OV_SRS_SUBPIXELS.
    const auto last = [](int size) { return int32_t(int64_t{size - 1} * OV_SRS_SUBPIXELS); };
    // The source's left, top, right and bottom, then the destination's in whole pixels, both ends
    // included. A 640 x 480 output with a blanking of 8 gets 0, 8, 639, 479, so the whole input is
    // scaled into 479 - 8 + 1 = 472 rows rather than cropped.
    const int32_t windows[] = {0, 0, last(from.width()), last(from.height()), 0, top, to.width() - 1, to.height() - 1};
    return pixconv::convertFrame(forEngine(from), forEngine(to), mode, OV_SRS_SOURCE_WINDOW | OV_SRS_DESTINATION_WINDOW,
                                 windows);
  }

  uint32_t _mode(const OvFrame& input) const {
    const OvYUVMatrix tagged = input.YUVMatrix();
    // The frame's own tag wins; "inITU" counts only for an untagged frame, and the input's height
    // only when that names no matrix either.
    const OvYUVMatrix source = tagged != OV_YUV_MATRIX_NONE ? tagged : matrixFor(_settings.inItu, input.height());
    const OvYUVMatrix destination = matrixFor(_settings.outItu, output().height());
    return (_isBilinear() ? OV_SRS_QUALITY_BILINEAR : OV_SRS_QUALITY_BEST) |
           (input.framerate.interlaced() ? OV_SRS_INTERLACED : 0) |
           (source == OV_YUV_MATRIX_BT601 ? OV_SRS_SOURCE_BT601 : OV_SRS_SOURCE_BT709) |
           (destination == OV_YUV_MATRIX_BT601 ? OV_SRS_DESTINATION_BT601 : OV_SRS_DESTINATION_BT709);
  }

  static bool _isTooSmall(int width, int height) { return width < kMinOutputSize || height < kMinOutputSize; }

  // The default of 1 gives the best quality; 0 and negative values give bilinear.
  bool _isBilinear() const { return _settings.quality < 1; }

  void _logStart(const OvFrame& input) const {
    ov_dbg()->info("Starting scaler/cconv out: %s (%dx%d), topBlanking=%d, inITU=%d, outITU=%d",
                   ovFourCCText(_settings.fourcc).c_str(), _settings.width, _settings.height, _settings.topBlanking,
                   _settings.inItu, _settings.outItu);
    ov_dbg()->info("in:  %s (%dx%d) %s", ovFourCCText(input.four_cc()).c_str(), input.width(), input.height(),
                   input.framerate.interlaced() ? "interlaced" : "progressive");
    if (const OvYUVMatrix matrix = input.YUVMatrix(); matrix != OV_YUV_MATRIX_NONE) {
      ov_dbg()->info("Input frame has set yuv matrix to ITU%s", matrix == OV_YUV_MATRIX_BT601 ? "601" : "709");
    }
  }

  Settings _settings;
  // Kept from frame to frame and reshaped on use; needed only when exactly one side is ARGB.
  OvFrame _staging;
  bool _started = false;
};

}  // namespace

OvCodec* createScaler() { return new OvScalerCC; }
