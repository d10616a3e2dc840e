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

// A shuffle picks from 16 entries, and gives 0 for an index with its top bit set. Each byte is offered to all
// sixteenths of the table, with a saturated bias that sets that bit in all but its own.
size_t lookUpVectors(const uint8_t* table, uint8_t* row, size_t size, int first, int step) {
  const hn::ScalableTag<uint8_t> d;
  const hn::Repartition<uint16_t, decltype(d)> pairs;
  const auto chosen = hn::BitCast(d, hn::Set(pairs, uint16_t(step == 1 ? 0xFFFF : 0xFF << 8 * first)));
  size_t at = 0;
  for (; at + hn::Lanes(d) <= size; at += hn::Lanes(d)) {
    const auto bytes = hn::LoadU(d, row + at);
    auto index = bytes;
    auto found = hn::Zero(d);
#pragma GCC unroll 16
    for (int part = 0; part < 256; part += 16) {
      const auto biased = hn::SaturatedAdd(index, hn::Set(d, 0x70));
      found = hn::Or(found, hn::TableLookupBytesOr0(hn::LoadDup128(d, table + part), biased));
      index = hn::Sub(index, hn::Set(d, 16));
    }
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
