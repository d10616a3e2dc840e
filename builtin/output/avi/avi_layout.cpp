/*
 * Turns a description of the streams and of what has been written so far into the bytes of AVI
 * headers and indexes. Nothing here touches a file or keeps state; the results go back to the
 * caller, who places them. The main header is built early with zero lengths and again later with
 * real ones, over the same bytes, so its length must not depend on how much was written. For that
 * reason the indexes are padded with zeros to a fixed number of entries. A super index in the
 * header points to standard indexes, and these point to the chunks.
 */
#include "builtin/output/avi/avi_layout.h"

#include <algorithm>

#include "core/base/detail/arithmetic.h"

namespace {

constexpr uint32_t kHasIndex = 0x10;
constexpr uint32_t kTrustChunkType = 0x800;
constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;
// A 64-bit position, a 32-bit size and a 32-bit duration.
constexpr size_t kSuperEntryBytes = 16;
// A 32-bit offset and a 32-bit size.
constexpr size_t kStandardEntryBytes = 8;
constexpr uint32_t kBitmapHeaderBytes = 40;
constexpr uint32_t kPlainRgb = 0;
constexpr size_t kExtendedHeaderReserve = 244;
// Caps the shift that makes the channel mask: 6 channels give 0x3F, and 18 or more give 0x3FFFF.
constexpr int kSpeakerPositions = 18;

// Formats that are stored as bitmaps: the YUV ones under their own code, the others as plain RGB.
constexpr uint32_t kYuvBitmaps[] = {OV_FCC_I420, OV_FCC_YV12, OV_FCC_YUY2, OV_FCC_YUYV, OV_FCC_UYVY};
// A fourcc of 0 counts as plain RGB too.
constexpr uint32_t kPlainBitmaps[] = {0,           ovFourCC("RGBA"), ovFourCC("RGB3"), ovFourCC("RGB4"),
                                      OV_FCC_BGR3, OV_FCC_BGRA,      OV_FCC_BGR4,      ovFourCC("V210")};

bool isListed(std::span<const uint32_t> list, uint32_t fourcc) { return std::ranges::count(list, fourcc) > 0; }

// An estimate from the format until the largest frame is known.
int64_t maxBytesPerSecond(const AviFormat& format, const AviContents& contents) {
  double bytes = format.audio ? double(format.audio->bytesPerSecond()) : 0;
  if (const auto& video = format.video) {
    const double rate = video->rate.ratio();
    // Rounds up to whole bytes, so 12 bits count as 2 bytes.
    const int pixelBytes = (video->bitsPerPixel + 7) / 8;
    bytes += contents.finished ? pixelBytes * std::trunc(rate + 0.999) * contents.video.largestChunk
                               : video->width * rate * video->height * pixelBytes;
  }
  return truncateTo<int64_t>(bytes);
}

void addMainHeader(RiffBuilder& out, const AviFormat& format, const AviContents& contents) {
  // Without video this stands in with a width and height of 0, so the header keeps its length.
  const AviVideoFormat video = format.video.value_or(AviVideoFormat());
  out.chunk(ovFourCC("avih"), [&] {
    out.u32(format.video ? aviMicrosecondsPerFrame(format.video->rate) : 0).u32(maxBytesPerSecond(format, contents));
    out.u32(0).u32(kHasIndex | kTrustChunkType);  // Padding granularity and flags.
    // Counts the frames of the first RIFF list alone; the count for the whole file goes into
    // "dmlh".
    out.u32(contents.frames).u32(0);              // Total and initial frames.
    out.u32(format.video.has_value() + format.audio.has_value());
    out.u32(contents.finished ? int64_t{contents.video.largestChunk} + kChunkHeaderBytes : 0);
    out.u32(video.width).u32(video.height).zeros(16);
  });
}

// The fields that differ between the streams. A sample size of 0 suits video, whose chunks vary in
// size, while audio gives the bytes of one sample frame.
struct StreamHeader {
  uint32_t type;
  uint32_t handler = 0;
  OvRatio rate;
  int64_t length;
  int64_t bufferSize;
  int64_t sampleSize = 0;
  int width = 0;
  int height = 0;
};

void addStreamHeader(RiffBuilder& out, const StreamHeader& header) {
  out.chunk(ovFourCC("strh"), [&] {
    out.u32(header.type).u32(header.handler);
    out.u32(0).u16(0).u16(0).u32(0);  // Flags, priority, language and initial frames.
    // The denominator comes first, as the scale: 30000/1001 frames per second is stored as 1001,
    // then 30000.
    out.u32(header.rate.den).u32(header.rate.num);
    out.u32(0).u32(header.length);                             // From the start.
    out.u32(header.bufferSize).u32(0).u32(header.sampleSize);  // No quality.
    out.u16(0).u16(0).u16(header.width).u16(header.height);
  });
}

// The entry size is stored in 32-bit words: 16 bytes become 4 and 8 bytes become 2.
void addIndexHeader(RiffBuilder& out, size_t entryBytes, uint8_t type, size_t entries, uint32_t chunkId) {
  out.u16(entryBytes / sizeof(uint32_t)).u8(0).u8(type).u32(int64_t(entries)).u32(chunkId);
}

void addSuperIndex(RiffBuilder& out, const AviTrack& track) {
  out.chunk(ovFourCC("indx"), [&] {
    addIndexHeader(out, kSuperEntryBytes, kIndexOfIndexes, track.indexes.size(), track.chunkId);
    out.zeros(12);
    for (const AviTrack::Index& index : track.indexes) out.u64(index.position).u32(index.size).u32(index.units);
    // There must be no more than kSuperIndexEntries indexes, or this unsigned subtraction wraps
    // round. The writer checks this before it accepts a chunk. With 3 indexes, 2011 empty entries
    // follow.
    out.zeros((kSuperIndexEntries - track.indexes.size()) * kSuperEntryBytes);
  });
}

void addVideoStream(RiffBuilder& out, const AviVideoFormat& video, const AviTrack& track) {
  const bool isPlain = isListed(kPlainBitmaps, video.fourcc);
  addStreamHeader(out, {.type = ovFourCC("vids"),
                        .handler = isPlain || isListed(kYuvBitmaps, video.fourcc) ? ovFourCC("DIB ") : video.fourcc,
                        .rate = video.rate,
                        .length = track.units,
                        .bufferSize = track.largestChunk,
                        .width = video.width,
                        .height = video.height});
  out.chunk(ovFourCC("strf"), [&] {
    out.u32(kBitmapHeaderBytes).u32(video.width).u32(video.height);
    out.u16(1).u16(video.bitsPerPixel);  // One plane.
    out.u32(isPlain ? kPlainRgb : video.fourcc).u32(video.frameBytes);
    out.zeros(16);  // No resolution and no palette.
  });
  addSuperIndex(out, track);
}

void addAudioStream(RiffBuilder& out, const WaveFormat& audio, const AviTrack& track) {
  addStreamHeader(out, {.type = ovFourCC("auds"),
                        .rate = OvRatio(audio.sampleRate),
                        .length = track.units,
                        .bufferSize = audio.bytesPerSecond(),
                        .sampleSize = audio.blockAlign()});
  out.chunk(ovFourCC("strf"), [&] {
    // 20-bit samples are declared as 24, since they occupy three whole bytes.
    const int storedBits = audio.bitsPerSample == 20 ? 24 : audio.bitsPerSample;
    // One or two channels fit the plain PCM format, whose extension size is 0. More channels need
    // the extensible format, which also says which speakers they belong to.
    if (audio.channels <= 2) {
      out.waveFormat(kWaveFormatPcm, audio, storedBits).u16(0);
    } else {
      out.waveFormat(kWaveFormatExtensible, audio, storedBits);
      out.waveExtension(audio, (1u << std::min(audio.channels, kSpeakerPositions)) - 1);
    }
  });
  // A format chunk may end off a multiple of 4; the filler lets the super index start on one.
  for (const uint8_t byte : aviAlignment(int64_t(out.size()))) out.u8(byte);
  addSuperIndex(out, track);
}

}  // namespace

