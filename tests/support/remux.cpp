#include "tests/support/remux.h"

#include "core/base/format.h"
#include "tests/support/streams.h"

OvFileMuxConfig patternRemux(const TempDir& dir, const std::string& output, size_t inputBytes) {
  OvFileMuxConfig config;
  config.filename = output;
  config.setMuxerState({{"name", "testmux"}});
  for (unsigned seed : {1, 2}) {
    OvElementaryStream input;
    input.filename = dir.write(ovFormat("in%u.es", seed), patternBytes(inputBytes, seed));
    config.addStream(input);
  }
  return config;
}

std::string patternRemuxJoined(size_t inputBytes) { return patternBytes(inputBytes, 1) + patternBytes(inputBytes, 2); }
