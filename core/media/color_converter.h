#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/media/frame.h"

/// Converts frames of any size and format into one format, through a "scaler" codec of its own.
/// One thread uses a converter at a time.
class OV_API OvColorConverter {
 public:
  /// The flags ask for a change of YUV matrix; the first wins. Asserts unless the library has been started.
  explicit OvColorConverter(unsigned int fourcc, bool from709to601 = false, bool from601to709 = false);
  ~OvColorConverter();

  /// `out` also takes the rate, number and metadata of `in`. On failure returns the codec's error and leaves `out`.
  int convert(const OvFrame& in, OvFrame& out);

  /// Converts sRGB (BGRA, BGR4 or b64a) to digital-cinema X'Y'Z'. Other formats give OV_ERR_UNSUPPORTED.
  static int bgrToXyz(const OvFrame& in, OvFrame& out);

 private:
  struct Scaler;

  bool _inputFormatChanged(const OvFrame& in) const;
  int _reopenConverter(const OvFrame& in);

  std::unique_ptr<Scaler> _scaler;
};

// Direct conversions, which need no codec and copy no metadata. They assert when `out` cannot be allocated.

/// Reverses the four bytes of every pixel.
OV_API void ovColorARGBToBGR4(const OvFrame& in, OvFrame& out);
OV_API void ovColorBGR4ToARGB(const OvFrame& in, OvFrame& out);
/// Converts packed 4:2:2 to I422; asserts when the conversion engine refuses the format.
OV_API void ovColorYUYVToI422(const OvFrame& in, OvFrame& out);
/// Writes packed 4:2:2 as v210 rows of the default stride at `out`; `work` holds the I422 picture in between.
OV_API void ovColorYUYVToV210(const OvFrame& in, unsigned char* out, OvFrame& work);
