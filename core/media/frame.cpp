/*
 * Manages the pixel memory of one picture, owned or lent, answers questions about its planes, and
 * carries its number, rate and metadata. `_format` is null while there is no picture and is set
 * only once `_record` (addresses, strides) and `_layout` (sizes) are filled in. A new layout goes
 * through init, which first drops the old picture; reshape avoids that when the shape already
 * fits. Copying runs reshape, then the planes, then the metadata, which sits in one dictionary
 * under fixed keys and outlasts a change of layout.
 */
#include "core/media/frame.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/base/util.h"
#include "core/media/detail/rows.h"
#include "core/media/user_data.h"
#include "core/value/record.h"

namespace {

constexpr char kTimestampKey[] = "timestamp";
constexpr char kMatrixKey[] = "_yuvMatrix";
constexpr char kUserDataKey[] = "userData";
constexpr char kSubpicKey[] = "subpic";

const OvPixelFormat& knownFormat(unsigned int fourcc) {
  const OvPixelFormat* format = ovFindPixelFormat(fourcc);
  if (!format) {
    ov_dbg()->error("Unknown fourCC :%s", ovFourCCText(fourcc).c_str());
    OV_FAIL();
  }
  return *format;
}

// Null gives zeros, which ask for no least stride.
std::array<int, OV_MAX_PLANES> readMinStrides(const AnyVector* values) {
  std::array<int, OV_MAX_PLANES> strides{};
  for (int i = 0; values && i < OV_MAX_PLANES; ++i) strides[i] = values->at(i).asInt32();
  return strides;
}

// `to` must already have the format and size of `from`. A source stride may be negative, for rows
// stored bottom-up, so its absolute value limits the bytes per row. With `flip` the target starts
// at its last row and steps backwards, which puts the first source row at the bottom.
void copyPlanes(OvFrame& to, const frame_tt& from, bool flip) {
  for (int i = 0; i < to.planes(); ++i) {
    const int bytes = int(std::min<int64_t>(to.stride(i), std::abs(int64_t{from.stride[i]})));
    copyRows({to.plane(i, flip), to.stride(i, flip)}, {from.plane[i], from.stride[i]}, bytes, to.planeRows(i));
  }
}

}  // namespace

// The buffer comes from calloc in init, so it has to go back through free, not delete.
void OvFrame::FreeBuffer::operator()(unsigned char* buffer) const { std::free(buffer); }

OvFrame::OvFrame() = default;

// A constructor cannot return the status of the copy; after a failed allocation the new frame is
// simply not inited().
OvFrame::OvFrame(const OvFrame& src) { copy(src); }

OvFrame::~OvFrame() = default;

int OvFrame::init(unsigned int fourcc, int width, int height, unsigned char* buffer, const AnyVector* minStrides) {
  // Runs before anything can fail, so a failed init leaves a frame without a picture, not the old
  // one. It also frees the frame's own buffer, which therefore must not be passed in as `buffer`.
  destroy();
  const OvPixelFormat& format = knownFormat(fourcc);
  const std::optional<OvFrameLayout> layout = ovFrameLayout(format, width, height, readMinStrides(minStrides));
  if (!layout) return OV_ERR_NO_MEMORY;

  if (!buffer) {
    // Zeroed, because row padding that nothing ever writes still reaches raw and AVI files.
    _ownBuffer.reset(static_cast<unsigned char*>(std::calloc(layout->totalBytes + OV_FRAME_TAIL_BYTES, 1)));
    if (!_ownBuffer) return OV_ERR_NO_MEMORY;
    buffer = _ownBuffer.get();
  }

  _layout = *layout;
  _record.width = width;
  _record.height = height;
  // The planes lie one behind the other: with plane sizes of 800, 200 and 200 bytes they start at
  // 0, 800 and 1000.
  for (int i = 0; i < format.planes; ++i) {
    _record.plane[i] = buffer;
    _record.stride[i] = _layout.strides[i];
    buffer += _layout.planeBytes[i];
  }
  _setFormat(format);
  frameNumber = OV_NO_FRAME_NUMBER;
  framerate.setInterlaced(OV_PROGRESSIVE);
  return OV_OK;
}

// When the shape fits, the old pixels, number and rate stay, and so does a lent buffer: what is
// written next goes into the lender's memory.
int OvFrame::reshape(unsigned int fourcc, int width, int height) {
  return hasShape(fourcc, width, height) ? OV_OK : init(fourcc, width, height);
}

