/*
 * Blends a logo picture into video frames at an offset from a chosen corner. A file or a stored
 * image fills the picture and, where there is transparency, a full-size mask and a half-size
 * chroma mask. The picture is converted to the pixel format of the frame when it is first blended,
 * and later frames of that format reuse the conversion. Dropping the picture clears the conversion
 * too, while opening or closing the filter clears the conversion alone.
 */
#include <algorithm>
#include <cstring>

#include "builtin/module_factories.h"
#include "builtin/video/frame_filter.h"
#include "builtin/video/frame_scaler.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/fourcc.h"
#include "core/base/util.h"
#include "core/media/detail/frame_bytes.h"
#include "core/media/image.h"

namespace {

constexpr int kDefaultMargin = 10;

// Half the size, rounded up. Each value is the average of two rows at an even column.
int makeChromaMask(const OvFrame& mask, OvFrame& half) {
  if (const int status = half.init(OV_FCC_GRAY, (mask.width() + 1) / 2, (mask.height() + 1) / 2)) return status;
  for (int y = 0; y < half.height(); ++y) {
    const uint8_t* upper = mask.row(2 * y);
    // With an odd height the last row has no partner and is averaged with itself: a mask of 5 rows
    // gives 3, and the third takes row 4 twice.
    const uint8_t* lower = mask.row(std::min(2 * y + 1, mask.height() - 1));
    for (int x = 0; x < half.width(); ++x) half.row(y)[x] = (upper[2 * x] + lower[2 * x]) >> 1;
  }
  return OV_OK;
}

// Fills a frame from the bytes of its whole buffer. `what` names it in the complaint about their number.
bool frameFromBytes(OvFrame& frame, uint32_t fourcc, int width, int height, const Any& bytes, const char* what) {
  const int expected = ovFrameBytes(fourcc, width, height);
  // An expected size of 0 is refused even for empty bytes. The match in size is what lets the
  // memcpy below read the expected number of bytes from the source.
  if (bytes.size() != expected || expected == 0) {
    ov_dbg()->error("Invalid %s image, it is %d bytes and it should be %lld", what, bytes.size(),
                    static_cast<long long>(ovFrameBytesBeyondLimit(fourcc, width, height)));
    return false;
  }
  if (frame.init(fourcc, width, height) != OV_OK) return false;
  std::memcpy(frame.plane(), bytes.asGeneric(), expected);
  return true;
}

// Lays a PNG picture over every frame, through its alpha channel when it has one.
class OvLogo final : public FrameFilter {
 public:
  OvLogo();

  int restore(const AnyDict& state) override;
  int apply(OvFrame& frame) override;
  bool applySupported() const override { return true; }

 private:
  int onOpen() override;
  int onClose() override;
  int produce(const OvFrame& input) override;
  void storeSettings(AnyDict& state) const override { _params.store(state); }
  void restoreSettings(const AnyDict& state) override;

  void _dropPicture();
  int _reset();
  int _load(const Any& filename);
  bool _restoreImage(const AnyDict& image);
  int _convertTo(uint32_t fourcc);

