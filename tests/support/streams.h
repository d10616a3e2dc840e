#pragma once

// Short ways to drive a `bufstream` record.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/stream/auxinfo.h"
#include "core/stream/auxinfo_observer.h"
#include "core/stream/bufstream.h"

/// Bytes without a short period, so that a misplaced piece shows.
std::string patternBytes(size_t size, unsigned seed = 1);

/// Writes through `request` and `confirm`; false when the stream does not take all the bytes.
bool putBytes(bufstream* stream, std::string_view bytes);
/// Writes through `copybytes` and returns its result.
uint32_t copyIn(bufstream* stream, std::string_view bytes);
/// Reads through `request` and `confirm`; empty when the request fails.
std::string takeBytes(bufstream* stream, uint32_t count);
/// Reads through `copybytes`.
std::string copyOut(bufstream* stream, uint32_t count);

/// Sends an identifier that has no record.
inline int sendCommand(bufstream* stream, uint32_t id, uint32_t param = 0) {
  return stream->auxinfo(stream, param, id, nullptr, 0);
}

template <class Record>
int sendInfo(bufstream* stream, uint32_t id, Record record, uint32_t param = 0) {
  return stream->auxinfo(stream, param, id, &record, sizeof record);
}

/// The answer to a query; all ones when the stream gives none.
template <class Answer = uint64_t>
Answer askInfo(bufstream* stream, uint32_t id, uint32_t param = 0) {
  auto answer = Answer(-1);
  stream->auxinfo(stream, param, id, &answer, sizeof answer);
  return answer;
}

inline int sendPatch(bufstream* stream, uint64_t position, std::string_view bytes) {
  return sendInfo(stream, BUF_SEEK_INFO, OvAuxPatch{position, bytes.data(), uint32_t(bytes.size())});
}

/// Keeps the identifiers that it is shown.
struct IdRecorder : OvAuxInfoObserver {
  int auxCb(unsigned int, unsigned int id, void*, unsigned int) override {
    ids.push_back(id);
    return 0;
  }

  std::vector<uint32_t> ids;
};
