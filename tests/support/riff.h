#pragma once

// RIFF files for tests, written from the format's definition: a strict reader of AVI and WAV, and a maker of WAV.
// The readers throw std::runtime_error, which fails the test, at the first thing that is not well formed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pcm.h"

/// The little-endian bytes of a number.
std::string le16(uint16_t value);
std::string le32(uint32_t value);
/// The little-endian number of `width` bytes at `offset`.
uint64_t numberAt(std::string_view bytes, size_t offset, size_t width = 4);

struct RiffChunk {
  std::string id;    ///< For "RIFF" and "LIST", the list's type.
  size_t position;   ///< Of its header.
  std::string data;  ///< Empty for a list.
  std::vector<RiffChunk> children;

  /// The `n`th child with that id; throws when there is none.
  const RiffChunk& child(std::string_view id, int n = 0) const;
  /// The ids of the children, joined by blanks.
  std::string childIds() const;
};

/// The chunks of a file, which must fill it, and each list, exactly.
std::vector<RiffChunk> parseRiff(std::string_view file);

struct AviStream {
  std::string header;               ///< "strh"
  std::string format;               ///< "strf"
  std::vector<std::string> chunks;  ///< The data, as the indexes list it.
  int indexes = 0;

  std::string joined() const;
};

struct AviFile {
  std::vector<RiffChunk> extents;
  std::string header;  ///< "avih"
  std::optional<AviStream> video;
  std::optional<AviStream> audio;
};

/// Reads an OpenDML file. It checks that the indexes list exactly the chunks of the file, at the right bytes and under
/// their stream's number, and that every count in the headers agrees with them.
AviFile readAvi(const std::string& path);

struct WavFile {
  PcmFormat format;
  std::string samples;
};

/// Reads a finished WAV file, whose sizes must be exact.
WavFile readWav(const std::string& path);

/// A chunk with its pad byte.
std::string riffChunk(std::string_view id, std::string_view data);
/// The "fmt " chunk of PCM; in the extensible form when there is a mask.
std::string wavFormatChunk(int channels, int sampleRate, int bits, std::optional<uint32_t> channelMask = {});
/// The WAV file that holds these chunks.
std::string wavOfChunks(std::string_view chunks);
/// A plain WAV file of these samples, for `TempDir::write`.
std::string wavOf(const OvPcm& pcm);