  Any _filename = "";
  int _x = kDefaultMargin;
  int _y = kDefaultMargin;
  bool _fromRight = false;
  bool _fromBottom = false;
  OvFrame _picture;
  // Whenever this holds a mask, _chromaMask has to hold one too, because apply tests only this one
  // and then passes both.
  OvFrame _mask;
  OvFrame _chromaMask;
  OvFrame _converted;  // The picture in the format of the video.
};

OvLogo::OvLogo() {
  _params.bind("xpos", _x).stored(Any::Type::Int32);
  _params.bind("ypos", _y).stored(Any::Type::Int32);
  _params.bind("bottom", _fromBottom).stored(Any::Type::Int32);
  _params.bind("right", _fromRight).stored(Any::Type::Int32);
  _params
      .add(
          "filename", [this] { return _filename; }, [this](const Any& name) { return _load(name); })
      .storedOnly();
  _params.readOnly("w", [this] { return _picture.width(); });
  _params.readOnly("h", [this] { return _picture.height(); });
  _params.readOnly("valid", [this] { return _picture.inited(); });
  _params.writeOnly("reset", [this](const Any&) { return _reset(); });
  _params.writeOnly("image", [](const Any&) {
    ov_dbg()->error("'image' parameter is OBSOLETE, use 'filename' to set the logo image");
    return OV_ERR_FAILED;
  });
}

void OvLogo::_dropPicture() {
  for (OvFrame* frame : {&_picture, &_mask, &_chromaMask, &_converted}) frame->destroy();
}

int OvLogo::_reset() {
  _dropPicture();
  _filename = "";
  _x = _y = kDefaultMargin;
  _fromRight = _fromBottom = false;
  return OV_OK;
}

int OvLogo::_load(const Any& filename) {
  // The name is kept even if loading fails; a name without a picture is what onOpen refuses.
  _filename = filename;
  _dropPicture();
  if (_filename.size() == 0) return OV_OK;
  int status = _filename.isText() ? OvImage::loadFrame(_picture, _filename, &_mask) : OV_ERR_FAILED;
  if (status == OV_OK && _mask.inited()) status = makeChromaMask(_mask, _chromaMask);
  if (status != OV_OK) {
    ov_dbg()->error("Failed to load logo file %s, it has to be png file", _filename.utf8().c_str());
    // This also covers a picture that loaded but whose chroma mask failed, so no half-filled set
    // remains.
    _dropPicture();
  }
  return status;
}

int OvLogo::restore(const AnyDict& state) {
  // Starts from the defaults, so that a picture or conversion from earlier settings does not
  // outlive the restore. The handler ignores the value 0.
  setParam("reset", 0);
  return FrameFilter::restore(state);
}

void OvLogo::restoreSettings(const AnyDict& state) {
  restoreParams(state);
  if (!state["image"].isDict()) {
    setParam("filename", state["filename"]);
  } else if (_restoreImage(state["image"].asDict())) {
    // Assigned directly, because setting the parameter would load the file and drop the pixels
    // just restored.
    _filename = state["filename"];
  }
}

// Older states hold the pixels themselves.
bool OvLogo::_restoreImage(const AnyDict& image) {
  const uint32_t fourcc = image.getInt32("fcc");
  const int width = image.getInt32("w");
  const int height = image.getInt32("h");
  if (width < 1 || height < 1 || !ovFindPixelFormat(fourcc) || !image["img"].isGeneric()) {
    ov_dbg()->error(
        "Param image must be dict with keys: filename, w, h, fourcc, img, and can have mask, which should be gray");
    ov_dbg()->error("'img' and 'mask' shuld be generics' with stored OvFrame's data into them");
    return false;
  }
  if (!frameFromBytes(_picture, fourcc, width, height, image["img"], "logo")) return false;
  const bool masked = image["mask"].isGeneric() &&
                      frameFromBytes(_mask, OV_FCC_GRAY, width, height, image["mask"], "mask") &&
                      makeChromaMask(_mask, _chromaMask) == OV_OK;
  // A bad mask does not reject the picture, which is then blended without one. Destroying the mask
  // also when only the chroma mask failed keeps the two in step.
  if (!masked) _mask.destroy();
  return true;
}

int OvLogo::onOpen() {
  // A job would otherwise give every frame without the logo that it was asked for.
  if (_filename.size() != 0 && !_picture.inited()) return refuseValue("filename", _filename);
  return onClose();
}

int OvLogo::onClose() {
  _converted.destroy();
  return OV_OK;
}

int OvLogo::produce(const OvFrame& input) {
  if (const int status = output().copy(input)) return status;
  return apply(output());
}

int OvLogo::apply(OvFrame& frame) {
  if (!_picture.inited() || !isOn()) return OV_OK;
  if (const int status = _convertTo(frame.four_cc())) return status;
  // From the right, a frame width of 1920, an offset of 10 and a logo width of 200 give 1710. The
  // sum runs in 64 bits and is then limited, since extreme offsets would overflow an int.
  const int x = _fromRight ? saturateTo<int>(int64_t{frame.width()} - _x - _converted.width()) : _x;
  const int y = _fromBottom ? saturateTo<int>(int64_t{frame.height()} - _y - _converted.height()) : _y;
  const bool masked = _mask.inited();
  frame.blend(x, y, _converted, masked ? &_mask : nullptr, masked ? &_chromaMask : nullptr);
  return OV_OK;
}

int OvLogo::_convertTo(uint32_t fourcc) {
  // Comparing the format is enough, as the logo keeps its own size; that is also why the masks
  // need no scaling.
  if (_converted.inited() && OvUtil::equalFcc(_converted.four_cc(), fourcc)) return OV_OK;
  FrameScaler scaler;
  if (const int status = scaler.scale(_picture, fourcc, _picture.width(), _picture.height())) return status;
  return _converted.copy(scaler.result());
}

}  // namespace

OvCodec* createLogo() { return new OvLogo; }
