#pragma once

// Pictures for the tests of SRScaler, laid out from the formats' definitions and not by the engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pixconv/sr_scaler.h"

/// How a format is stored, as far as sizes go.
struct FormatFacts {
  std::string name;
  int elementBytes;  ///< Of the bytes or words in which its rows are read here.
  int pixelBits;     ///< In plane 0; 0 for v210.
  int planes = 1;
  int xFactor = 1, yFactor = 1;

  bool isGrey() const { return name == "GRAY" || name == " Y16"; }
};

/// One FourCC for each of the 38 formats.
const std::vector<FormatFacts>& allFormats();

uint32_t fourccOf(const std::string& name);

using Elements = std::vector<int64_t>;

/// Each plane lies between two inaccessible pages and touches one of them. Planes are in the format's own order.
class Picture {
 public:
  static constexpr uint8_t kUntouched = 0xA5;  ///< Every byte at first.

  struct Placement {
    int padding = 0;  ///< Bytes between rows.
    bool bottomUp = false;
    bool touchesPageBefore = false;
  };

  Picture(const std::string& format, int width, int height, Placement placement);
  Picture(const std::string& format, int width, int height) : Picture(format, width, height, {}) {}

  const FormatFacts& facts() const { return _facts; }
  const srs_ext_descriptor& descriptor() const { return _descriptor; }
  int rows(int plane) const { return _planes[plane].rows; }
  int columns(int plane) const { return _planes[plane].rowBytes / _facts.elementBytes; }

  /// `x` counts elements: in a packed format there are several to the pixel.
  int64_t at(int plane, int x, int y) const;
  Elements row(int plane, int y) const;
  Elements column(int plane, int x) const;
  /// All elements, plane by plane and row by row.
  Elements elements() const;
  /// The bytes of all rows in the same order.
  std::string bytes() const;

  Picture& fill(int plane, const std::function<int64_t(int x, int y)>& value);
  /// The reverse of elements(); a list that is too short repeats.
  Picture& assign(const Elements& values);
  Picture& fillWithNoise(unsigned seed = 1);

  /// Of two pictures that were made alike; the bytes around the rows count too.
  bool hasSameBytes(const Picture& other) const;

  bool isUntouched() const;
  /// Whether every byte around and between the rows is as it was.
  bool surroundingsAreUntouched() const;

 private:
  struct Plane {
    std::shared_ptr<uint8_t> pages;  ///< The accessible ones.
    size_t size;
    int rowBytes, rows;
  };

  void addPlane(int rowBytes, int rows, Placement placement);
  uint8_t* rowStart(int plane, int y) const;

  FormatFacts _facts;
  srs_ext_descriptor _descriptor{};
  std::vector<Plane> _planes;
};

struct Options {
  uint32_t mode = OV_SRS_QUALITY_BEST;
  uint32_t flags = 0;                      ///< Without a worker count: one worker.
  std::vector<int32_t> sourceWindow = {};  ///< Four values, or none.
  std::vector<int32_t> destinationWindow = {};
};

inline constexpr uint32_t kQualities[] = {OV_SRS_QUALITY_NEAREST, OV_SRS_QUALITY_BILINEAR, OV_SRS_QUALITY_BEST};
inline constexpr uint32_t kAllBt709 = OV_SRS_SOURCE_BT709 | OV_SRS_DESTINATION_BT709;

/// Returns what SRScaler does.
int convert(const Picture& source, Picture& destination, const Options& options = {});

/// A new picture; the test fails if the conversion does.
Picture converted(const Picture& source, const std::string& format, int width, int height, const Options& options = {});
Picture converted(const Picture& source, const std::string& format, const Options& options = {});

/// Converts a single row of `width` pixels, given and returned as the elements of all its planes.
Elements convertRow(const std::string& from, const Elements& row, const std::string& to, int width,
                    const Options& options = {});

struct RowCase {
  const char* from;
  Elements row;
  const char* to;
  Elements expected;
  uint32_t mode = 0;
};

void expectRows(int width, const std::vector<RowCase>& cases);
