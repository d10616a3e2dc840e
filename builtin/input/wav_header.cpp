#include "builtin/input/wav_header.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/format.h"

namespace {

constexpr int kMaxChannels = 8;
constexpr int kSampleBits[] = {8, 16, 20, 24};

struct SampleCoding {
  uint16_t tag;
  const char* name;
};
constexpr SampleCoding kOtherCodings[] = {{2, "ADPCM samples"}, {6, "A-law samples"}, {7, "\u00b5-law samples"}};
constexpr uint16_t kWaveFormatFloat = 3;

struct FileHeader {
  uint32_t id;
  uint32_t size;
  uint32_t form;
};
static_assert(sizeof(FileHeader) == 12);

// The sizes of a file past 4 GiB, which its RIFF and data sizes leave at 0xFFFFFFFF.
struct WideSizes {
  uint64_t riff;
  uint64_t data;
  uint64_t sampleFrames;
};
static_assert(sizeof(WideSizes) == 24);

struct FormatFields {
  uint16_t tag;
  uint16_t channels;
  int32_t sampleRate;
  uint32_t bytesPerSecond;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
};
static_assert(sizeof(FormatFields) == 16);

struct ExtensionFields {
  uint16_t validBits;
  uint16_t channelMask[2];
  uint16_t subFormat[8];
};
static_assert(sizeof(ExtensionFields) == kWaveExtensionBytes);

struct Chunk {
  int64_t start;  // Of its data.
  uint32_t size;

  int64_t end(bool padded) const { return start + size + (padded ? size % 2 : 0); }
};

std::optional<Chunk> walkTo(InputFile& file, int64_t position, uint32_t id, bool padded) {
  uint32_t header[2];
  while (file.readAt(position, header, sizeof header)) {
    const Chunk chunk{file.position(), header[1]};
    if (header[0] == id) return chunk;
    position = chunk.end(padded);
  }
  return std::nullopt;
}

// Some programs leave out the pad byte after a chunk of odd size.
std::optional<Chunk> findFormat(InputFile& file) {
  const std::optional<Chunk> chunk = walkTo(file, sizeof(FileHeader), ovFourCC("fmt "), true);
  return chunk ? chunk : walkTo(file, sizeof(FileHeader), ovFourCC("fmt "), false);
}

// The data chunk that a walk from the end of the format chunk reaches. For files whose chunk sizes lead nowhere from
// there, such as one whose format chunk holds fewer bytes than it says: one that a walk from its unpadded end or from
// where the format's bytes end reaches, and that fits the file or, written as a stream, runs to its end. Bytes "data"
// that are no chunk's id, as in text, are never taken.
std::optional<Chunk> findData(InputFile& file, const Chunk& format, int64_t fieldsEnd) {
  struct Walk {
    int64_t start;
    bool padded;
    bool operator==(const Walk&) const = default;
  };
  const Walk walks[] = {
      {format.end(true), true}, {format.end(false), true}, {format.end(false), false},
      {fieldsEnd, true},        {fieldsEnd, false},
  };
  const auto fits = [&](const Chunk& data) {
    return data.size == kRiffMaxValue || data.start + data.size <= file.size();
  };
  for (size_t i = 0; i < std::size(walks); ++i) {
    const auto [start, padded] = walks[i];
    // One that begins where an earlier one began, and steps as it did, would end as that one did.
    if (std::find(walks, walks + i, walks[i]) != walks + i) continue;
    const std::optional<Chunk> data = walkTo(file, start, ovFourCC("data"), padded);
    // The first walk is the rule, and takes what it reaches.
    if (data && (i == 0 || fits(*data))) return data;
  }
  return std::nullopt;
}

// Whether the bytes from `position` on are whole chunks that end with the file, as they may after an empty data chunk.
// Samples that follow a data size of 0 are none: their ids would not be text, or their sizes would not fit.
bool chunksFill(InputFile& file, int64_t position) {
  const auto isText = [](uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; };
  uint8_t header[kChunkHeaderBytes];
  while (position < file.size()) {
    if (!file.readAt(position, header, sizeof header) || !std::all_of(header, header + 4, isText)) return false;
    const uint32_t size = loadLE<uint32_t>(header + 4);
    if (!file.holds(file.position(), size)) return false;
    // The last chunk may lack its pad byte.
    position = std::min(Chunk{file.position(), size}.end(true), file.size());
  }
  return true;
}

// What of the format the reader does not take; empty for integer samples that it reads.
std::string unsupportedFormat(const FormatFields& fields) {
  if (fields.tag == kWaveFormatFloat) return ovFormat("%d-bit float samples", fields.bitsPerSample);
  if (fields.tag != kWaveFormatPcm) {
    const auto other = std::ranges::find(kOtherCodings, fields.tag, &SampleCoding::tag);
    return other != std::end(kOtherCodings) ? other->name : ovFormat("samples of format 0x%04X", fields.tag);
  }
  if (fields.channels < 1 || fields.channels > kMaxChannels) return ovFormat("%d channels", fields.channels);
  if (fields.sampleRate < 1) return ovFormat("a sample rate of %d", fields.sampleRate);
  if (std::ranges::count(kSampleBits, fields.bitsPerSample) == 0) {
    return ovFormat("%d-bit integer samples", fields.bitsPerSample);
  }
  return {};
}

// Reads from the file's position, and leaves that behind the last field.
WavResult readFormat(InputFile& file, WavHeader& header) {
  FormatFields fields;
  if (!file.read(&fields, sizeof fields)) return WavResult::Malformed;
  header.format = {fields.channels, fields.sampleRate, fields.bitsPerSample};
  header.channelMask = 0;

  if (fields.tag == kWaveFormatExtensible) {
    uint16_t extraSize = 0;
    ExtensionFields extension;
    if (!file.read(&extraSize, sizeof extraSize)) return WavResult::Malformed;
    if (extraSize < kWaveExtensionBytes) {
      header.unsupported = "an extensible format without its extension";
      return WavResult::Unsupported;
    }
    if (!file.read(&extension, sizeof extension)) return WavResult::Malformed;
    header.channelMask = loadLE<uint32_t>(extension.channelMask);
    fields.tag = extension.subFormat[0];
  }

  header.unsupported = unsupportedFormat(fields);
  return header.unsupported.empty() ? WavResult::Ok : WavResult::Unsupported;
}

}  // namespace

