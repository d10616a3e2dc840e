/*
 * Tests the ring buffer's functions, mainly by applying random steps to a ring and to a string
 * that serves as a plain queue. Each step does the same to both and compares results and contents,
 * and the fill levels are compared after it. Counts are in elements, while the strings hold bytes,
 * hence the factor of the element size throughout. Further tests fix the case of a block across
 * the end and the sizes that creation refuses.
 */
#include "core/stream/fifo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "tests/support/streams.h"

namespace {

using Ring = std::unique_ptr<fifo, decltype(&fifo_destroy)>;

// The pointer owns the ring. A refused creation gives an empty pointer, for which the deleter is
// not called.
Ring makeRing(uint32_t capacity, uint32_t chunk, uint64_t elemSize = 1) {
  return {fifo_create(capacity, chunk, elemSize), fifo_destroy};
}

// Does everything to a ring and to a plain queue, and compares them.
class RandomRun {
 public:
  RandomRun(uint32_t capacity, uint32_t chunk, uint32_t elemSize)
      : _ring(makeRing(capacity, chunk, elemSize)), _capacity(capacity), _elemSize(elemSize) {}

  void step() {
    // One count in four or so ranges up to one more than the capacity, to meet refusals; the
    // others stay within the margin, where requests can succeed.
    const uint32_t count = _upTo(_upTo(3) == 0 ? _capacity + 1 : _ring->margin);
    const uint32_t readPos = _ring->readPos;
    constexpr void (RandomRun::*kSteps[])(uint32_t) = {&RandomRun::_requestRoom, &RandomRun::_confirmRoom,
                                                       &RandomRun::_copyIn, &RandomRun::_read, &RandomRun::_copyOut};
    (this->*kSteps[_upTo(4)])(count);
    // A read position that went back means the ring has wrapped.
    wraps += _ring->readPos < readPos;
    ASSERT_EQ(fifo_used(_ring.get()), _queued());
    // The free space may be reported one element short of what is unused, but no more.
    ASSERT_GE(_queued() + fifo_free_space(_ring.get()), _capacity - 1);
  }

  int wraps = 0;

 private:
  uint32_t _upTo(uint32_t last) { return _random() % (last + 1); }
  uint32_t _queued() const { return _queue.size() / _elemSize; }

  // The block stays pending while other steps run.
  void _requestRoom(uint32_t count) {
    const bool fits = count <= fifo_free_space(_ring.get());
    uint8_t* block = fifo_write_request(_ring.get(), count);
    if (!block) {
      // A refusal leaves an earlier pending block valid, so _pending is kept.
      ASSERT_TRUE(!fits || count > _ring->margin);
      return;
    }
    ASSERT_TRUE(fits);
    ASSERT_TRUE(block >= _ring->buffer && block + count * _elemSize <= _ring->buffer + _ring->byteSize);
    _pending = patternBytes(count * _elemSize, _random());
    std::memcpy(block, _pending.data(), _pending.size());
  }

  void _confirmRoom(uint32_t count) {
    // Confirming more than was requested takes just the pending block, and confirming less gives
    // up the rest of it.
    const std::string taken = _pending.substr(0, count * _elemSize);
    ASSERT_EQ(fifo_write_confirm(_ring.get(), count), taken.size() / _elemSize);
    _queue += taken;
    _pending.clear();
  }

  void _copyIn(uint32_t count) {
    const std::string bytes = patternBytes(count * _elemSize, _random());
    const uint32_t taken = std::min(count, fifo_free_space(_ring.get()));
    ASSERT_EQ(fifo_write_copy(_ring.get(), bytes.data(), count), taken);
    _queue += bytes.substr(0, taken * _elemSize);
    // A copy that stores something overwrites the pending block's place, so that block can no
    // longer be confirmed. A copy of nothing leaves it alone.
    if (taken > 0) _pending.clear();
  }

  void _read(uint32_t count) {
    // Taken before the request. A block larger than the margin can be read in place as long as it
    // does not cross the end.
    const bool contiguous = _ring->readPos + count <= _ring->end;
    const auto* block = reinterpret_cast<char*>(fifo_read_request(_ring.get(), count));
    if (block) {
      ASSERT_EQ(std::string(block, count * _elemSize), _queue.substr(0, count * _elemSize));
    } else {
      ASSERT_TRUE(count > _queued() || (count > _ring->margin && !contiguous));
    }
    // Any part of the block may be consumed, even after a refusal; the ring stops at what it
    // holds.
    const uint32_t consumed = _upTo(count);
    ASSERT_EQ(fifo_read_confirm(_ring.get(), consumed), std::min(consumed, _queued()));
    _queue.erase(0, consumed * _elemSize);
  }

  void _copyOut(uint32_t count) {
    std::string bytes(count * _elemSize, '\0');
    // Reading by copy is all or nothing, unlike writing by copy, which takes as much as fits.
    bytes.resize(fifo_read_copy(_ring.get(), bytes.data(), count) * _elemSize);
    ASSERT_EQ(bytes, count <= _queued() ? _queue.substr(0, count * _elemSize) : "");
    _queue.erase(0, bytes.size());
  }

  const Ring _ring;
  const uint32_t _capacity;
  const uint32_t _elemSize;
  std::mt19937 _random{7};
  std::string _queue;
  std::string _pending;
};

TEST(Fifo, RandomRunLosesNothing) {
  // Includes a chunk as large as the ring, a chunk of 0 and elements of several bytes.
  const struct {
    uint32_t capacity, chunk, elemSize;
  } cases[] = {{16, 5, 1}, {16, 16, 1}, {23, 9, 6}, {7, 0, 1}, {2, 2, 3}};
  for (auto [capacity, chunk, elemSize] : cases) {
    SCOPED_TRACE(testing::Message() << capacity << ' ' << chunk << ' ' << elemSize);
    RandomRun run(capacity, chunk, elemSize);
    for (int i = 0; i < 40000 && !HasFailure(); ++i) run.step();
    // Without enough wraps the run would say little about the end of the ring.
    EXPECT_GT(run.wraps, 200);
  }
}

TEST(Fifo, BlockAcrossTheEndIsServedInPlaceFromTheMargin) {
  const Ring ring = makeRing(16, 5);
  EXPECT_EQ(fifo_free_space(ring.get()), 16u);
  fifo_write_copy(ring.get(), "fourteen bytes", 14);
  fifo_read_confirm(ring.get(), 14);

  uint8_t* block = fifo_write_request(ring.get(), 4);
  // From position 14 of 16 a block of 4 would run past the end, so it is placed near the start of
  // the buffer, where it is contiguous. The reader must get this same address.
  ASSERT_EQ(block, ring->buffer + 2);
  std::memcpy(block, "abcd", 4);
  fifo_write_confirm(ring.get(), 4);
  ASSERT_EQ(fifo_read_request(ring.get(), 4), block);
  EXPECT_EQ(std::string(block, block + 4), "abcd");
}

TEST(Fifo, ImpossibleRingsAreRefused) {
  EXPECT_FALSE(makeRing(4, 5));
  EXPECT_FALSE(makeRing(UINT32_MAX, 2));
  // 16 elements of 2^60 bytes are 2^64 bytes, which wraps to 0 in 64 bits. UINT32_MAX with a chunk
  // of 2 likewise exceeds 32 bits.
  EXPECT_FALSE(makeRing(16, 1, uint64_t(1) << 60));
}

}  // namespace
