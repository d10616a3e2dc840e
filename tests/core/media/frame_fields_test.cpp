/*
 * Checks the operations that move, merge or average the fields of a frame, and those that clamp or
 * measure its sample values. The field tests share one table of operations and trace the rows of a
 * result back to the source rows with equal content, first in a new frame and then in place. The
 * averaging and clamping tests build an expected frame sample by sample and compare it with the
 * result. Most tests go through forEachFormat, so a special case of one format has to be written
 * into the expectation.
 */
#include <gmock/gmock.h>

#include <functional>
#include <map>

#include "core/base/parallel.h"
#include "core/base/status.h"
#include "tests/core/media/each_format.h"
#include "tests/support/frames.h"
#include "tests/support/log_capture.h"

namespace {

/// An operation on two frames of seven rows, and where each row of its result comes from: 'A' is the first row of the
/// first frame, 'b' the second row of the other. 4:2:0 chroma planes start with three rows.
struct RowCase {
  const char* name;
  std::function<int(OvFrame& out, const OvFrame& a, const OvFrame& b)> operation;
  std::string rows;
  std::string chromaRows;
  // The field order expected in the result, when the sources are 50i with the top field first.
  int fieldOrder;
};

// A shift by one row changes the parity of the rows, and the gap at the edge is filled with the
// nearest row that keeps this pattern: shifting up ends in F, not G, and shifting down starts with
// B, not A. In copySwitched an odd last row has no partner and stays. Interlacing two 4:2:0 frames
// of 7 rows gives 14 rows and so 7 chroma rows, of which the last repeats C.
const RowCase kRowCases[] = {
    {"copyShifted", [](auto& out, auto& a, auto&) { return out.copyShifted(a); }, "BCDEFGF", "BCB",
     OV_BOTTOM_FIELD_FIRST},
    {"up", [](auto& out, auto& a, auto&) { return (out = a).changeDominance(true); }, "BCDEFGF", "BCB",
     OV_BOTTOM_FIELD_FIRST},
    {"down", [](auto& out, auto& a, auto&) { return (out = a).changeDominance(false); }, "BABCDEF", "BAB",
     OV_BOTTOM_FIELD_FIRST},
    {"copySwitched", [](auto& out, auto& a, auto&) { return out.copySwitched(a); }, "BADCFEG", "BAC",
     OV_BOTTOM_FIELD_FIRST},
    {"interlace", [](auto& out, auto& a, auto& b) { return out.interlace(a, b); }, "AaBbCcDdEeFfGg", "AaBbCcC",
     OV_BOTTOM_FIELD_FIRST},
    {"combineFields", [](auto& out, auto& a, auto& b) { return out.combineFields(a, b); }, "AbCdEfG", "AbC",
     OV_PROGRESSIVE},
    {"first field", [](auto& out, auto& a, auto&) { return out.copyDeinterlaced(a, true); }, "ACE", "A",
     OV_PROGRESSIVE},
    {"second field", [](auto& out, auto& a, auto&) { return out.copyDeinterlaced(a, false); }, "BDF", "B",
     OV_PROGRESSIVE},
};

std::string rowOrigins(const OvFrame& out, const OvFrame& a, const OvFrame& b, int plane) {
  // Rows that match neither source stay '?'. The loop below takes its row count from `a` for both
  // sources, so they must be equally high.
  std::string origins(out.planeRows(plane), '?');
  for (int y = 0; y < out.planeRows(plane); ++y) {
    for (int from = 0; from < a.planeRows(plane); ++from) {
      if (rowOf(out, y, plane) == rowOf(a, from, plane)) origins[y] = char('A' + from);
      if (rowOf(out, y, plane) == rowOf(b, from, plane)) origins[y] = char('a' + from);
    }
  }
  return origins;
}

TEST(Fields, EveryRowComesFromItsPlaceEvenInPlace) {
  forEachFormat([](const OvPixelFormat& format) {
    OvFrame a = noiseFrame(format.fourcc, 13, 7, 1, 3);
    const OvFrame b = noiseFrame(format.fourcc, 13, 7, 2, 10);
    a.framerate.set50i();
    a.frameNumber = 5;
    for (const RowCase& c : kRowCases) {
      SCOPED_TRACE(c.name);
      OvFrame out;
      ASSERT_EQ(c.operation(out, a, b), OV_OK);
      // One field of 7 rows has 3 rows, but a 4:2:0 result is cut to an even height of 2.
      EXPECT_EQ(rowOrigins(out, a, b, 0), a.is420() && c.rows.size() == 3 ? c.rows.substr(0, 2) : c.rows);
      for (int plane = 1; plane < format.planes; ++plane) {
        EXPECT_EQ(rowOrigins(out, a, b, plane), a.is420() ? c.chromaRows : c.rows);
      }
      EXPECT_EQ(std::pair(out.framerate.interlaced(), out.frameNumber), std::pair(c.fieldOrder, 5));

      OvFrame inPlace(a);
      // Output and first input are now one frame. "down" puts A into row 1, so B must have been
      // saved for row 2 before that.
      c.operation(inPlace, inPlace, b);
      EXPECT_TRUE(samePixels(inPlace, out));
    }
  });
}

TEST(Fields, TinyPicturesKeepNoStaleRows) {
  for (int height = 0; height < 4; ++height) {
    const OvFrame a = noiseFrame(OV_FCC_I420, 4, height);
    for (const RowCase& c : kRowCases) {
      OvFrame fresh;
      ASSERT_EQ(c.operation(fresh, a, a), OV_OK);
      // The output starts with the size of the result and other noise in it, so a row that the
      // operation leaves out differs from the fresh result.
      OvFrame used = noiseFrame(OV_FCC_I420, 4, fresh.height(), 9);
      c.operation(used, a, a);
      EXPECT_TRUE(samePixels(used, fresh)) << c.name;
    }
  }
}

TEST(Fields, UnequalFieldsAreRefused) {
  const LogCapture log;
  OvFrame out;
  EXPECT_EQ(out.interlace(blankFrame(OV_FCC_UYVY, 4, 4), blankFrame(OV_FCC_UYVY, 4, 2)), OV_ERR_FAILED);
  // These two formats have the same byte order and are refused all the same: the codes themselves
  // must match.
  EXPECT_EQ(out.combineFields(blankFrame(OV_FCC_YUYV, 4, 4), blankFrame(OV_FCC_YUY2, 4, 4)), OV_ERR_FAILED);
  EXPECT_FALSE(out.inited());
  EXPECT_EQ(log.count("top and bottom fields different", OV_LOG_ERROR), 2);
}

TEST(Bob, AveragesEachSampleRoundingUpOnlyInWholeBlocks) {
  ov_parallel()->init(3);
  forEachFormat([](const OvPixelFormat& format) {
    OvFrame source = noiseFrame(format.fourcc, 77, 111, 1, 21);
    source.framerate.set50i();
    OvFrame out;
    ASSERT_EQ(out.copyBob(source), OV_OK);
    EXPECT_EQ(out.framerate.interlaced(), OV_PROGRESSIVE);

    OvFrame expected = blankFrame(format.fourcc, 77, source.is420() ? 54 : 55);
    forEachSample(expected, [&](int k, int x, int y) {
      const auto [plane, offset, step] = format.components[k];
      // Samples within whole 16-byte blocks of a row round up, the rest round down. A BGR3 row of
      // 77 pixels has a stride of 232, so the blocks end at byte 224: 10 and 13 average to 12
      // before it and to 11 from there on.
      const bool up = format.sampleBytes > 0 && (offset + x * step) * format.sampleBytes < out.stride(plane) / 16 * 16;
      setSampleAt(expected, k, x, y, (sampleAt(source, k, x, 2 * y) + sampleAt(source, k, x, 2 * y + 1) + up) >> 1);
    });
    EXPECT_TRUE(nearPixels(out, expected, 0));
  });
}

bool isClamped(const OvFrame& frame) {
  const std::string formats = "BGR3 BGR4 BGRA ARGB b64a YUY2 YUYV UYVY Y216 I420 I422 YV12 W016";
  return formats.find(frame.str_four_cc()) != std::string::npos;
}

TEST(Range, EachComponentIsClampedToItsOwnLimits) {
  ov_parallel()->init(3);
  forEachFormat([](const OvPixelFormat& format) {
    const int unit = format.sampleBytes == 2 ? 256 : 1;
    // -5 and 1 << 20 are beyond what a sample can hold and must act as no limit. Narrowed to an
    // unsigned sample, -5 would become 251 or 65531 and raise nearly everything.
    const int lo[] = {16 * unit, -5, 90 * unit};
    const int hi[] = {235 * unit, 100 * unit, 1 << 20};
    OvFrame frame = noiseFrame(format.fourcc, 401, 25, 1, 3);
    OvFrame expected = noiseFrame(format.fourcc, 401, 25, 1, 3);
    forEachSample(frame, [&](int k, int x, int y) {
      // At width 401 the last pixel of a packed 4:2:2 row has no partner and is expected to stay
      // unclamped.
      const bool unpaired = x == 400 && frame.is422() && !frame.isPlanar();
      if (isClamped(frame) && !unpaired)
        setSampleAt(expected, k, x, y, std::clamp(sampleAt(frame, k, x, y), lo[k], hi[k]));
    });
    frame.thresholdRange(lo, hi);
    EXPECT_TRUE(frameBytes(frame) == frameBytes(expected));
  });
}

TEST(Range, TheLegalRangeExcludesTheReservedCodes) {
  const struct {
    uint32_t fourcc;
    std::array<int, 3> before, after;
  } cases[] = {{OV_FCC_BGRA, {0, 255, 7}, {1, 254, 7}},
               {OV_FCC_W016, {0, 65535, 300}, {256, 65279, 300}},
               {OV_FCC_V210, {0, 1023, 7}, {0, 1023, 7}}};
  for (const auto& c : cases) {
    OvFrame frame = flatFrame(c.fourcc, 6, 2, c.before);
    frame.thresholdToLegal();
    EXPECT_TRUE(samePixels(frame, flatFrame(c.fourcc, 6, 2, c.after)));
  }
}

TEST(Range, ComponentsAreMeasuredInTheOrderOfTheirNames) {
  const std::map<std::string, std::string> orders = {{"I420", "YUV"}, {"Y216", "YUV"}, {"YUY2", "YUV"}, {"YUYV", "YUV"},
                                                     {"UYVY", "YUV"}, {"YV12", "YVU"}, {"W016", "YVU"}, {"BGR3", "BGR"},
                                                     {"BGR4", "BGR"}, {"BGRA", "BGR"}, {"R32C", "BGR"}, {"b64a", "BGR"},
                                                     {"ARGB", "RGB"}};
  forEachFormat([&](const OvPixelFormat& format) {
    OvFrame frame = flatFrame(format.fourcc, 6, 4, {10, 20, 30}, 3);
    // One low sample in each component sets the minimum apart from the maximum. A 4:2:0 chroma
    // grid is 3 x 2 here, so (2, 1) is still inside it, as its last sample.
    for (int k = 0; k < 3 && componentGrid(frame, k).width > 0; ++k) setSampleAt(frame, k, 2, 1, k + 1);
    int min[3], max[3];
    frameComponentRange(frame, min, max);

    const auto order = orders.find(frame.str_four_cc());
    for (int i = 0; i < 3; ++i) {
      const std::string name = order == orders.end() ? "N/A" : order->second.substr(i, 1);
      // The name leads back to the component: in YV12 index 1 is V, found at position 2, so 3 and
      // 30 are expected. For "N/A" the value of k is not used.
      const int k = int(std::string("YUVBGR").find(name) % 3);
      EXPECT_EQ(fourccComponentName(i, format.fourcc), name);
      EXPECT_EQ(std::pair(min[i], max[i]), name == "N/A" ? std::pair(65537, 0) : std::pair(k + 1, 10 * (k + 1)));
    }
  });
}

}  // namespace
