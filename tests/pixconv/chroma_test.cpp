#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/pixconv/colour_model.h"
#include "tests/pixconv/picture.h"

namespace {

constexpr int kSize = 64;
constexpr uint32_t kFields = OV_SRS_QUALITY_BEST | OV_SRS_INTERLACED;

/// A planar picture whose samples are known by their place on the luma grid.
class Sited {
 public:
  explicit Sited(Picture picture) : _picture(std::move(picture)), _facts(_picture.facts()) {}

  Picture& picture() { return _picture; }

  /// 0, 1 and 2 are Y, Cb and Cr.
  int planeOf(int component) const { return _facts.name[0] == 'I' || component == 0 ? component : 3 - component; }
  double unit() const { return _facts.elementBytes == 2 ? 4 : 1; }

  // Chroma rows lie between their luma rows, in fields as in frames; only YVU9 also centres its columns.
  double xOf(int component, int x) const {
    return component == 0 ? x : x * _facts.xFactor + (_facts.name == "YVU9" ? 1.5 : 0);
  }
  double yOf(int component, int y) const { return component == 0 ? y : (y + 0.5) * _facts.yFactor - 0.5; }

 private:
  Picture _picture;
  FormatFacts _facts;
};

/// Steep enough that half a pixel shows.
Triple ramps(double x, double y) { return {128 + x - y, 2 + 4 * x, 2 + 4 * y}; }

Picture rampPicture(const std::string& format) {
  Sited sited(Picture(format, kSize, kSize));
  for (int c = 0; c < 3; ++c) {
    sited.picture().fill(sited.planeOf(c), [&](int x, int y) {
      return std::lround(ramps(sited.xOf(c, x), sited.yOf(c, y))[c] * sited.unit());
    });
  }
  return sited.picture();
}

/// Compares the samples away from the edges with `model` at the source position that each shows. Rounding scatters
/// the errors, but a sample out of place shifts their mean: by 1 for a quarter of a pixel.
testing::AssertionResult follows(const Picture& result, const std::function<Triple(double x, double y)>& model) {
  const Sited sited(result);
  const auto inSource = [](double position, int size) { return (position + 0.5) * kSize / size - 0.5; };
  const auto isInner = [](double position) { return std::abs(position - kSize / 2) < kSize / 5; };
  for (int c = 0; c < 3; ++c) {
    const int plane = sited.planeOf(c);
    double worst = 0, sum = 0, count = 0;
    for (int row = 0; row < result.rows(plane); ++row) {
      const double y = inSource(sited.yOf(c, row), result.descriptor().height);
      for (int column = 0; isInner(y) && column < result.columns(plane); ++column) {
        const double x = inSource(sited.xOf(c, column), result.descriptor().width);
        if (!isInner(x)) continue;
        const double error = result.at(plane, column, row) / sited.unit() - model(x, y)[c];
        worst = std::max(worst, std::abs(error));
        sum += error;
        ++count;
      }
    }
    if (count == 0 || worst > 2 || std::abs(sum / count) > 0.6) {
      return testing::AssertionFailure() << "component " << c << ": worst error " << worst << ", mean " << sum / count;
    }
  }
  return testing::AssertionSuccess();
}

TEST(SrsChroma, IsSitedCorrectlyBetweenAllSamplingsInFramesAndFields) {
  const char* const formats[] = {"I444", "I422", "I411", "I420", "YVU9", "W010"};
  const uint32_t modes[] = {OV_SRS_QUALITY_BEST, OV_SRS_QUALITY_BILINEAR, OV_SRS_QUALITY_BILINEAR | OV_SRS_INTERLACED};
  for (const char* from : formats) {
    const Picture source = rampPicture(from);
    for (const char* to : formats) {
      for (const uint32_t mode : modes) {
        for (const auto& [width, height] : {std::pair{kSize, kSize}, {48, 96}, {80, 48}}) {
          EXPECT_TRUE(follows(converted(source, to, width, height, {mode}), ramps))
              << from << " to " << to << " " << width << " mode " << mode;
        }
      }
    }
  }
}

/// The Cb (1) or Cr (2) samples of one chroma row, by the layouts' definitions: a plane of an I or a YV format, or the
/// whole pairs of a YUYV or a UYVY row.
Elements chromaRow(const Picture& picture, int component, int y) {
  const std::string& name = picture.facts().name;
  if (picture.facts().planes == 3) return picture.row(name[0] == 'I' ? component : 3 - component, y);
  const Elements row = picture.row(0, y);
  const int first = (name == "YUYV") + 2 * (component - 1);
  Elements samples;
  for (int pair = 0; pair < picture.descriptor().width / 2; ++pair) samples.push_back(row[4 * pair + first]);
  return samples;
}

/// Whether each chroma sample of `result` is that of `source` in the same column, and in the same row unless `anyRow`.
testing::AssertionResult hasChromaOf(const Picture& result, const Picture& source, bool anyRow) {
  for (int component = 1; component < 3; ++component) {
    for (int y = 0; y < result.rows(result.facts().planes == 3 ? 1 : 0); ++y) {
      if (chromaRow(result, component, y) != chromaRow(source, component, anyRow ? 0 : y)) {
        return testing::AssertionFailure() << "component " << component << " differs in row " << y;
      }
    }
  }
  return testing::AssertionSuccess();
}

TEST(SrsChroma, KeepsEachSampleInPlaceAtOddSizesWhereBothSidesSampleAlike) {
  const std::pair<const char*, const char*> pairs[] = {{"I420", "YV12"}, {"YV12", "I420"}, {"YUYV", "UYVY"},
                                                       {"I422", "UYVY"}, {"I411", "I411"}, {"YVU9", "YVU9"},
                                                       {"I420", "YUYV"}};
  const uint32_t modes[] = {OV_SRS_QUALITY_NEAREST, OV_SRS_QUALITY_BILINEAR, OV_SRS_QUALITY_BEST, kFields};
  // The last is odd only to the formats that take one chroma sample for four pixels.
  for (const auto& [width, height] : {std::pair{641, 361}, {641, 360}, {640, 361}, {642, 362}}) {
    for (const auto& [from, to] : pairs) {
      Picture source = Picture(from, width, height).fillWithNoise();
      // Where only the destination has a chroma row for each pixel, each of its columns is the same all the way down.
      const bool anyRow = source.facts().yFactor != Picture(to, 2, 2).facts().yFactor;
      for (int plane = 1; anyRow && plane < 3; ++plane) {
        source.fill(plane, [top = source.row(plane, 0)](int x, int) { return top[x]; });
      }
      for (const uint32_t mode : modes) {
        // Two fields share the rows of each plane here only at 360; elsewhere a last row repeats the one above.
        if (mode == kFields && height != 360) continue;
        EXPECT_TRUE(hasChromaOf(converted(source, to, {mode}), source, anyRow))
            << from << " to " << to << " " << width << "x" << height << " mode " << mode;
      }
    }
  }
}

TEST(SrsChroma, FollowsLumaIntoAMirror) {
  constexpr int kLast = (kSize - 1) * OV_SRS_SUBPIXELS;
  const auto mirrored = [](double x, double y) { return ramps(kSize - 1 - x, kSize - 1 - y); };
  for (const auto& [from, to] : {std::pair{"I420", "I420"}, {"I422", "I420"}, {"W010", "I444"}}) {
    for (const int size : {kSize, kSize / 2}) {
      const Picture result = converted(rampPicture(from), to, size, size, {.sourceWindow = {kLast, kLast, 0, 0}});
      EXPECT_TRUE(follows(result, mirrored)) << from << " to " << to << " " << size;
    }
  }
}

/// The ways in which the luma change travels, each with 8 and 16 bits at either end.
const struct Route {
  const char *planarSource, *source, *destination, *planarDestination;
} kRoutes[] = {
    // Scaled both ways beside luma, then added by a stage of its own or by the packer.
    {"I422", "UYVY", "I411", "I411"},
    {"I422", "YUYV", "UYVY", "I422"},
    {"W210", "v210", "I422", "I422"},
    {"I422", "UYVY", "P210", "W210"},
    {"W210", "Y210", "YUYV", "I422"},
    // Added before the vertical filter.
    {"I422", "YUYV", "I420", "I420"},
    {"W210", "v210", "YVU9", "YVU9"},
    {"I422", "I422", "W010", "W010"},
    // Worked out after the vertical filter.
    {"I420", "I420", "I422", "I422"},
    {"I420", "I420", "UYVY", "I422"},
    {"W010", "W010", "I411", "I411"},
    {"I420", "I420", "v210", "W210"},
    {"I422", "I422", "I422", "I422"},
    {"W010", "W010", "YUYV", "I422"},
    // Scaled from the source's chroma grid to the destination's luma grid.
    {"I420", "I420", "YV12", "I420"},
    {"W010", "W010", "I420", "I420"},
    {"YVU9", "YVU9", "W010", "W010"},
};

Picture alongRoute(const Route& route, const Picture& planar, int width, int height, uint32_t mode) {
  const Picture result = converted(converted(planar, route.source), route.destination, width, height, {mode});
  return converted(result, route.planarDestination);
}

TEST(SrsMatrixChange, TheDeferredLumaCorrectionArrivesInPlace) {
  for (const Route& route : kRoutes) {
    const Picture source = rampPicture(route.planarSource);
    for (const bool to709 : {false, true}) {
      const auto model = [&](double x, double y) { return changeStandard(ramps(x, y), to709); };
      const uint32_t matrices = to709 ? OV_SRS_DESTINATION_BT709 : OV_SRS_SOURCE_BT709;
      for (const uint32_t mode : {OV_SRS_QUALITY_BEST, OV_SRS_QUALITY_BILINEAR | OV_SRS_INTERLACED}) {
        for (const int size : {kSize, 48}) {
          EXPECT_TRUE(follows(alongRoute(route, source, size, 112 - size, mode | matrices), model))
              << route.source << " to " << route.destination << " " << size << " mode " << (mode | matrices);
        }
      }
    }
  }
}

TEST(SrsMatrixChange, AColourEdgeChangesLumaOnItsOwnSideOnlyAtEveryQuality) {
  const Triple grey = {81, 128, 128}, red601 = {81, 90, 240}, red709 = {62, 102, 240};
  for (const Route& route : kRoutes) {
    Sited source(Picture(route.planarSource, kSize, kSize));
    for (int c = 0; c < 3; ++c) {
      source.picture().fill(source.planeOf(c), [&](int x, int y) {
        return (std::min(source.xOf(c, x), source.yOf(c, y)) >= kSize / 2 ? red601 : grey)[c] * source.unit();
      });
    }
    for (const uint32_t quality : kQualities) {
      Sited result(alongRoute(route, source.picture(), 48, 80, quality | OV_SRS_DESTINATION_BT709));
      for (int c = 0; c < 3; ++c) {
        const int plane = result.planeOf(c);
        const int right = result.picture().columns(plane) - 1, bottom = result.picture().rows(plane) - 1;
        const auto at = [&](int x, int y) { return result.picture().at(plane, x, y) / result.unit(); };
        SCOPED_TRACE(testing::Message() << route.source << " to " << route.destination << " quality " << quality);
        EXPECT_EQ(at(right, 0), grey[c]);
        EXPECT_EQ(at(0, bottom), grey[c]);
        EXPECT_NEAR(at(right, bottom), red709[c], 0.5);
      }
    }
  }
}

TEST(SrsFields, NeverMixAndAreCopiedAtTheSameSize) {
  Picture combed("I420", 16, 48);
  for (int plane = 0; plane < 3; ++plane) combed.fill(plane, [](int, int y) { return y % 2 ? 200 : 40; });
  for (const char* format : {"I420", "I422", "YVU9"}) {
    for (const int height : {8, 32, 80}) {
      const Picture result = converted(combed, format, 12, height, {kFields});
      for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < result.rows(plane); ++y) ASSERT_EQ(result.at(plane, 1, y), y % 2 ? 200 : 40) << format;
      }
    }
  }
  const std::pair<const char*, int> copies[] = {{"I420", 4}, {"I420", 48}, {"YVU9", 48}, {"W016", 48}, {"I420", 4320}};
  for (const auto& [format, height] : copies) {
    const Picture noise = Picture(format, 4, height).fillWithNoise();
    EXPECT_EQ(converted(noise, format, {kFields}).elements(), noise.elements()) << format << height;
  }
}

TEST(SrsFields, AreCopiedAtTheSameSizeAndAnOddHeightButForTheLastRow) {
  for (const char* format : {"I420", "I422", "YVU9", "W016"}) {
    for (const int height : {9, 361, 363}) {
      const Picture source = Picture(format, 8, height).fillWithNoise();
      const Picture result = converted(source, format, {kFields});
      for (int plane = 0; plane < source.facts().planes; ++plane) {
        // Rows that the two fields cannot share are left over, and repeat the row above.
        const int shared = result.rows(plane) - result.rows(plane) % 2;
        for (int y = 0; y < result.rows(plane); ++y) {
          ASSERT_EQ(result.row(plane, y), source.row(plane, y < shared ? y : y - 1))
              << format << " " << height << " plane " << plane << " row " << y;
        }
      }
    }
  }
  // Upside down, each field is mirrored within itself.
  for (const int height : {9, 361}) {
    const Picture source = Picture("I420", 8, height).fillWithNoise();
    const Picture result =
        converted(source, "I420", {kFields, 0, {0, (height - 1) * OV_SRS_SUBPIXELS, 7 * OV_SRS_SUBPIXELS, 0}});
    const int fieldRows = height / 2;
    for (int y = 0; y < 2 * fieldRows; ++y) {
      ASSERT_EQ(result.row(0, y), source.row(0, 2 * (fieldRows - 1 - y / 2) + y % 2)) << height << " row " << y;
    }
  }
}

