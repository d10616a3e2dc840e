/*
 * Turns each video unit announced through `cbAuxinfo` into a numbered file, either as raw bytes or
 * as a PNG image. The encoder's data waits in the FIFO; the announcement carries the unit's
 * length, and exactly that many bytes are taken out, so that the next unit starts at the right
 * place. A failed file stops all further processing. With "split" 0 the base class's file stream
 * does the writing instead, and observers are passed on to it.
 */
#include "core/media/split_video_stream.h"

#include <algorithm>

#include "core/base/detail/byte_order.h"
#include "core/base/detail/output_file.h"
#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/base/status.h"
#include "core/media/color_converter.h"
#include "core/media/detail/split_names.h"
#include "core/media/image.h"
#include "core/stream/auxinfo.h"
#include "core/stream/file_buf_stream.h"

namespace {

// No file system takes a longer name.
constexpr int kMaxDigits = 255;

}  // namespace

OvBsSplitVideo::OvBsSplitVideo(OvCodec* owner) : OvBsSplitBase(owner) {}

OvBsSplitVideo::~OvBsSplitVideo() { OvBsSplitVideo::destroy(0); }

int OvBsSplitVideo::init(const AnyDict& params) {
  if (params["split"] == Any(0)) return _initFileStream(params);

  OV_ASSERT(params["outfilename"].isText());
  if (const int status = OvBufStreamFifoCb::init(params); status != OV_OK) return status;
  _nextNumber = 0;
  // A negative width becomes 0, which means no padding.
  _digits = std::clamp(_params.getInt32("nrDigits"), 0, kMaxDigits);
  _images = _params["png"].isTrue();
  _fourcc = _params.getInt32("FOURCC");
  _width = _params.getInt32("width");
  _height = _params.getInt32("height");
  // Frames that are BGR3 already are saved as they are; without a converter, `_saveImage` skips
  // the conversion.
  if (_images && _fourcc != OV_FCC_BGR3) _converter = std::make_unique<OvColorConverter>(OV_FCC_BGR3);
  return OV_OK;
}

void OvBsSplitVideo::destroy(int abort) {
  OvBsSplitBase::destroy(abort);
  _converter.reset();
  _converted.destroy();
}

int OvBsSplitVideo::registerObserver(OvAuxInfoObserver* observer) {
  // The own list comes first: the delegate gets only observers that this list accepted, and a
  // later `init` hands the list to a new delegate.
  const int status = _observers.registerObserver(observer);
  return status == OV_OK && _fileStream ? _fileStream->registerObserver(observer) : status;
}

int OvBsSplitVideo::unregisterObserver(OvAuxInfoObserver* observer) {
  if (_fileStream) _fileStream->unregisterObserver(observer);
  return _observers.unregisterObserver(observer);
}

int OvBsSplitVideo::unregisterAllObservers() {
  if (_fileStream) _fileStream->unregisterAllObservers();
  return _observers.unregisterAll();
}

void OvBsSplitVideo::cbAuxinfo(unsigned int param, unsigned int id, void* info, unsigned int size) {
  _observers.notify(param, id, info, size);
  // Observers have been told by now, even after a failed write. The size test covers the four
  // bytes that the length is read from.
  if (id != VIDEO_AU_CODE || !info || size < sizeof(uint32_t) || _writeFailed) return;

  const OVThreads::OvLock lock(criticalSection());
  const auto length = loadLE<uint32_t>(info);
  const Any name = frameFileName(_params["outfilename"], _images, _digits, _nextNumber++);
  if (!(_images ? _writeImage(name, length) : _writeUnit(name, length))) stopProcessing();
}

bool OvBsSplitVideo::_writeUnit(const Any& name, uint32_t length) {
  OutputFile file(name);
  if (!file.ok()) {
    _reportFailure("open", name);
    return false;
  }

  bufstream* reader = output();
  // At least 1, since pieces of size 0 would never bring `left` down. A unit of 10000 bytes with
  // chunks of 4096 goes out as 4096, 4096 and 1808.
  const uint32_t largest = std::max(reader->chunk_size(reader), 1u);
  for (uint32_t left = length; left > 0 && file.ok();) {
    const uint32_t size = std::min(left, largest);
    const uint8_t* piece = reader->request(reader, size);
    OV_ASSERT(piece);
    file.write(piece, size);
    left -= reader->confirm(reader, size);
  }
  if (!file.close()) _reportFailure("write to", name);
  return file.ok();
}

bool OvBsSplitVideo::_writeImage(const Any& name, uint32_t length) {
  bufstream* reader = output();
  // An image can't be taken in pieces like a raw unit: the frame needs all its pixels in one
  // contiguous request.
  OV_ASSERT(length <= reader->chunk_size(reader));
  uint8_t* pixels = reader->request(reader, length);
  OV_ASSERT(pixels);
  const bool saved = _saveImage(name, pixels, length);
  // Confirmed only after saving, because `pixels` points at the requested data until then, and
  // also when saving failed.
  reader->confirm(reader, length);
  if (!saved) _reportFailure("write to", name);
  return saved;
}

bool OvBsSplitVideo::_saveImage(const Any& name, uint8_t* pixels, uint32_t length) {
  OvFrame frame;
  // The format decides how many bytes the frame spans, so a unit shorter than that is refused
  // before its pixels are read. Surplus bytes in a longer unit are ignored.
  if (frame.init(_fourcc, _width, _height, pixels) != OV_OK || uint32_t(frame.total_bytes()) > length) return false;
  if (_converter && _converter->convert(frame, _converted) != OV_OK) return false;
  return OvImage::saveFrame(_converter ? _converted : frame, name, OV_IMAGE_PNG) == OV_OK;
}