WavResult parseWavHeader(InputFile& file, WavHeader& header) {
  FileHeader riff;
  if (!file.readAt(0, &riff, sizeof riff) || riff.form != ovFourCC("WAVE")) return WavResult::Malformed;
  if (riff.id == ovFourCC("BW64")) {
    header.unsupported = "BW64 files";
    return WavResult::Unsupported;
  }
  if (riff.id != ovFourCC("RIFF") && riff.id != ovFourCC("RF64")) return WavResult::Malformed;
  // A wide file holds its true sizes in the chunk that comes at once after the form.
  std::optional<WideSizes> wide;
  if (riff.id == ovFourCC("RF64")) {
    uint32_t chunk[2];
    WideSizes sizes;
    if (!file.readAt(sizeof riff, chunk, sizeof chunk) || chunk[0] != ovFourCC("ds64") || chunk[1] < sizeof sizes ||
        !file.read(&sizes, sizeof sizes)) {
      return WavResult::Malformed;
    }
    wide = sizes;
  }
  const std::optional<Chunk> format = findFormat(file);
  if (!format) return WavResult::Malformed;
  if (const WavResult result = readFormat(file, header); result != WavResult::Ok) return result;

  const int64_t fieldsEnd = file.position();
  const std::optional<Chunk> data = findData(file, *format, fieldsEnd);
  if (!data) {
    header.unsupported = "no data chunk can be reached";
    return WavResult::Unsupported;
  }

  // A file that was written as a stream, or has outgrown its size field, runs to its end; a wide one says how far.
  const int64_t present = file.size() - data->start;
  const auto wideSize = [](uint64_t size) { return int64_t(std::min<uint64_t>(size, uint64_t{1} << 62)); };
  int64_t declared = int64_t{data->size};
  header.emptySizeRead = data->size == 0 && present > 0 && !chunksFill(file, data->start);
  if (data->size == kRiffMaxValue) declared = wide ? wideSize(wide->data) : present;
  if (header.emptySizeRead) declared = present;
  header.dataStart = data->start;
  header.sampleFrames = std::min(declared, present) / header.format.blockAlign();
  header.declaredFrames = declared / header.format.blockAlign();
  header.declaredSize =
      (wide && riff.size == kRiffMaxValue ? wideSize(wide->riff) : int64_t{riff.size}) + kChunkHeaderBytes;
  return WavResult::Ok;
}
