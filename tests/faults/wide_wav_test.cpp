// WAV files past 4 GiB, whose samples move at the end to make room for the sizes of the 64-bit form.

#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/status.h"
#include "core/media/split_audio_stream.h"
#include "core/stream/auxinfo.h"
#include "tests/faults/injection.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/riff.h"
#include "tests/support/streams.h"

namespace {

constexpr uint64_t kLength = (uint64_t{1} << 32) + 4000;  // With the usual header of 44 bytes.
constexpr size_t kHeader = 44 + 36;

// Two seconds of stereo at the start, a hole for the gigabytes of silence and half a second at the end.
struct WideWav {
  explicit WideWav(const TempDir& dir) : path(dir / "mix.wav") {
    EXPECT_EQ(splitter.init(AnyDict("outfilename", path, "channels", 2, "bitsPerSample", 16, "samplerate", 48000)),
              OV_OK);
    EXPECT_EQ(copyIn(splitter.input(), first), first.size());
    sendInfo(splitter.input(), AUDIO_AU_CODE, uint32_t(first.size()));
    std::filesystem::resize_file(path, kLength - last.size());
    std::ofstream(path, std::ios::binary | std::ios::app) << last;
  }

  // Whether readers take the file for a whole one, and then whether it is.
  bool looksWhole() const { return readFileAt(path, 0, 4) != std::string(4, '\0'); }
  bool isWhole() const {
    return readFileAt(path, 0, 4) == "RF64" && std::filesystem::file_size(path) == kLength + 36 &&
           readFileAt(path, kHeader, first.size()) == first &&
           readFileAt(path, kLength + 36 - last.size(), last.size()) == last;
  }
  // Whether it holds the most whole sample frames of the usual form, and says so, as a failed stream ends. What the
  // stream still buffered of the first samples never reached the file, which this test lengthened past them.
  bool isTheUsualStart() const {
    constexpr uint64_t kUsualMost = 44 + (0xFFFFFFFFull + 8 - 44) / 4 * 4;
    constexpr size_t kSurelyWritten = 16;
    return readFileAt(path, 0, 8) == "RIFF" + le32(uint32_t(kUsualMost - 8)) &&
           readFileAt(path, 40, 4) == le32(uint32_t(kUsualMost - 44)) &&
           std::filesystem::file_size(path) == kUsualMost &&
           readFileAt(path, 44, kSurelyWritten) == first.substr(0, kSurelyWritten);
  }

  const std::string path;
  const std::string first = patternBytes(192000, 1);
  const std::string last = patternBytes(48000, 2);
  OvBsSplitAudio splitter;
};

// The header stays zeros until every sample has moved; a failure before it is written leaves a file that readers
// refuse, and is reported. One before the move ends the file as any failed stream: with what the usual form holds.
TEST(WideWav, AFailureWhileTheSamplesMoveLeavesAFileThatReadersRefuse) {
  const TempDir dir;
  // The calls of a clean run that ends such a file, by name.
  std::map<std::string, int> calls;
  for (const char* call : {"fseeko", "fwrite", "fclose"}) {
    WideWav clean(dir);
    faults::arm(0, 0, call);
    sendCommand(clean.splitter.input(), STREAM_END_CODE);
    calls[call] = faults::disarm();
    ASSERT_TRUE(clean.isWhole());
  }
  // A read in the middle of the move, the write of its first piece (the file's last), the header's write, the flush
  // before the move, the sync after it and the last close.
  const struct {
    const char* call;
    int number;
    bool beforeTheMove = false;
  } cases[] = {
      {"fseeko", calls["fseeko"] / 2}, {"fwrite", 1}, {"fwrite", calls["fwrite"]}, {"fflush", 1, true}, {"fsync", 1},
      {"fclose", calls["fclose"]}};
  for (const auto& [call, number, beforeTheMove] : cases) {
    SCOPED_TRACE(testing::Message() << call << ' ' << number);
    WideWav wav(dir);
    const LogCapture log;
    faults::arm(number, ENOSPC, call);
    sendCommand(wav.splitter.input(), STREAM_END_CODE);
    faults::disarm();
    EXPECT_EQ(faults::failedCall(), call);
    EXPECT_TRUE(wav.splitter.writeFailed());
    EXPECT_TRUE(log.contains("[split writer] Failed to write to " + wav.path + ": " + std::strerror(ENOSPC) + "."));
    EXPECT_TRUE(beforeTheMove ? wav.isTheUsualStart() : !wav.looksWhole() || wav.isWhole());
  }
}

// After a crash the disk may hold any of the writes that were not synced. The moved samples reach it before the header
// that tells where they are, and the whole file before the close that reports it done, as small files do too.
TEST(WideWav, TheMovedSamplesReachTheDiskBeforeTheirHeader) {
  const TempDir dir;
  WideWav wav(dir);
  std::vector<std::string> headersAtSyncs;  // What the disk held at the start of the file when each sync began.
  faults::beforeEachCall([&](const std::string_view call) {
    if (call != "fsync" && call != "fdatasync") return;
    headersAtSyncs.push_back(readFileAt(wav.path, 0, 4));
    if (headersAtSyncs.size() == 1) {
      EXPECT_EQ(std::filesystem::file_size(wav.path), kLength + 36) << "the samples have moved";
      EXPECT_EQ(readFileAt(wav.path, kLength + 36 - wav.last.size(), wav.last.size()), wav.last);
    }
  });
  faults::arm(0, 0);
  sendCommand(wav.splitter.input(), STREAM_END_CODE);
  faults::disarm();
  EXPECT_FALSE(wav.splitter.writeFailed());
  EXPECT_TRUE(wav.isWhole());
  EXPECT_THAT(headersAtSyncs, testing::ElementsAre(std::string(4, '\0'), "RF64"));

  OvBsSplitAudio small;
  const std::string path = dir / "small.wav";
  ASSERT_EQ(small.init(AnyDict("outfilename", path, "channels", 2, "bitsPerSample", 16, "samplerate", 48000)), OV_OK);
  EXPECT_EQ(copyIn(small.input(), wav.first), wav.first.size());
  sendInfo(small.input(), AUDIO_AU_CODE, uint32_t(wav.first.size()));
  headersAtSyncs.clear();
  faults::beforeEachCall([&](const std::string_view call) {
    if (call == "fsync" || call == "fdatasync") headersAtSyncs.push_back(readFileAt(path, 0, 4));
  });
  faults::arm(0, 0);
  sendCommand(small.input(), STREAM_END_CODE);
  faults::disarm();
  EXPECT_THAT(headersAtSyncs, testing::ElementsAre("RIFF"));
}

}  // namespace
