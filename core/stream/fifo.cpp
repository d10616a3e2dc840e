#include "core/stream/fifo.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

uint8_t* at(const fifo* ring, uint32_t position) { return ring->buffer + position * ring->elemSize; }

void copyElements(const fifo* ring, void* to, const void* from, uint32_t count) {
  if (count > 0) std::memcpy(to, from, count * ring->elemSize);
}

bool isWrapped(const fifo* ring) { return ring->writePos < ring->readPos; }

uint8_t* placeBlock(fifo* ring, uint32_t position, uint32_t count) {
  ring->pending = position;
  ring->pendingCount = count;
  return at(ring, position);
}

// Moves a position on; one that lands exactly on the ring's end stays there.
void advance(const fifo* ring, uint32_t& position, uint32_t count) {
  const uint32_t tail = ring->end - position;
  position = count > tail ? ring->margin + (count - tail) : position + count;
}

}  // namespace

fifo* fifo_create(uint32_t capacity, uint32_t chunk, uint64_t elemSize) {
  const uint32_t margin = chunk > 0 ? chunk - 1 : 0;
  const uint64_t end = uint64_t(capacity) + margin;
  if (capacity < chunk || end > UINT32_MAX || elemSize == 0 || end > PTRDIFF_MAX / elemSize) return nullptr;

  auto* buffer = new (std::nothrow) uint8_t[end * elemSize];
  if (!buffer) return nullptr;
  auto* ring = new (std::nothrow) fifo{.buffer = buffer,
                                       .byteSize = end * elemSize,
                                       .elemSize = elemSize,
                                       .margin = margin,
                                       .readPos = margin,
                                       .writePos = margin,
                                       .end = uint32_t(end),
                                       .pending = 0,
                                       .pendingCount = 0};
  if (!ring) delete[] buffer;
  return ring;
}

int fifo_destroy(fifo* ring) {
  if (ring) delete[] ring->buffer;
  delete ring;
  return 0;
}

uint32_t fifo_used(const fifo* ring) {
  if (!isWrapped(ring)) return ring->writePos - ring->readPos;
  return (ring->end - ring->readPos) + (ring->writePos - ring->margin);
}

uint32_t fifo_free_space(const fifo* ring) {
  if (isWrapped(ring)) return ring->readPos - ring->writePos - 1;
  const uint32_t beforeReader = ring->readPos > ring->margin ? ring->readPos - ring->margin - 1 : 0;
  return (ring->end - ring->writePos) + beforeReader;
}

uint8_t* fifo_read_request(fifo* ring, uint32_t count) {
  const uint32_t tail = ring->end - ring->readPos;
  if (isWrapped(ring) && tail < count) {
    // In the margin the tail joins the elements that follow it.
    if (tail > ring->margin) return nullptr;
    copyElements(ring, at(ring, ring->margin - tail), at(ring, ring->readPos), tail);
    ring->readPos = ring->margin - tail;
  }
  return fifo_used(ring) >= count ? at(ring, ring->readPos) : nullptr;
}

uint32_t fifo_read_confirm(fifo* ring, uint32_t count) {
  count = std::min(count, fifo_used(ring));
  advance(ring, ring->readPos, count);
  return count;
}

uint32_t fifo_read_copy(fifo* ring, void* data, uint32_t count) {
  if (fifo_used(ring) < count) return 0;
  const uint32_t first = std::min(count, ring->end - ring->readPos);
  copyElements(ring, data, at(ring, ring->readPos), first);
  copyElements(ring, static_cast<uint8_t*>(data) + first * ring->elemSize, at(ring, ring->margin), count - first);
  return fifo_read_confirm(ring, count);
}

uint8_t* fifo_write_request(fifo* ring, uint32_t count) {
  if (fifo_free_space(ring) < count) return nullptr;
  const uint32_t tail = ring->end - ring->writePos;
  if (tail >= count) return placeBlock(ring, ring->writePos, count);
  // The block begins in the margin; the confirm carries that part to the ring's end.
  return ring->margin > tail ? placeBlock(ring, ring->margin - tail, count) : nullptr;
}

uint32_t fifo_write_confirm(fifo* ring, uint32_t count) {
  count = std::min(count, ring->pendingCount);
  ring->pendingCount = 0;
  if (count == 0) return 0;
  if (ring->pending == ring->writePos) {
    ring->writePos += count;
    return count;
  }
  const uint32_t tail = ring->margin - ring->pending;
  copyElements(ring, at(ring, ring->writePos), at(ring, ring->pending), std::min(count, tail));
  ring->writePos = count >= tail ? ring->pending + count : ring->writePos + count;
  return count;
}

uint32_t fifo_write_copy(fifo* ring, const void* data, uint32_t count) {
  count = std::min(count, fifo_free_space(ring));
  if (count == 0) return 0;
  const uint32_t first = std::min(count, ring->end - ring->writePos);
  copyElements(ring, at(ring, ring->writePos), data, first);
  copyElements(ring, at(ring, ring->margin), static_cast<const uint8_t*>(data) + first * ring->elemSize, count - first);
  advance(ring, ring->writePos, count);
  ring->pendingCount = 0;
  return count;
}
