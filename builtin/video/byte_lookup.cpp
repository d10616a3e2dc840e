#include "builtin/video/byte_lookup.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "builtin/video/byte_lookup.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace lookup::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Does the whole vectors of the row, and returns their bytes.
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL

// A shuffle picks from 16 entries by the low bits of an index, and gives 0 for a negative one. Within each half of the
// table a part is replaced by its difference from the one before, so an entry is the exclusive-or of the parts up to
// its own; for the later ones its index has become negative.
size_t lookUpVectors(const uint8_t* table, uint8_t* row, size_t size, int first, int step) {
  constexpr int kPart = 16;
  constexpr int kHalf = 128;
  const hn::Full128<uint8_t> one;
  alignas(kPart) uint8_t differences[2 * kHalf];
  for (int part = 0; part < 2 * kHalf; part += kPart) {
    const auto before = part % kHalf == 0 ? hn::Zero(one) : hn::LoadU(one, table + part - kPart);
    hn::Store(hn::Xor(hn::LoadU(one, table + part), before), one, differences + part);
  }

  const hn::ScalableTag<uint8_t> d;
  const hn::Repartition<uint16_t, decltype(d)> pairs;
  const auto chosen = hn::BitCast(d, hn::Set(pairs, uint16_t(step == 1 ? 0xFFFF : 0xFF << 8 * first)));
  size_t at = 0;
  for (; at + hn::Lanes(d) <= size; at += hn::Lanes(d)) {
    const auto bytes = hn::LoadU(d, row + at);
    auto index = hn::And(bytes, hn::Set(d, kHalf - 1));
    auto lower = hn::Zero(d);
    auto upper = hn::Zero(d);
#pragma GCC unroll 8
    for (int part = 0; part < kHalf; part += kPart) {
      lower = hn::Xor(lower, hn::TableLookupBytesOr0(hn::LoadDup128(d, differences + part), index));
      upper = hn::Xor(upper, hn::TableLookupBytesOr0(hn::LoadDup128(d, differences + kHalf + part), index));
      index = hn::Sub(index, hn::Set(d, kPart));
    }
    const auto found = hn::IfThenElse(hn::TestBit(bytes, hn::Set(d, kHalf)), upper, lower);
    hn::StoreU(hn::OrAnd(hn::AndNot(chosen, bytes), chosen, found), d, row + at);
  }
  return at;
}

#else

// Narrower vectors are no faster than single bytes.
size_t lookUpVectors(const uint8_t*, uint8_t*, size_t, int, int) { return 0; }

#endif

}  // namespace lookup::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lookup {

HWY_EXPORT(lookUpVectors);

}  // namespace lookup

void lookUpBytes(const ByteTable& table, uint8_t* row, size_t size, int first, int step) {
  using namespace lookup;
  const size_t done = HWY_DYNAMIC_DISPATCH(lookUpVectors)(table.data(), row, size, first, step);
  for (size_t at = done + first; at < size; at += step) row[at] = table[row[at]];
}
#endif