// A lent buffer is only forgotten, since `_ownBuffer` is empty then. A frame without a picture
// returns at once and keeps the rate it was given.
void OvFrame::destroy() {
  if (!inited()) return;
  _ownBuffer.reset();
  _format = nullptr;
  _fourccText.clear();
  _record = {};
  _layout = {};
  frameNumber = OV_NO_FRAME_NUMBER;
  framerate.set25p();
}

void OvFrame::_setFormat(const OvPixelFormat& format) {
  // Only the address is kept, so the format entry must outlive the frame.
  _format = &format;
  _record.fourcc = format.fourcc;
  _fourccText = ovFourCCText(format.fourcc);
}

OvFrame& OvFrame::operator=(const OvFrame& src) {
  copy(src);
  return *this;
}

int OvFrame::copy(const OvFrame& src, bool flip) {
  if (&src == this) return OV_OK;
  // Two frames without a picture need no layout. If the layout fails, this frame has no planes, so
  // copyPlanes does nothing, while rate, number and metadata are still taken over.
  const int status = inited() || src.inited() ? reshape(src.four_cc(), src.width(), src.height()) : OV_OK;
  copyPlanes(*this, src._record, flip);
  copyMeta(src);
  // Has to follow copyMeta, which overwrites the rate and its field order.
  if (flip) framerate.reverseDominance();
  return status;
}

// When the shape already fits, the present strides stay, whatever `keepStrides` says. Otherwise
// init frees the old buffer before the copy, so `src` must not point into it.
int OvFrame::copyFramett(const frame_tt& src, bool keepStrides) {
  const int width = int(src.width);
  const int height = int(src.height);
  if (four_cc() != src.fourcc || this->width() != width || this->height() != height) {
    const AnyVector strides(src.stride[0], src.stride[1], src.stride[2]);
    const int status = init(src.fourcc, width, height, nullptr, keepStrides ? &strides : nullptr);
    if (status != OV_OK) return status;
  }
  copyPlanes(*this, src, false);
  return OV_OK;
}

void OvFrame::copyMeta(const OvFrame& src) {
  if (&src == this) return;
  framerate = src.framerate;
  frameNumber = src.frameNumber;
  // Timestamp, matrix, user data and subpicture are entries of this dictionary and come along with
  // it.
  _meta = src._meta;
}

const char* OvFrame::str_four_cc() const {
  OV_ASSERT(inited());
  return _fourccText.c_str();
}

const OvPixelFormat& OvFrame::format() const {
  OV_ASSERT(inited());
  return *_format;
}

bool OvFrame::hasShape(unsigned int fourcc, int width, int height) const {
  return inited() && four_cc() == fourcc && this->width() == width && this->height() == height;
}

void OvFrame::_checkPlane(int i) const { OV_ASSERT(i >= 0 && i < planes()); }

int OvFrame::plane_bytes(int i) const { return i >= 0 && i < planes() ? _layout.planeBytes[i] : 0; }

int OvFrame::bytes(int i) const {
  _checkPlane(i);
  return _format->bytesPerPixel;
}

int OvFrame::planeWidth(int i) const {
  _checkPlane(i);
  return _format->planeWidth(i, width());
}

int OvFrame::planeRows(int i) const {
  _checkPlane(i);
  return _format->planeRows(i, height());
}

int OvFrame::rowBytes(int i) const {
  _checkPlane(i);
  return int(_format->rowBytes(i, width()));
}

unsigned char* OvFrame::plane(int i, bool lastRow) const {
  _checkPlane(i);
  // The max keeps a plane without rows at its start, where row -1 would lie before it.
  return row(lastRow ? std::max(planeRows(i) - 1, 0) : 0, i);
}

int OvFrame::stride(int i, bool negate) const {
  _checkPlane(i);
  return negate ? -_record.stride[i] : _record.stride[i];
}

unsigned char* OvFrame::pixelPtr(int x, int y, int i) const {
  _checkPlane(i);
  // In v210 six pixels share 16 bytes, so x = 13 lies in group 2, at byte 32. Its bytesPerPixel is
  // -1 and cannot be used here.
  const int64_t inRow = four_cc() == OV_FCC_V210 ? int64_t{x} / 6 * 16 : int64_t{x} * _format->bytesPerPixel;
  const int64_t offset = int64_t{y} * _record.stride[i] + inRow;
  // Only the offset within the plane is checked: an x past the end of a row can pass and give an
  // address in the padding or the next row.
  OV_ASSERT(offset >= 0 && offset < _layout.planeBytes[i]);
  return _record.plane[i] + offset;
}

bool OvFrame::isRGB() const {
  // R565 and R555 drop out here because their samples are bit fields, with a sampleBytes of 0.
  return inited() && _format->model == OvColorModel::Rgb && _format->sampleBytes > 0 && four_cc() != OV_FCC_R32C;
}

bool OvFrame::is420() const { return inited() && _format->chromaShiftY > 0; }

bool OvFrame::is422() const { return inited() && _format->chromaShiftX > 0 && !is420() && four_cc() != OV_FCC_V210; }

// The second luma sample lies one luma step after the first, so YUYV gives y0 = 0, y1 = 2, u = 1
// and v = 3.
void OvFrame::get422offsets(int* y0, int* y1, int* u, int* v) const {
  if (!is422() || isPlanar()) return;
  const auto& [luma, cb, cr] = _format->components;
  *y0 = luma.offset;
  *y1 = luma.offset + luma.step;
  *u = cb.offset;
  *v = cr.offset;
}

int OvFrame::bitsPerPixel(unsigned int fourcc) {
  const OvPixelFormat* format = ovFindPixelFormat(fourcc);
  OV_ASSERT(format && format->bitsPerPixel > 0);
  return format->bitsPerPixel;
}

int OvFrame::bitDepth(unsigned int fourcc) {
  const OvPixelFormat* format = ovFindPixelFormat(fourcc);
  return format ? format->bitDepth : 8;
}

// Changes the label only; strides, plane sizes and pixels stay, which is why the check for an
// exchangeable format comes first.
int OvFrame::changeFOURCC(unsigned int fourcc) {
  if (!OvUtil::exchengeableFOURCC(four_cc(), fourcc)) return OV_ERR_FAILED;
  _setFormat(knownFormat(fourcc));
  return OV_OK;
}

void OvFrame::setTimestamp(long long timestamp) { _meta.set(kTimestampKey, timestamp); }

long long OvFrame::getTimestamp() const { return _meta.getInt64(kTimestampKey, -1); }

void OvFrame::setYUVMatrix(OvYUVMatrix matrix) { _meta.set(kMatrixKey, matrix); }

OvYUVMatrix OvFrame::YUVMatrix() const { return OvYUVMatrix(_meta.getInt32(kMatrixKey, OV_YUV_MATRIX_NONE)); }

// Other keys stay as they are stored. userData() relies on this step, as it treats a dictionary
// found there as an OvUserData without converting it.
void OvFrame::Meta::_adoptPlace(std::string_view key, Any& value) {
  if (key == kUserDataKey) placeRecord<OvUserData>(value);
}

void OvFrame::setUserData(const OvUserData& data) {
  // The copy is a record, so that reading it on a frame's path writes and allocates nothing.
  _meta.set(kUserDataKey, data);
}

const OvUserData* OvFrame::userData() const {
  const Any& stored = _meta[kUserDataKey];
  return stored.isDict() ? &asRecord<OvUserData>(stored) : nullptr;
}

void OvFrame::clearUserData() { _meta.remove(kUserDataKey); }

void OvFrame::setSubpic(const AnyDict& subpic) { _meta.set(kSubpicKey, subpic); }

AnyDict* OvFrame::subpic() { return static_cast<AnyDict*>(_meta[kSubpicKey]); }

const AnyDict* OvFrame::subpic() const { return static_cast<AnyDict*>(_meta[kSubpicKey]); }

void OvFrame::clearSubpic() { _meta.remove(kSubpicKey); }

// Each view is first made the end of the chain, and the next one then links itself behind it, so
// the last keeps a null nextView. Old links of the listed frames are overwritten; frames left out
// of the list keep theirs. The list must not hold null.
void OvFrame_linkViews(const TPtrList<OvFrame>& views) {
  OvFrame* previous = nullptr;
  for (OvFrame* view : views) {
    view->prevView = previous;
    view->nextView = nullptr;
    if (previous) previous->nextView = view;
    previous = view;
  }
}

// Counts from the given frame on, so the middle one of three views gives 2. The whole chain has
// viewIndex + nrViews views, here 1 + 2 = 3.
int OvFrame_nrViews(const OvFrame* frame) {
  int count = 0;
  for (; frame; frame = frame->nextView) ++count;
  return count;
}

int OvFrame_viewIndex(const OvFrame* frame) {
  OV_ASSERT(frame);
  int index = 0;
  for (; frame->prevView; frame = frame->prevView) ++index;
  return index;
}
