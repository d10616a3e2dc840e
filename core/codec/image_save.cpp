// OvImage::saveFrame, which may need a codec.

#include "core/base/detail/output_file.h"
#include "core/base/log_buffer.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/video_filter.h"
#include "core/media/detail/image_formats.h"
#include "core/media/frame.h"
#include "core/media/image.h"

namespace {

/// A scaler whose waiting output is `frame` as BGR3; null when there is no way to convert it.
CodecPtr<OvVideoFilter> convertToBgr3(const OvFrame& frame) {
  // The scaler refuses to open below this size.
  constexpr int kMinSize = 4;
  if (frame.width() < kMinSize || frame.height() < kMinSize) return nullptr;

  CodecPtr<OvVideoFilter> scaler = createCodec<OvVideoFilter>("scaler");
  if (!scaler) return nullptr;
  scaler->setParam("outWidth", frame.width());
  scaler->setParam("outHeight", frame.height());
  scaler->setParam("FOURCC", OV_FCC_BGR3);
  // The scaler only reads its input.
  if (scaler->open() != OV_OK || scaler->writeFrame(const_cast<OvFrame*>(&frame)) != OV_OK) return nullptr;
  return scaler->getFramePtr() ? std::move(scaler) : nullptr;
}

}  // namespace

int OvImage::saveFrame(const OvFrame& frame, const Any& fileName, int format) {
  OutputFile file(fileName, OutputFile::Mode::Replace);
  if (!file.ok()) {
    ov_log()->error("[Save image] Can not open %s for writing.", fileName.utf8().c_str());
    return OV_ERR_FAILED;
  }

  CodecPtr<OvVideoFilter> scaler;
  if (format != OV_IMAGE_BMP && frame.four_cc() != OV_FCC_BGR3) {
    scaler = convertToBgr3(frame);
    if (!scaler) return OV_ERR_FAILED;
  }

  const OvFrame& picture = scaler ? *scaler->getFramePtr() : frame;
  const bool written = format == OV_IMAGE_BMP ? writeBmp(file, picture) : writePng(file, picture);
  if (written && file.close()) return OV_OK;
  ov_log()->error("Can not write file");
  return OV_ERR_FAILED;
}