int64_t aviMicrosecondsPerFrame(const OvRatio& rate) {
  // Testing the rate first avoids a division by 0. For 30000/1001 the sum is about 33367.17, which
  // gives 33367.
  return rate.ratio() > 0 ? truncateTo<int64_t>(1000 / rate.ratio() * 1000 + 0.5) : 0;
}

RiffBuilder aviHeader(const AviFormat& format, const AviContents& contents) {
  RiffBuilder out;
  out.id("RIFF").u32(contents.riffSize).id("AVI ");
  out.list("hdrl", [&] {
    addMainHeader(out, format, contents);
    if (format.video) out.list("strl", [&] { addVideoStream(out, *format.video, contents.video); });
    if (format.audio) out.list("strl", [&] { addAudioStream(out, *format.audio, contents.audio); });
    out.list("odml", [&] {
      out.chunk(ovFourCC("dmlh"), [&] { out.u32(contents.video.units).zeros(kExtendedHeaderReserve); });
    });
  });
  // Written by hand because the list stays open: its chunks are appended to the file after this
  // header.
  out.id("LIST").u32(contents.moviSize).id("movi");
  return out;
}

RiffBuilder aviExtentHeader(int64_t riffSize, int64_t moviSize) {
  RiffBuilder out;
  out.id("RIFF").u32(riffSize).id("AVIX").id("LIST").u32(moviSize).id("movi");
  return out;
}

RiffBuilder aviStandardIndex(const AviTrack& track, int64_t moviPosition) {
  RiffBuilder out;
  out.chunk(track.indexId, [&] {
    addIndexHeader(out, kStandardEntryBytes, kIndexOfChunks, track.pending.size(), track.chunkId);
    out.u64(moviPosition).u32(0);
    // OpenDML takes the top bit of the size as the mark of a chunk that is not a key frame, so
    // sizes below 2 GiB list each chunk as a key frame.
    for (const AviTrack::Chunk& chunk : track.pending) out.u32(chunk.offset).u32(chunk.size);
    // At least one empty entry remains even when the index is full. The chunk thus has the same
    // length for 10 pending chunks as for 4027.
    out.zeros((kStandardIndexEntries + 1 - track.pending.size()) * kStandardEntryBytes);
  });
  return out;
}

std::span<const uint8_t> aviAlignment(int64_t riffSize) {
  static constexpr uint8_t kJunk[] = {'J', 'U', 'N', 'K', 2, 0, 0, 0, 0, 0};
  // Ten bytes turn a remainder of 2 into 0, as from 18 to 28. The span refers to static data and
  // stays valid after the return.
  return {kJunk, riffSize % 4 == 0 ? 0 : sizeof kJunk};
}
