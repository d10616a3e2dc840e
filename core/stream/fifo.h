#pragma once

#include <cstdint>

#include "core/base/export.h"

/// A ring that is written and read in place. Counts and positions are in elements.
///
/// A margin of chunk - 1 elements lies before the data area. A block that straddles the ring's end is assembled there,
/// so any request up to that size is served in one piece; a larger one is served when it happens to be contiguous.
/// The ring takes no lock and allocates nothing after its creation.
struct fifo {
  uint8_t* buffer;
  uint64_t byteSize;
  uint64_t elemSize;
  uint32_t margin;  ///< Where the data area begins.
  uint32_t readPos;
  uint32_t writePos;
  uint32_t end;
  uint32_t pending;       ///< Where the last successful write request placed its block.
  uint32_t pendingCount;  ///< The length of that block; 0 once it is confirmed.
};

/// Null when `capacity` is below `chunk` or memory runs out.
OV_API fifo* fifo_create(uint32_t capacity, uint32_t chunk, uint64_t elemSize);
/// Accepts null. Returns 0.
OV_API int fifo_destroy(fifo* ring);

OV_API uint32_t fifo_used(const fifo* ring);
/// What fifo_write_copy would take. Once the ring has wrapped, one element of its capacity stays unused.
OV_API uint32_t fifo_free_space(const fifo* ring);

/// The next `count` elements in one piece, or null.
OV_API uint8_t* fifo_read_request(fifo* ring, uint32_t count);
/// Consumes up to `count` elements and returns how many.
OV_API uint32_t fifo_read_confirm(fifo* ring, uint32_t count);
/// Copies and consumes exactly `count` elements, or none when fewer are readable. Returns how many.
OV_API uint32_t fifo_read_copy(fifo* ring, void* data, uint32_t count);

/// Room for `count` elements in one piece, or null; a failure leaves the block requested before valid.
OV_API uint8_t* fifo_write_request(fifo* ring, uint32_t count);
/// Commits up to `count` elements of the requested block, which is then used up. Returns how many.
OV_API uint32_t fifo_write_confirm(fifo* ring, uint32_t count);
/// Copies in as many of the elements as fit and returns how many. It gives up a block that was not confirmed.
OV_API uint32_t fifo_write_copy(fifo* ring, const void* data, uint32_t count);
