#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/codec/codec.h"
#include "core/stream/buf_stream.h"

/// Copies bytes into a stream under its lock, in pieces of at most its chunk size, until it takes less than a piece.
/// Returns what is left. A file stream passes such pieces on without a copy of its own.
inline std::span<const uint8_t> copyToStream(OvBufStream& stream, std::span<const uint8_t> bytes,
                                             uint32_t* refusedPiece = nullptr) {
  const OVThreads::OvLock lock(stream.criticalSection());
  bufstream* writer = stream.input();
  OV_ASSERT(writer);
  const uint32_t largest = std::max(writer->chunk_size(writer), 1u);
  while (!bytes.empty()) {
    const auto piece = uint32_t(std::min<size_t>(bytes.size(), largest));
    const uint32_t taken = std::min(writer->copybytes(writer, const_cast<uint8_t*>(bytes.data()), piece), piece);
    bytes = bytes.subspan(taken);
    if (taken == piece) continue;
    if (refusedPiece) *refusedPiece = piece;
    break;
  }
  return bytes;
}

/// Lets the muxer that owns the stream consume what has been written.
inline int processOwner(const OvBufStream& stream) { return stream.owner() ? stream.owner()->process() : OV_OK; }
