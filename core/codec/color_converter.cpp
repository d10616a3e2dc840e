// The members of OvColorConverter that need a codec.

#include "core/media/color_converter.h"

#include "core/base/exception.h"
#include "core/base/log_buffer.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/video_filter.h"

namespace {

// convert asserts an open scaler before it looks at the frame size, so the constructor opens it at
// this size; a first frame of another size reopens it.
constexpr int kInitialWidth = 320;
constexpr int kInitialHeight = 240;

int reportFailure(const char* action, const OvFrame& in, int status) {
  ov_log()->error("Failed to %s, input FCC=%s, w=%d, h=%d", action, ovFourCCText(in.four_cc()).c_str(), in.width(),
                  in.height());
  return status;
}

}  // namespace

// The width and height are those last passed to open, even when that open failed, and
// _inputFormatChanged compares against them.
struct OvColorConverter::Scaler {
  int open(int outWidth, int outHeight) {
    width = outWidth;
    height = outHeight;
    codec->setParam("outWidth", width);
    codec->setParam("outHeight", height);
    return codec->open();
  }

  CodecPtr<OvVideoFilter> codec = createCodec<OvVideoFilter>("scaler");
  int width = 0;
  int height = 0;
};

OvColorConverter::OvColorConverter(unsigned int fourcc, bool from709to601, bool from601to709)
    : _scaler(std::make_unique<Scaler>()) {
  OvVideoFilter* codec = _scaler->codec.get();
  OV_ASSERT(codec, "Velmora SDK engine not initialized, can not create colorconverter module");
  // With both flags set from709to601 wins, giving BT709 in and BT601 out; with neither, the
  // matrices are left alone.
  if (from709to601 || from601to709) {
    codec->setParam("inITU", from709to601 ? OV_YUV_MATRIX_BT709 : OV_YUV_MATRIX_BT601);
    codec->setParam("outITU", from709to601 ? OV_YUV_MATRIX_BT601 : OV_YUV_MATRIX_BT709);
  }
  codec->setParam("FOURCC", fourcc);
  // A codec that stays closed is reported by the first conversion.
  _scaler->open(kInitialWidth, kInitialHeight);
}

OvColorConverter::~OvColorConverter() = default;

int OvColorConverter::convert(const OvFrame& in, OvFrame& out) {
  OvVideoFilter& codec = *_scaler->codec;
  OV_ASSERT(codec.getState() == OvCodec::State::Open, "converter in invalid state");
  if (_inputFormatChanged(in)) {
    if (const int status = _reopenConverter(in); status != OV_OK) {
      return reportFailure("reopen color converter", in, status);
    }
  }
  // The scaler only reads its input.
  if (const int status = codec.writeFrame(const_cast<OvFrame*>(&in)); status != OV_OK) {
    return reportFailure("color convert", in, status);
  }

  OV_ASSERT(codec.framesReady());
  // Copied before pop takes the frame off the queue. The status is kept so that a frame whose copy
  // failed is popped too and does not meet the next conversion.
  const int status = out.copy(*codec.getFramePtr());
  codec.pop();
  return status;
}

bool OvColorConverter::_inputFormatChanged(const OvFrame& in) const {
  return in.width() != _scaler->width || in.height() != _scaler->height;
}

// The old size is read first because open overwrites it. If 320x240 is open and a new size is
// refused, the scaler goes back to 320x240, while the status returned is that of the refusal.
int OvColorConverter::_reopenConverter(const OvFrame& in) {
  const int width = _scaler->width;
  const int height = _scaler->height;
  _scaler->codec->close();
  const int status = _scaler->open(in.width(), in.height());
  // A size that the scaler refuses fails this frame alone: the frames after it find the converter open.
  if (status != OV_OK) _scaler->open(width, height);
  return status;
}
