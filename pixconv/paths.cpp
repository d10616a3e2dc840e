/*
 * Chooses how to convert one pixel format into another by searching constant tables exhaustively.
 * forEachEntry offers the rows that serve a format, and findPath joins unpackers and packers
 * through the transforms whose ends match their intermediates. matrixChanges rules out triples and
 * costOf ranks the rest. No state is kept between calls, and the result points into the tables.
 * The plan then reads the flags and intermediates of the chosen rows to decide which stages it
 * builds and in what order.
 */
#include "pixconv/paths.h"

// The costs are no measure of speed: they choose the arithmetic, and with it the output bytes. So does the
// order of the rows, since among equal costs the earlier unpacker wins, and then the earlier packer.

namespace pixconv {
namespace {

using enum Format;
using enum Intermediate;
using enum srs_kernel_entry::Flag;
using K = KernelTable;

// One bit per format, at the position of its enum value, so the values must stay below 64.
constexpr uint64_t of(auto... formats) { return (... | (uint64_t{1} << int(formats))); }

// These formats appear twice in kDirect, as LLLL and through kPlanar as LMML, while I420, YV12 and
// YVU9 are offered as LMML only.
constexpr uint64_t kFullHeightPlanar = of(I444, I422, I411, YV24, YV16);
constexpr uint64_t kPlanar = kFullHeightPlanar | of(I420, YV12, YVU9);

/// Paths whose unpacker and packer differ in depth cost this much more.
constexpr int kDepthChangeCost = 128;

/// The formats that are intermediates as they stand. They come first among both the unpackers and the packers.
constexpr srs_kernel_entry kDirect[] = {
    {of(GRAY), L8, nullptr, 0},
    {of(Y16), L8, nullptr, 0, kWide},
    {of(BGRA, BGR4), XXXA_RGB, nullptr, 0},
    {of(B64A), XXXA_RGB, nullptr, 0, kWide},
    {of(R32A, R32C), XXXA_R32, nullptr, 0},
    {of(R64A), XXXA_R32, nullptr, 0, kWide},
    {of(VUYA, VUY4), XXXA_YUV, nullptr, 0},
    {kFullHeightPlanar, LLLL, nullptr, 0},
    {kPlanar, LMML, nullptr, 0},
};

// A format may have several rows, one for each intermediate it can reach. BGR3 to BGR4 goes
// through XXXA_RGB for 1 + 3 + 0 = 4, since XXXA_R32 would cost 2 + 3 + 2 = 7 and LLLL 4 + 3 + 4 =
// 11.
constexpr srs_kernel_entry kUnpackers[] = {
    {of(B32F), LLLL, &K::f32p16_B32F_to_p444, 7, kWide},
    {of(Y32F), LLLL, &K::f32p16_Y32F_to_p444, 7, kWide},
    {of(BGRA, BGR4), XXXA_R32, &K::BGRA_to_R32A, 2},
    {of(BGR4), LLLL, &K::BGR4_to_p444, 4},
    {of(BGRA), LLLL, &K::BGRA_to_p444, 4},
    {of(BGR3), XXXA_RGB, &K::BGR3_to_BGR4, 1},
    {of(BGR3), XXXA_R32, &K::BGR3_to_R32C, 2},
    {of(BGR3), LLLL, &K::BGR3_to_p444, 4},
    {of(R32A, R32C), XXXA_RGB, &K::R32A_to_BGRA, 2},
    {of(R32C), LLLL, &K::R32C_to_p444, 4},
    {of(R32A), LLLL, &K::R32A_to_p444, 4},
    {of(R24C), XXXA_R32, &K::BGR3_to_BGR4, 1},
    {of(R24C), XXXA_RGB, &K::R24C_to_BGR4, 2},
    {of(R24C), LLLL, &K::R24C_to_p444, 4},
    {of(R565), XXXA_RGB, &K::R565_to_BGR4, 2},
    {of(R565), LLLL, &K::R565_to_p444, 4},
    {of(R555), XXXA_RGB, &K::R555_to_BGR4, 2},
    {of(R555), LLLL, &K::R555_to_p444, 4},
    {of(BGRA, BGR4), LLLL, &K::r8p16_BGRA_to_p444, 5, kWide},
    {of(R32A, R32C), LLLL, &K::r8p16_R32C_to_p444, 5, kWide},
    {of(B64A), LLLL, &K::r16p16_BGR_to_p444, 5, kWide},
    {of(R64A), LLLL, &K::r16p16_R32C_to_p444, 5, kWide},
    {of(W2XX, W4XX), LLLL, &K::W_to_plane, 1, kWide | kPerPlane},
    {of(W0XX), LMML, &K::W_to_plane, 1, kWide | kPerPlane},
    {of(v210), LLLL, &K::v210_to_p422, 1, kWide},
    {of(v216), LLLL, &K::v216_to_p422, 1, kWide},
    {of(v410), LLLL, &K::v410_to_p444, 1, kWide},
    {of(P210, P216), LLLL, &K::P210_to_p422, 1, kWide},
    {of(Y210, Y216), LLLL, &K::Y210_to_p422, 1, kWide},
    {of(Y410), LLLL, &K::Y410_to_p444, 1, kWide},
    {of(Y416), LLLL, &K::Y416_to_p444, 1, kWide},
    {of(VUYA), XXXA_YUV, &K::rematrix_VUYA_to_VUYA, 4, kChangesMatrix},
    {of(VUY4), XXXA_YUV, &K::rematrix_VUY4_to_VUYA, 4, kChangesMatrix},
    {of(I444, YV24), XXXA_YUV, &K::rematrix_p444_to_VUY4, 4, kChangesMatrix},
    {of(VUYA), LLLL, &K::rematrix_VUYA_to_p444, 4, kChangesMatrix},
    {of(VUY4), LLLL, &K::rematrix_VUY4_to_p444, 4, kChangesMatrix},
    {of(I444, YV24), LLLL, &K::rematrix_p444_to_p444, 4, kChangesMatrix},
    {of(VUY4), LLLL, &K::VUY4_to_p444, 1},
    {of(VUYA), LLLL, &K::VUYA_to_p444, 1},
    {of(UYVY), LLLL, &K::UYVY_to_p422, 1},
    {of(YUYV), LLLL, &K::YUYV_to_p422, 1},
    {of(UYVY), LLLC, &K::rematrix_UYVY_to_pc44, 4, kChangesMatrix},
    {of(YUYV), LLLC, &K::rematrix_YUYV_to_pc44, 4, kChangesMatrix},
};

// The four-channel matrix kernels cost 5 here but 4 as unpackers, so the unpacker makes the change
// where both could: VUYA to VUY4 costs 4 + 3 + 0 = 7 that way, against 0 + 3 + 5 = 8.
constexpr srs_kernel_entry kPackers[] = {
    {of(B32F), LLLL, &K::p16f32_p444_to_B32F, 7, kWide},
    {of(Y32F), LLLL, &K::p16f32_p444_to_Y32F, 6, kWide},
    {of(BGRA, BGR4), XXXA_R32, &K::R32A_to_BGRA, 2},
    {of(BGRA, BGR4), LLLL, &K::p444_to_BGRA, 4},
    {of(BGR3), XXXA_RGB, &K::BGR4_to_BGR3, 1},
    {of(BGR3), XXXA_R32, &K::R32C_to_BGR3, 2},
    {of(BGR3), LLLL, &K::p444_to_BGR3, 4},
    {of(R32A), LLLL, &K::p444_to_R32C, 4},
    {of(R32A, R32C), XXXA_RGB, &K::BGRA_to_R32A, 2},
    {of(R32C), LLLL, &K::p444_to_R32C, 4},
    {of(R24C), XXXA_RGB, &K::BGR4_to_R24C, 2},
    {of(R24C), XXXA_R32, &K::BGR4_to_BGR3, 1},
    {of(R24C), LLLL, &K::p444_to_R24C, 4},
    {of(R565), XXXA_RGB, &K::BGR4_to_R565, 1},
    {of(R565), LLLL, &K::p444_to_R565, 4},
    {of(R555), XXXA_RGB, &K::BGR4_to_R555, 1},
    {of(R555), LLLL, &K::p444_to_R555, 4},
    {of(UYVY), LLLL, &K::p422_to_UYVY, 1},
    {of(YUYV), LLLL, &K::p422_to_YUYV, 1},
    {of(VUYA, VUY4), LLLL, &K::p444_to_VUY4, 1},
    {of(B64A), LLLL, &K::p16r16_p444_to_BGR, 6, kWide},
    {of(R64A), LLLL, &K::p16r16_p444_to_R32C, 6, kWide},
    {of(W2XX, W4XX), LLLL, &K::plane_to_W, 1, kWide | kPerPlane},
    {of(W0XX), LMML, &K::plane_to_W, 1, kWide | kPerPlane},
    {of(v210), LLLL, &K::p422_to_v210, 1, kWide},
    {of(v216), LLLL, &K::p422_to_v216, 1, kWide},
    {of(v410), LLLL, &K::p444_to_v410, 1, kWide},
    {of(P210), LLLL, &K::p422_to_P210, 1, kWide},
    {of(P216), LLLL, &K::p422_to_P216, 1, kWide},
    {of(Y210), LLLL, &K::p422_to_Y210, 1, kWide},
    {of(Y216), LLLL, &K::p422_to_Y216, 1, kWide},
    {of(Y410), LLLL, &K::p444_to_Y410, 1, kWide},
    {of(Y416), LLLL, &K::p444_to_Y416, 1, kWide},
    {of(VUYA), XXXA_YUV, &K::rematrix_VUYA_to_VUYA, 5, kChangesMatrix},
    {of(VUY4), XXXA_YUV, &K::rematrix_VUY4_to_VUYA, 5, kChangesMatrix},
    {of(I444, YV24), XXXA_YUV, &K::rematrix_VUY4_to_p444, 5, kChangesMatrix},
    {of(VUYA, VUY4), LLLL, &K::rematrix_p444_to_VUY4, 4, kChangesMatrix},
    {of(I444, YV24), LLLL, &K::rematrix_p444_to_p444, 4, kChangesMatrix},
    {of(UYVY), LLLC, &K::pc44_to_UYVY, 1},
    {of(YUYV), LLLC, &K::pc44_to_YUYV, 1},
};

// Rows with equal ends differ in their order of work and in whether they change the matrix. Those
// that start from LLLC are not marked as changing it, because the unpackers that yield LLLC have
// already done so. I420 to UYVY with a matrix change takes LMML to LLLC for 0 + 12 + 1 = 13, one
// less than through LLLL, and leaves the merge to the packer.
constexpr srs_transform_entry kTransforms[] = {
    {L8, L8, L8, 1},
    {XXXA_RGB, XXXA_RGB, XXXA_RGB, 3},
    {XXXA_R32, XXXA_R32, XXXA_R32, 3},
    {XXXA_YUV, XXXA_YUV, XXXA_YUV, 3},
    {LLLL, LLLL, LLLL, 3},
    {LMML, LMML, LMML, 3},
    {LLLL, LMML, MMMM, 3},
    {LMML, LLLL, PPPP, 3},
    {LLLC, LMML, MMMC, 17},
    {LLLL, LMML, MMMC, 19, true},
    {LMML, LLLC, PPPC, 12, true},
    {LMML, LLLL, PPPC, 13, true},
    {LLLC, LLLC, LLLC, 20},
    {LLLC, LLLL, LLLC, 21},
    {LLLL, LLLC, LLLC, 22, true},
    {LLLL, LLLL, LLLC, 23, true},
    {LMML, LMML, LPPC, 26, true},
};

// Visits the matching rows in table order, which settles ties in findPath.
void forEachEntry(Format format, const auto& kernelEntries, auto visit) {
  const auto visitAll = [&](const auto& entries) {
    // Must stay a reference: findPath keeps the address of the entry, which has to be that of the
    // table's row and not of a local copy.
    for (const srs_kernel_entry& entry : entries) {
      if (entry.formats & of(format)) visit(entry);
    }
  };
  visitAll(kDirect);
  visitAll(kernelEntries);
}

// A count and not a flag, so that a path which converts there and back gives 2 and is refused
// whether or not a change is wanted.
int matrixChanges(const Path& path) {
  return path.unpacker->has(kChangesMatrix) + path.transform->changesMatrix + path.packer->has(kChangesMatrix);
}

int costOf(const Path& path) {
  // The largest costs in the tables add up to 7 + 26 + 7 = 40, so a path that keeps its depth
  // beats any that does not. BGRA to B64A goes through 16-bit planes for 5 + 3 + 6 = 14, although
  // both formats are direct, as that pair would cost 0 + 3 + 0 + 128 = 131. I420 to v210 has no
  // such choice and is done at 132.
  const bool changesDepth = path.unpacker->has(kWide) != path.packer->has(kWide);
  return path.unpacker->cost + path.transform->cost + path.packer->cost + (changesDepth ? kDepthChangeCost : 0);
}

}  // namespace

// Empty if no transform links the two formats, as from GRAY, which is offered only as L8, to BGRA.
// srs_setup_conversion then makes no plan.
std::optional<Path> findPath(Format source, Format destination, bool changeMatrix) {
  std::optional<Path> best;
  forEachEntry(source, kUnpackers, [&](const srs_kernel_entry& unpacker) {
    forEachEntry(destination, kPackers, [&](const srs_kernel_entry& packer) {
      for (const srs_transform_entry& transform : kTransforms) {
        if (transform.from != unpacker.intermediate || transform.to != packer.intermediate) continue;
        const Path path = {&unpacker, &transform, &packer};
        // The comparison is strict, so the first of equal paths stays. I444 to I444 has four paths
        // of cost 3 without a matrix change, and LLLL at both ends wins because its row precedes
        // LMML in kDirect.
        if (matrixChanges(path) == int{changeMatrix} && (!best || costOf(path) < costOf(*best))) best = path;
      }
    });
  });
  return best;
}

}  // namespace pixconv
