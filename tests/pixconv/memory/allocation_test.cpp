// A program of its own, because it replaces the allocation functions.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "pixconv/sr_scaler.h"

namespace {

constexpr int kUnlimited = -1;
// Atomic, because the conversion's worker threads may allocate at the same time as its caller.
std::atomic<int> allocationsLeft = kUnlimited;

// Zero refuses the request, a positive count is used up by one, and a negative one is left alone
// and sets no limit.
void* allocate(size_t size, size_t alignment = alignof(std::max_align_t)) noexcept {
  if (allocationsLeft == 0) return nullptr;
  if (allocationsLeft > 0) --allocationsLeft;
  // aligned_alloc() wants a multiple of the alignment. The added unit also gives a request for
  // zero bytes real memory: at an alignment of 16, 0 becomes 16 and 40 becomes 48.
  return std::aligned_alloc(alignment, (size / alignment + 1) * alignment);
}

void* orThrow(void* memory) { return memory ? memory : throw std::bad_alloc(); }

}  // namespace

void* operator new(size_t size) { return orThrow(allocate(size)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(size_t size, std::align_val_t alignment) { return orThrow(allocate(size, size_t(alignment))); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, size_t, std::align_val_t) noexcept { std::free(memory); }

namespace {

/// Scales grey UYVY to I420 in four bands, with a limit on the allocations that succeed meanwhile.
struct LimitedConversion {
  // As chroma 128 is neutral, so the change of matrix leaves the luma alone and every output byte
  // is 128 too.
  static constexpr uint8_t kGrey = 128;
  const std::vector<uint8_t> source = std::vector<uint8_t>(2 * 48 * 48, kGrey);
  std::vector<uint8_t> destination = std::vector<uint8_t>(32 * 32 * 3 / 2);

  int run(int allocations) {
    allocationsLeft = allocations;
    const int result = SRScaler(srsWorkers(4), OV_FCC_UYVY, source.data(), 0, 48, 48, OV_FCC_I420, destination.data(), 0,
                                32, 32, 0, OV_SRS_QUALITY_BEST | OV_SRS_SOURCE_BT709, nullptr, 0);
    // Lifted before returning, since holdsOnly() and the test framework allocate as well.
    allocationsLeft = kUnlimited;
    return result;
  }

  bool holdsOnly(uint8_t value) const { return destination == std::vector<uint8_t>(destination.size(), value); }
};

TEST(SrsMemory, AFailedAllocationWritesNothingAndMissingWorkersDoNotMatter) {
  LimitedConversion conversion;
  int allocations = 0;
  // The limit rises by one until a conversion succeeds; each failure before that must leave the
  // zeros in place.
  for (; conversion.run(allocations) == 0; ++allocations) ASSERT_TRUE(conversion.holdsOnly(0)) << allocations;
  // Relies on no such conversion having run earlier in the process, as the next test shows that a
  // repeated one succeeds with no allocation.
  EXPECT_GT(allocations, 0);
  EXPECT_TRUE(conversion.holdsOnly(LimitedConversion::kGrey));
}

TEST(SrsMemory, ARepeatedConversionAllocatesNothing) {
  // The second run has buffers of its own, so whatever is reused cannot depend on the first one's
  // addresses.
  ASSERT_EQ(LimitedConversion().run(kUnlimited), 1);
  EXPECT_EQ(LimitedConversion().run(0), 1);
}

}  // namespace
