#pragma once

// The choice of unpacker, transform and packer for a pair of formats.

#include <cstdint>
#include <optional>

#include "pixconv/formats.h"
#include "pixconv/kernels/kernel_table.h"

namespace pixconv {

/// The row formats in which pictures are scaled, and the transforms between them. In the names of the planar YUV ones
/// a final C stands for a fourth plane, which carries what a matrix change does to luma until it is added.
enum class Intermediate {
  L8,        ///< Luma only.
  XXXA_RGB,  ///< Four interleaved channels of full-range RGB,
  XXXA_R32,  ///< video-range RGB
  XXXA_YUV,  ///< or YUV.
  LLLL,      ///< Planes with equally many rows.
  LMML,      ///< Planes whose chroma may have fewer rows.
  MMMM,      ///< From LLLL to LMML.
  PPPP,      ///< From LMML to LLLL.
  LLLC,      ///< The correction is scaled both ways and then added.
  MMMC,      ///< The correction is added between the horizontal and the vertical filter.
  PPPC,      ///< The vertical filter comes first, then the matrix change.
  LPPC       ///< As LLLC, from LMML to LMML.
};

/// An unpacker or a packer.
struct srs_kernel_entry {
  enum Flag {
    kWide = 1,           ///< The intermediate has 16-bit samples.
    kChangesMatrix = 2,  ///< The kernel converts between BT.601 and BT.709.
    kPerPlane = 4        ///< The kernel is a depth converter that takes each plane by itself.
  };

  uint64_t formats;  ///< One bit for each Format that it serves.
  Intermediate intermediate;
  RowKernel KernelTable::*kernel;  ///< Null when the picture's own rows have the intermediate's layout.
  int cost;
  int flags = 0;

  bool has(Flag flag) const { return (flags & flag) != 0; }
};

struct srs_transform_entry {
  Intermediate from, to, via;
  int cost;
  bool changesMatrix = false;
};

struct Path {
  const srs_kernel_entry* unpacker;
  const srs_transform_entry* transform;
  const srs_kernel_entry* packer;
};

/// The cheapest path. With `changeMatrix`, exactly one of its three steps converts between BT.601 and BT.709.
std::optional<Path> findPath(Format source, Format destination, bool changeMatrix);

}  // namespace pixconv
