// The members of OvUtil for aspect ratios and pixel formats.

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "core/base/fourcc.h"
#include "core/base/num.h"
#include "core/base/status.h"
#include "core/base/util.h"

namespace {

constexpr double k4By3 = 4.0 / 3.0;
constexpr double k16By9 = 16.0 / 9.0;
constexpr double kAspectTolerance = 0.001;

// Consulted in both directions, by getPixelAspect and getFrameAspect. An entry can differ from
// plain arithmetic: 720x480 at 4:3 has 10:11 here, where the sides alone would give 8:9.
constexpr struct StandardAspect {
  int width, height;
  double displayAspect;
  int parNum, parDen;
} kStandardAspects[] = {
    {720, 480, k4By3, 10, 11}, {720, 480, k16By9, 40, 33}, {720, 576, k4By3, 12, 11}, {720, 576, k16By9, 16, 11},
    {480, 270, k16By9, 1, 1},  {480, 272, k16By9, 1, 1},   {416, 240, k16By9, 1, 1},  {854, 480, k16By9, 1, 1},
};

double snapToSquare(double pixelAspect) { return pixelAspect > 0.996 && pixelAspect < 1.005 ? 1.0 : pixelAspect; }

bool isOneOf(uint32_t fourcc, std::initializer_list<uint32_t> group) {
  return std::ranges::find(group, fourcc) != group.end();
}

bool areBothIn(uint32_t a, uint32_t b, std::initializer_list<uint32_t> group) {
  return isOneOf(a, group) && isOneOf(b, group);
}

}  // namespace

int OvUtil::getPixelAspect(int* num, int* den, double displayAspect, int width, int height, bool standard) {
  constexpr double kStandardTolerance = 0.0001;
  constexpr int kMaxDenominator = 10000;
  *num = *den = 1;
  // 1:1 is already in place, so this return leaves a usable result.
  if (width == 0 || height == 0 || displayAspect == 0) return OV_OK;

  for (const StandardAspect& known : kStandardAspects) {
    if (standard && known.width == width && known.height == height &&
        OvNum::equ(displayAspect, known.displayAspect, kStandardTolerance)) {
      *num = known.parNum;
      *den = known.parDen;
      return OV_OK;
    }
  }
  // 1440x1080 at 16:9 gives 1080 * 1.7778 / 1440 = 1.3333, hence 4:3.
  const double pixelAspect = snapToSquare(height * displayAspect / width);
  // A failed search must not leave a partial fraction in the outputs.
  if (OvNum::ratio(pixelAspect, *num, *den, kMaxDenominator, kAspectTolerance) != OV_OK) *num = *den = 1;
  return OV_OK;
}

double OvUtil::getFrameAspect(int parNum, int parDen, int width, int height, bool standard) {
  if (parNum == 0 || parDen == 0 || width == 0 || height == 0) return 1.0;

  for (const StandardAspect& known : kStandardAspects) {
    // The pair must match exactly: at 720x480, 10:11 finds 4:3, but 20:22 goes on to the
    // arithmetic and gives about 1.364.
    if (standard && known.width == width && known.height == height && known.parNum == parNum &&
        known.parDen == parDen) {
      return known.displayAspect;
    }
  }
  const double aspect = width * snapToSquare(double(parNum) / parDen) / height;
  for (const double usual : {k4By3, k16By9}) {
    // Near misses become the exact constant: 1366x768 with square pixels is about 1.7786 and
    // returns 16:9.
    if (OvNum::equ(aspect, usual, kAspectTolerance)) return usual;
  }
  return aspect;
}

bool OvUtil::equalFcc(uint32_t a, uint32_t b) {
  return a == b || areBothIn(a, b, {OV_FCC_BGRA, OV_FCC_BGR4}) || areBothIn(a, b, {OV_FCC_YUY2, OV_FCC_YUYV});
}

bool OvUtil::exchengeableFOURCC(uint32_t a, uint32_t b) {
  // Equal codes outside these groups give false, unlike in equalFcc.
  return areBothIn(a, b, {OV_FCC_R32C, OV_FCC_BGR4, OV_FCC_ARGB, OV_FCC_BGRA}) ||
         areBothIn(a, b, {OV_FCC_YUYV, OV_FCC_YUY2, OV_FCC_UYVY}) || areBothIn(a, b, {OV_FCC_I420, OV_FCC_YV12});
}

void OvUtil::rotateDimensions(int angle, uint32_t fourcc, int width, int height, uint32_t& outFourcc, int& outWidth,
                              int& outHeight) {
  // Only these two values swap the sides; any other angle, -90 and 450 included, passes format and
  // size through unchanged.
  if (angle == 90 || angle == 270) {
    std::swap(width, height);
    // Chroma that was halved across would now be halved downwards only, and no format holds that.
    if (isOneOf(fourcc, {OV_FCC_Y216, OV_FCC_I422, OV_FCC_YUY2, OV_FCC_UYVY, OV_FCC_YUYV})) {
      fourcc = fourcc == OV_FCC_Y216 ? OV_FCC_W016 : OV_FCC_I420;
      // Runs after the swap, on the new sides: a 720x405 YUY2 picture turns to 405x720 and is cut
      // to 404x720 as I420.
      width &= ~1;
      height &= ~1;
    }
  }
  outFourcc = fourcc;
  outWidth = width;
  outHeight = height;
}
