#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/export.h"
#include "core/media/pixel_format.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"
#include "core/value/framerate.h"
#include "core/value/ptr_list.h"
#include "core/value/record.h"

class OvUserData;

/// The matrix of a YUV picture; the "inITU" and "outITU" parameters use the same numbers.
enum OvYUVMatrix : int { OV_YUV_MATRIX_NONE = 0, OV_YUV_MATRIX_BT601 = 1, OV_YUV_MATRIX_BT709 = 2 };

/// The geometry of a picture, in the form in which plug-ins exchange it. Unused planes are null, with stride 0.
struct frame_tt {
  uint32_t width;
  uint32_t height;
  uint32_t fourcc;
  uint32_t reserved;
  unsigned char* plane[4];
  int32_t stride[4];
};
static_assert(sizeof(frame_tt) == 64);

/// One picture with its frame rate, number and metadata. Copies are deep. One thread uses a frame at a time.
///
/// Operations that build the frame from others lay it out anew, with a buffer of its own, only when its format or
/// size has to change, and return OV_ERR_NO_MEMORY when that fails. Blending, bob and clamping run on the worker
/// pool, so a task of the pool must not call them.
class OV_API OvFrame {
 public:
  /// The `frameNumber` of a frame that holds no numbered picture.
  static constexpr int OV_NO_FRAME_NUMBER = -1;

  OvFrame();
  OvFrame(const OvFrame& src);
  ~OvFrame();

  /// Lays the frame out, in `buffer` when one is lent (it must hold `total_bytes()` and outlive its use). The first
  /// three entries of `minStrides` are the least strides of the planes. Metadata and view links stay.
  /// Returns OV_ERR_NO_MEMORY for a size that is negative or too large; asserts on an unknown FourCC.
  int init(unsigned int fourcc, int width, int height, unsigned char* buffer = nullptr,
           const AnyVector* minStrides = nullptr);
  /// `init` with an own buffer, unless the frame already has this format and size.
  int reshape(unsigned int fourcc, int width, int height);
  /// Releases the pixels and resets number and rate; metadata and view links stay.
  void destroy();
  bool inited() const { return _format != nullptr; }

  // Copying

  /// Copies pixels, rate, number and metadata, but not the view links.
  OvFrame& operator=(const OvFrame& src);
  /// Assignment; with `flip`, upside down and with the field order reversed.
  int copy(const OvFrame& src, bool flip = false);
  /// Copies pixels only. With `keepStrides` a new layout takes the record's strides as its least.
  int copyFramett(const frame_tt& src, bool keepStrides = false);
  /// Copies rate, number and metadata only.
  void copyMeta(const OvFrame& src);

  // Format and geometry. Whatever takes a plane index asserts on an invalid one, except `plane_bytes`.

  unsigned int four_cc() const { return _record.fourcc; }
  /// Asserts unless inited.
  const char* str_four_cc() const;
  /// Asserts unless inited.
  const OvPixelFormat& format() const;
  /// Halved when `chroma` is not 0, whatever the format: see `planeWidth` and `planeRows`.
  int width(int chroma = 0) const { return int(_record.width >> (chroma != 0)); }
  int height(int chroma = 0) const { return int(_record.height >> (chroma != 0)); }
  bool hasShape(unsigned int fourcc, int width, int height) const;
  int planes() const { return _format ? _format->planes : 0; }
  int total_bytes() const { return _layout.totalBytes; }
  int plane_bytes(int i = 0) const;
  /// Bytes per pixel of a plane; -1 for v210.
  int bytes(int i = 0) const;
  int planeWidth(int i) const;
  int planeRows(int i) const;
  /// Bytes of a row that hold pixels, without padding.
  int rowBytes(int i = 0) const;
  unsigned char* plane(int i = 0, bool lastRow = false) const;
  int stride(int i = 0, bool negate = false) const;
  /// The start of row `y` of a plane, for loops: nothing is checked.
  unsigned char* row(int y, int i = 0) const { return _record.plane[i] + ptrdiff_t{y} * _record.stride[i]; }
  /// The address of a pixel (v210: of its group of six); asserts when that lies outside the plane.
  unsigned char* pixelPtr(int x, int y, int i = 0) const;

  bool isPlanar() const { return planes() > 1; }
  /// ARGB, BGR3, BGR4, BGRA or b64a; not R32C, R565 or R555.
  bool isRGB() const;
  bool is420() const;
  /// YUYV, YUY2, UYVY, Y216 or I422; not v210.
  bool is422() const;
  /// Sample positions within a pair of pixels of YUYV, YUY2, UYVY or Y216; other formats leave the outputs alone.
  void get422offsets(int* y0, int* y1, int* u, int* v) const;
  /// Asserts on R565, R555 and unknown codes.
  static int bitsPerPixel(unsigned int fourcc);
  /// 10 for v210; 16 for b64a, Y216 and W016; 8 for every other code.
  static int bitDepth(unsigned int fourcc);
  /// Relabels the pixels as a format of the same layout; OV_ERR_FAILED for any other.
  int changeFOURCC(unsigned int fourcc);
  frame_tt* getFrame_tt() { return &_record; }
  const frame_tt* getFrame_tt() const { return &_record; }

  // Metadata. Pointers into it are valid until the entry changes.

  AnyDict& meta() { return _meta; }
  const AnyDict& meta() const { return _meta; }
  /// Stores an Int64 under "timestamp".
  void setTimestamp(long long timestamp);
  /// -1 when there is none.
  long long getTimestamp() const;
  void setYUVMatrix(OvYUVMatrix matrix);
  OvYUVMatrix YUVMatrix() const;
  void setUserData(const OvUserData& data);
  /// Null when there is none.
  const OvUserData* userData() const;
  void clearUserData();
  void setSubpic(const AnyDict& subpic);
  /// Null when there is none.
  AnyDict* subpic();
  const AnyDict* subpic() const;
  void clearSubpic();

  // Overlay, clipping and fills

  /// Lays `src` over the frame at (x, y) with an opacity from 0 to 1. Positions and sizes round down to even.
  /// Returns OV_ERR_FAILED when the formats differ; asserts on I422; leaves v210 unchanged.
  int blend(int x, int y, const OvFrame& src, double alpha);
  /// The same through `mask`, a GRAY frame of the size of `src` (0 keeps, 255 replaces; null copies). Chroma planes
  /// use `chromaMask`, GRAY and at least half that size, or else every second sample of `mask`.
  /// An unsuitable mask gives OV_ERR_FAILED.
  int blend(int x, int y, const OvFrame& src, const OvFrame* mask, const OvFrame* chromaMask = nullptr);
  /// Copies a rectangle, rounded to whole chroma samples, and the frame rate. Asserts on different formats, on v210
  /// and on a rectangle that leaves either frame.
  int clip(const OvFrame& src, int srcX, int srcY, int dstX, int dstY, int width, int height);
  /// Fills a BGR3, BGR4, BGRA or ARGB frame, keeping its alpha; other formats stay as they are.
  void setRGB(unsigned char r, unsigned char g, unsigned char b);
  /// Sets every sample to 0, and chroma to its middle.
  void setBlack();
  /// The same for the top `rows` rows, and every chroma row that belongs to one of them.
  void setBlackRows(int rows);

  // Fields

  /// Becomes `src` moved up by one row, with the field order reversed.
  int copyShifted(const OvFrame& src);
  /// Moves the picture up or down by one row and reverses the field order.
  int changeDominance(bool up);
  /// Becomes `src` with the rows of each pair exchanged and the field order reversed.
  int copySwitched(const OvFrame& src);
  /// Weaves two fields into a frame of twice their height, marked bottom field first.
  /// Returns OV_ERR_FAILED when they differ in format or size.
  int interlace(const OvFrame& first, const OvFrame& second);
  /// Becomes the even rows of `first` and the odd rows of `second`, marked progressive.
  /// Returns OV_ERR_FAILED when they differ in format or size.
  int combineFields(const OvFrame& first, const OvFrame& second);
  /// Becomes the even (`firstField`) or odd rows of `src`, at half its height.
  int copyDeinterlaced(const OvFrame& src, bool firstField);
  /// Becomes `src` at half its height, each row the average of a pair.
  int copyBob(const OvFrame& src);

  // Value ranges

  /// Keeps samples off the codes that broadcast video reserves: the lowest and highest 1/256 of the range.
  int thresholdToLegal();
  /// Clamps component k (Y, U, V or B, G, R) into lo[k]..hi[k]. GRAY, R32C, R565, R555, XYZ and v210 stay unchanged.
  int thresholdRange(const int* lo, const int* hi);

  int frameNumber = OV_NO_FRAME_NUMBER;
  OvFramerate framerate = OvFramerate::f25p();
  OvFrame* nextView = nullptr;  ///< Of a multi-view picture; not owned.
  OvFrame* prevView = nullptr;

 private:
  struct FreeBuffer {
    void operator()(unsigned char* buffer) const;
  };

  void _checkPlane(int i) const;
  void _setFormat(const OvPixelFormat& format);

  const OvPixelFormat* _format = nullptr;
  std::string _fourccText;
  frame_tt _record{};
  OvFrameLayout _layout;
  std::unique_ptr<unsigned char, FreeBuffer> _ownBuffer;

  /// The meta data, whose "userData" becomes an OvUserData however it is stored, so that reading it never writes.
  class OV_API Meta : public OvRecord<Meta, AnyDict> {
   public:
    Meta() = default;

   protected:
    friend OvRecord;

    Meta(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}
    static void _adoptPlace(std::string_view key, Any& value);
  };

  Meta _meta;
};

/// Chains frames, in the list's order, as the views of one picture.
OV_API void OvFrame_linkViews(const TPtrList<OvFrame>& views);
/// Counts `frame` and the views after it; 0 for null.
OV_API int OvFrame_nrViews(const OvFrame* frame);
/// Counts the views before `frame`.
OV_API int OvFrame_viewIndex(const OvFrame* frame);

/// The least and greatest value of three components, in the order of `fourccComponentName`. Formats without names
/// there give 65537 and 0.
OV_API void frameComponentRange(const OvFrame& frame, int* min, int* max);
/// The label of component `k` in storage order, such as "Y" or "B"; "N/A" for formats that are not measured.
OV_API const char* fourccComponentName(int k, unsigned int fourcc);
