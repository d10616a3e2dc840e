// The vector forms of the kernels that unpack, pack, re-matrix and blend.

#include "pixconv/kernels/kernel_list.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixconv/kernels/vector/pixel_forms.cpp"
#include <hwy/foreach_target.h>

#include "pixconv/kernels/vector/arithmetic.h"

#if PIXCONV_HAS_VECTOR_FORMS
HWY_BEFORE_NAMESPACE();
namespace pixconv::HWY_NAMESPACE {
namespace {

template <class Kernel>
struct PixelForm : NoForm {};

/// Floating-point pixels stay with the plain form.
template <class Layout>
concept IntegerLayout = !std::is_same_v<Layout, PackedFloats>;

template <IntegerLayout From, class Arithmetic, IntegerLayout To>
struct PixelForm<PixelKernel<From, Arithmetic, To>> {
  HWY_FLATTEN static void run(const RowJob& job, int begin, int end) {
    if (end - begin < kWords) return runPlain<PixelKernel<From, Arithmetic, To>>(job, begin, end);
    const InputRows in = job.in;
    const OutputRows out = job.out;
    const Arithmetic formula{*job.constants};
    forEachVector(begin, end, kWords,
                  [&](ptrdiff_t x) HWY_ATTR { store(To(), out, x, convert(formula, load(From(), in, x))); });
  }
};

template <class From, class Arithmetic, class To>
struct PixelForm<PairKernel<From, Arithmetic, To>> {
  static void run(const RowJob& job, int begin, int end) {
    PixelForm<PixelKernel<From, Arithmetic, To>>::run(job, begin / 2, end / 2);
    if (end % 2 != 0) runPlain<PairKernel<From, Arithmetic, To>>(job, end - 1, end);
  }
};

template <bool SourceOnTop>
struct PixelForm<BlendKernel<SourceOnTop>> {
  HWY_FLATTEN static void run(const RowJob& job, int begin, int end) {
    const OutputRows out = job.out;
    const InputRows topRow = {SourceOnTop ? job.in[0] : out[0]};
    const InputRows bottomRow = {SourceOnTop ? out[0] : job.in[0]};
    const Words opaque = words(kOpaque);
    // No pixel may be blended twice, so the vectors cannot overlap.
    int x = begin;
    for (; x + kWords <= end; x += kWords) {
      const RgbLanes top = load(Bgra(), topRow, x);
      const RgbLanes bottom = load(Bgra(), bottomRow, x);
      const auto mix = [&](Words over, Words under)
                           HWY_ATTR { return highBytes(under * (opaque - top.a) + over * top.a + opaque); };
      store(Bgra(), out, x, {mix(top.b, bottom.b), mix(top.g, bottom.g), mix(top.r, bottom.r), mix(opaque, bottom.a)});
    }
    runPlain<BlendKernel<SourceOnTop>>(job, x, end);
  }
};

// v210. Each block of a vector holds a group, whose luma and whose interleaved chroma are six words each. A sample lies
// within two bytes, so a shuffle moves it and a multiplication shifts it.

constexpr int kV210Pixels = kBlocks * V210Group::kPixels;

struct V210Tables {
  uint8_t toWords[kBlockBytes];
  int16_t toTop[kBlockBytes / 2];  ///< Factors that take a sample from its two bytes to the top of its word.
  int16_t fromBottom[kBlockBytes / 2];
  uint8_t toGroup[kBlockBytes];
};

/// For every other sample of a group, from `first`.
constexpr V210Tables makeV210Tables(int first) {
  V210Tables tables{};
  for (uint8_t& index : tables.toGroup) index = kZeroByte;
  for (int word = 0; word < V210Group::kPixels; ++word) {
    const int sample = first + 2 * word;
    const int bit = sample / 3 * 32 + sample % 3 * 10;
    for (int byte = 0; byte < 2; ++byte) {
      tables.toWords[2 * word + byte] = uint8_t(bit / 8 + byte);
      tables.toGroup[bit / 8 + byte] = uint8_t(2 * word + byte);
    }
    tables.toTop[word] = int16_t(1 << (kSpareBitsOf10 - bit % 8));
    tables.fromBottom[word] = int16_t(1 << bit % 8);
  }
  return tables;
}

alignas(kBlockBytes) constexpr V210Tables kV210Chroma = makeV210Tables(0);
alignas(kBlockBytes) constexpr V210Tables kV210Luma = makeV210Tables(1);

// The 32-bit lanes that close up the six words of each block, and those that spread them out again.
constexpr int32_t kCloseUp[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0};
constexpr int32_t kSpreadOut[] = {0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0};

HWY_INLINE Words moveLanes(Words v, const int32_t* lanes) { return kBlocks == 1 ? v : moveInts(v, lanes); }

HWY_INLINE Words unpackV210(Bytes groups, const V210Tables& tables) {
  const Words fields = asWords(hn::TableLookupBytes(groups, hn::LoadDup128(kU8, tables.toWords)));
  return moveLanes((fields * hn::LoadDup128(kI16, tables.toTop)) & words(fromTenBits(UINT32_MAX)), kCloseUp);
}

HWY_INLINE Bytes packV210(Words samples, const V210Tables& tables) {
  const Words fields = moveLanes(toTenBits(samples), kSpreadOut) * hn::LoadDup128(kI16, tables.fromBottom);
  return hn::TableLookupBytesOr0(hn::BitCast(kU8, fields), hn::LoadDup128(kU8, tables.toGroup));
}

HWY_INLINE void convertGroups(V210Unpacker, const InputRows& in, const OutputRows& out, int x, size_t byte) {
  const Bytes groups = hn::LoadU(kU8, in[0] + byte);
  const Words chroma = unpackV210(groups, kV210Chroma);
  storeSamples<uint16_t>(out[0], x, unpackV210(groups, kV210Luma));
  storeSamples<uint16_t>(out[1], x / 2, hn::LowerHalf(hn::ConcatEven(kI16, chroma, chroma)));
  storeSamples<uint16_t>(out[2], x / 2, hn::LowerHalf(hn::ConcatOdd(kI16, chroma, chroma)));
}

HWY_INLINE void convertGroups(V210Packer, const InputRows& in, const OutputRows& out, int x, size_t byte) {
  const Ints cb = loadSamples<uint16_t>(kI32, in[1], x / 2);
  const Ints cr = loadSamples<uint16_t>(kI32, in[2], x / 2);
  const Bytes chroma = packV210(asWords(cb | hn::ShiftLeft<16>(cr)), kV210Chroma);
  hn::StoreU(chroma | packV210(loadSamples<uint16_t>(kI16, in[0], x), kV210Luma), kU8, out[0] + byte);
}

template <class Direction>
struct PixelForm<V210Kernel<Direction>> {
  HWY_FLATTEN static void run(const RowJob& job, int begin, int end) {
    const InputRows in = job.in;
    const OutputRows out = job.out;
    // Whole vectors of the planar rows are touched, though only three quarters of each count.
    int x = begin;
    for (size_t byte = V210Group::bytesOf(begin); x + kWords <= end; x += kV210Pixels, byte += kBytes) {
      convertGroups(Direction(), in, out, x, byte);
    }
    runPlain<V210Kernel<Direction>>(job, x, end);
  }
};

}  // namespace

const KernelTable& pixelForms() { return KernelList<PixelForm>::kTable; }

}  // namespace pixconv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif
