#include "tests/support/streams.h"

#include <algorithm>

std::string patternBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1664525 + 1013904223;
    byte = char(seed >> 24);
  }
  return bytes;
}

bool putBytes(bufstream* stream, std::string_view bytes) {
  uint8_t* block = stream->request(stream, bytes.size());
  if (!block) return false;
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(block));
  return stream->confirm(stream, bytes.size()) == bytes.size();
}

uint32_t copyIn(bufstream* stream, std::string_view bytes) {
  return stream->copybytes(stream, reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), bytes.size());
}

std::string takeBytes(bufstream* stream, uint32_t count) {
  const auto* block = reinterpret_cast<const char*>(stream->request(stream, count));
  if (!block) return {};
  std::string bytes(block, count);
  bytes.resize(stream->confirm(stream, count));
  return bytes;
}

std::string copyOut(bufstream* stream, uint32_t count) {
  std::string bytes(count, '\0');
  bytes.resize(stream->copybytes(stream, reinterpret_cast<uint8_t*>(bytes.data()), count));
  return bytes;
}
