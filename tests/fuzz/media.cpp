// The readers of binary media files.

#include <zlib.h>

#include <vector>

#include "core/base/status.h"
#include "core/base/stream_type.h"
#include "core/base/util.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/decode_pipe.h"
#include "core/media/frame.h"
#include "core/media/image.h"
#include "core/packages/p2_util.h"
#include "tests/fuzz/entries.h"

namespace {

/// Enough reads to reach the end of any input that the fuzzer makes.
constexpr int kMaxReads = 64;
// With kMaxReads, the reading loop asks for at most 64 * 4096 = 262144 samples.
constexpr int kSamplesPerRead = 4096;

constexpr size_t kPngSignatureBytes = 8;
constexpr size_t kChunkHeadBytes = 8;  ///< The length and the type.
constexpr size_t kCrcBytes = 4;

uint32_t bigEndian32(const uint8_t* bytes) {
  // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
  // fit a signed int. The bytes 0, 0, 1, 2 give 258.
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

/// The input with the checksum of every whole chunk set right, so that mutations reach beyond the checksums.
std::vector<uint8_t> withPngChecksums(FuzzInput input) {
  std::vector<uint8_t> bytes(input.begin(), input.end());
  size_t at = kPngSignatureBytes;
  while (at + kChunkHeadBytes <= bytes.size()) {
    // 64 bits keep the sums below from wrapping when a mutated length is near 4 GiB.
    const uint64_t length = bigEndian32(&bytes[at]);
    // A chunk that runs past the input ends the walk, and its bytes stay as they are.
    if (at + kChunkHeadBytes + length + kCrcBytes > bytes.size()) break;
    // The checksum covers the type and the data but not the length. For a first chunk of 13 data
    // bytes, at byte 8, it covers the 17 bytes from 12 and is stored at 29; the next chunk starts
    // at 33.
    const uint8_t* typeAndData = &bytes[at + kChunkHeadBytes - 4];
    const uint32_t crc = uint32_t(crc32(0, typeAndData, uInt(length + 4)));
    uint8_t* stored = &bytes[at + kChunkHeadBytes + length];
    for (size_t i = 0; i < kCrcBytes; ++i) stored[i] = uint8_t(crc >> (24 - 8 * i));
    at += kChunkHeadBytes + length + kCrcBytes;
  }
  return bytes;
}

}  // namespace

void fuzzWav(FuzzInput input) {
  const CodecPtr<OvDecodePipe> decoder = createCodec<OvDecodePipe>("wavdec");
  decoder->setParam("filename", writeFuzzFile("sound.wav", input));
  if (decoder->open() != OV_OK || decoder->nrStreams(OV_STREAM_AUDIO) == 0) return;
  decoder->select(OV_STREAM_AUDIO, 0);
  // A result of 0 or less ends the loop early.
  for (int read = 0; read < kMaxReads && decoder->readSamples(kSamplesPerRead, 0) > 0; ++read) {
  }
  const long long samples = decoder->getParam("audio0").asDict().getInt64("samples");
  // For 1000 samples the targets are 500, 999 and 1001: the middle, the last sample and one past
  // the end. A file of none gives 0, -1 and 1.
  for (const long long target : {samples / 2, samples - 1, samples + 1}) {
    if (decoder->seekToSample(target, 0) == OV_OK) decoder->readSamples(kSamplesPerRead, 0);
  }
}

void fuzzPng(FuzzInput input) {
  const std::string path = writeFuzzFile("image.png", withPngChecksums(input));
  unsigned width = 0;
  unsigned height = 0;
  OvImage::getPNGPixels(path, width, height);
  OvFrame frame;
  OvFrame mask;
  OvImage::loadFrame(frame, path, &mask);
}

void fuzzMp4(FuzzInput input) { OvUtil::getMp4Rotation(writeFuzzFile("movie.mp4", input)); }

void fuzzMxf(FuzzInput input) {
  const std::string path = writeFuzzFile("clip.mxf", input);
  clipwr_essence_info info;
  mxf_p2_audio_info audio;
  OvP2Util::mxfP2CheckContent(&info, &audio, path);
  // The second call covers the path of a caller that wants no audio information.
  OvP2Util::mxfP2CheckContent(&info, nullptr, path);
}
