#pragma once

// The file formats behind OvImage.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class InputFile;
class OutputFile;
class OvFrame;

/// Rows without padding, of 8-bit blue, green, red and, with four channels, alpha.
struct DecodedImage {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;

  uint8_t* row(int y) { return pixels.data() + size_t(y) * width * channels; }
};

/// Reads the first bytes of the file, which `readPng` expects to be gone.
bool readPngSignature(InputFile& file);
/// Nothing for a file that is damaged, or whose image is too large for a frame.
std::optional<DecodedImage> readPng(InputFile& file);

// These assert unless the frame is BGR3.

[[nodiscard]] bool writePng(OutputFile& file, const OvFrame& frame);
[[nodiscard]] bool writeBmp(OutputFile& file, const OvFrame& frame);
