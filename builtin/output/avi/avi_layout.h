#pragma once

// The headers and indexes of an AVI file in the OpenDML layout, as bytes.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/detail/riff.h"
#include "core/value/ratio.h"

/// The room in a super index, which lists the standard indexes of a stream.
inline constexpr size_t kSuperIndexEntries = 2014;
/// The chunks that a standard index lists, one fewer than it has room for.
inline constexpr size_t kStandardIndexEntries = 4027;

struct AviVideoFormat {
  uint32_t fourcc = 0;
  int bitsPerPixel = 0;
  OvRatio rate;
  int width = 0;
  int height = 0;
  int frameBytes = 0;
};

struct AviFormat {
  std::optional<AviVideoFormat> video;
  std::optional<WaveFormat> audio;
};

/// What has been written of one stream. Its units are frames, or sample frames.
struct AviTrack {
  struct Chunk {
    uint32_t offset;  ///< Of its data, from the "movi" list.
    uint32_t size;
  };
  struct Index {
    int64_t position;
    uint32_t size;
    int64_t units;
  };

  uint32_t chunkId = 0;
  uint32_t indexId = 0;
  int64_t units = 0;
  uint32_t largestChunk = 0;
  std::vector<Index> indexes;
  std::vector<Chunk> pending;  ///< Not yet in a standard index.
  int64_t pendingUnits = 0;
};

/// What the header says about the rest of the file.
struct AviContents {
  AviTrack video;
  AviTrack audio;
  // Of the first RIFF list, once that is complete.
  int64_t riffSize = 0;
  int64_t moviSize = 0;
  int64_t frames = 0;
  bool finished = false;
};

/// The frame time in the main header, rounded to whole microseconds; 0 for a rate without a frame time.
int64_t aviMicrosecondsPerFrame(const OvRatio& rate);

/// The file up to and including the type of its first "movi" list. Its length depends on the format alone.
RiffBuilder aviHeader(const AviFormat& format, const AviContents& contents);
/// The start of a further RIFF list, up to and including the type of its "movi" list.
RiffBuilder aviExtentHeader(int64_t riffSize, int64_t moviSize);
/// The standard index of the track's pending chunks.
RiffBuilder aviStandardIndex(const AviTrack& track, int64_t moviPosition);
/// The "JUNK" chunk that takes an even size to a multiple of 4; empty when it is one already.
std::span<const uint8_t> aviAlignment(int64_t riffSize);