TEST(SrsFields, LeftOverRowsRepeatTheRowAbove) {
  // A progressive window that starts between two chroma rows has no row left over: its last chroma row is made.
  const Picture source = Picture("I444", 8, 24).fillWithNoise();
  const struct {
    const char* format;
    int height, top;
    uint32_t mode;
    int lumaCopies, chromaCopies;
  } cases[] = {{"UYVY", 9, 0, kFields, 1, 0},  {"v210", 9, 0, kFields, 1, 0},
               {"P216", 9, 0, kFields, 1, 1},  {"I420", 10, 0, kFields, 0, 1},
               {"W016", 11, 0, kFields, 1, 1}, {"I420", 12, 3, OV_SRS_QUALITY_BEST, 0, 0},
               {"W016", 12, 1, kFields, 1, 2}, {"I420", 14, 2, kFields, 0, 0}};
  for (const auto& [format, height, top, mode, lumaCopies, chromaCopies] : cases) {
    const Picture result =
        converted(source, format, 8, height, {.mode = mode, .destinationWindow = {0, top, 7, height - 1}});
    for (int plane = 0; plane < result.facts().planes; ++plane) {
      const int last = result.rows(plane) - 1;
      int copies = 0;
      while (result.row(plane, last - copies) == result.row(plane, last - copies - 1)) ++copies;
      EXPECT_EQ(copies, plane == 0 ? lumaCopies : chromaCopies) << format << height << " plane " << plane;
      EXPECT_NE(result.row(plane, last), Picture(format, 8, height).row(plane, last)) << format << height;
    }
  }
}

TEST(SrsFields, TheChromaRowThatAWindowSharesWithRowsBelowRepeatsTheRowAbove) {
  // Into a picture of 8 x 12; a window too low for the chroma rows of its fields is refused.
  const struct {
    const char* format;
    int top, last;
    bool converts;
  } cases[] = {{"I420", 0, 4, true}, {"I420", 1, 4, true},  {"W016", 2, 6, true},
               {"YVU9", 0, 8, true}, {"YVU9", 1, 2, false}, {"YVU9", 4, 6, false}};
  for (const auto& [format, top, last, converts] : cases) {
    const std::string name = std::string(format) + " rows " + std::to_string(top) + " to " + std::to_string(last);
    const Picture source = Picture("I444", 8, last - top + 1).fillWithNoise();
    const Picture untouched(format, 8, 12);
    Picture destination(format, 8, 12);
    ASSERT_EQ(convert(source, destination, {.mode = kFields, .destinationWindow = {0, top, 7, last}}), int{converts})
        << name;
    if (!converts) {
      EXPECT_TRUE(destination.isUntouched()) << name;
      continue;
    }
    for (int plane = 1; plane < destination.facts().planes; ++plane) {
      const int down = destination.facts().yFactor, first = top / down, shared = last / down;
      for (int y = 0; y < destination.rows(plane); ++y) {
        const bool written = y >= first && y <= shared;
        EXPECT_EQ(destination.row(plane, y) != untouched.row(plane, y), written)
            << name << " plane " << plane << " row " << y;
      }
      EXPECT_EQ(destination.row(plane, shared), destination.row(plane, shared - 1)) << name << " plane " << plane;
    }
  }
}

}  // namespace
