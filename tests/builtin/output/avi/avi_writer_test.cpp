// What needs gigabytes through the muxer is shown here with small extents and buffers.

#include "builtin/output/avi/avi_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/riff.h"
#include "tests/support/streams.h"

namespace {

using Result = ovAVIwriter::Result;

constexpr AviVideoFormat kVideo{OV_FCC_GRAY, 8, OvRatio(25), 1, 1, 1};
constexpr WaveFormat kAudio{1, 8000, 8};

// start() builds the new writer on the same path before it releases the last one, so a test that
// loops over it has to finish() first.
class AviWriter : public testing::Test {
 protected:
  void start(const AviConfig& config) {
    Result result;
    writer = std::make_unique<ovAVIwriter>(openFile(path, "wb"), config, result);
    ASSERT_EQ(writer->writeHeader(), Result::Ok);
  }

  Result writeVideo(const std::string& bytes) { return writer->writeVideo({dataOf(bytes), bytes.size()}); }
  Result writeAudio(const std::string& bytes) { return writer->writeAudio(dataOf(bytes), bytes.size()); }
  static const uint8_t* dataOf(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

  const TempDir dir;
  const std::string path = dir / "out.avi";
  std::unique_ptr<ovAVIwriter> writer;
};

TEST_F(AviWriter, IndexesChunksOfOddSizesOverSeveralExtentsAndBuffers) {
  // With video, 30 rounds come to 3,750,900 bytes, which takes three extents of 1,500,000. The
  // audio alone is 750,435 bytes, again three extents at 300,000.
  const AviConfig configs[] = {{{kVideo, kAudio}, true, 1, 2, 1500000},
                               {{kVideo, kAudio}, false, 1, 2, 1500000},
                               {{{}, kAudio}, true, 1, 2, 300000}};
  for (const AviConfig& config : configs) {
    start(config);
    std::vector<std::string> frames;
    std::vector<std::string> blocks;
    for (int i = 0; i < 30; ++i) {
      // In each round one of the two sizes is odd, so both streams need RIFF's pad byte. A refused
      // frame would show up below as a missing chunk.
      if (config.format.video) writeVideo(frames.emplace_back(patternBytes(100001 + i, i)));
      ASSERT_EQ(writeAudio(blocks.emplace_back(patternBytes(25000 + i, 100 + i))), Result::Ok);
    }
    ASSERT_EQ(writer->finish(), Result::Ok);

    const AviFile avi = readAvi(path);
    EXPECT_EQ(avi.extents.size(), 3u);
    EXPECT_TRUE(avi.video.value_or(AviStream()).chunks == frames);
    EXPECT_TRUE(avi.audio->chunks == blocks);
  }
}

TEST_F(AviWriter, StartsAnotherIndexAfter4027ChunksAndWritesNoEmptyOne) {
  for (const int frames : {0, 4027, 4028}) {
    start({{kVideo, kAudio}});
    for (int i = 0; i < frames; ++i) writeVideo("x");
    ASSERT_EQ(writer->finish(), Result::Ok);
    const AviFile avi = readAvi(path);
    EXPECT_EQ(avi.video->joined(), std::string(frames, 'x'));
    // Rounds up: 0 frames give 0 indexes, 4027 give 1 and 4028 give 2.
    EXPECT_EQ(avi.video->indexes, (frames + 4026) / 4027);
    EXPECT_EQ(avi.audio->indexes, 0);
  }
}

TEST_F(AviWriter, RefusesWhatTheSuperIndexCannotListAndStillCompletesTheFile) {
  // With an extent limit of one byte, each frame ends up in an extent of its own and uses up one
  // super index entry.
  start({.format = {kVideo, {}}, .async = false, .maxExtentBytes = 1});
  int written = 0;
  while (written < 3000 && writeVideo("x") == Result::Ok) ++written;
  // The "indx" data is 32,248 bytes: 24 of header, then 2014 entries of 16.
  EXPECT_EQ(written, 2014);
  EXPECT_EQ(writer->finish(), Result::WriteFailed);
  EXPECT_EQ(readAvi(path).video->chunks.size(), 2014u);
}

TEST_F(AviWriter, AFailureOnItsThreadStopsTheWritesAndPutsBackTheHeaderButKeepsTheFinishedExtents) {
  const std::string frame = patternBytes(400000);
  start({{kVideo, {}}, true, 1, 2, 1000000});
  // Taken before the first frame, as the state to be restored. It ends with the 12-byte head of
  // the "movi" list, so the list's size is 8 bytes from its end.
  const std::string header = readFile(path);
  const FileSizeLimit limit(1500000);
  // Four frames, 1,600,000 bytes, already pass the file limit. The writer's thread meets the
  // failure, so a later call reports it and the exact count is left open.
  int accepted = 0;
  while (accepted < 20 && writeVideo(frame) == Result::Ok) ++accepted;
  EXPECT_LT(accepted, 20);
  EXPECT_EQ(writer->finish(), Result::WriteFailed);

  // The first extent was complete and its sizes were in the header, which now tells no length again.
  const std::string file = readFile(path);
  ASSERT_GT(file.size(), 1000000u);
  EXPECT_TRUE(file.substr(0, header.size()) == header);
  EXPECT_EQ(numberAt(file, 4), 0u);
  EXPECT_EQ(numberAt(file, header.size() - 8), 0u) << "the size of the first \"movi\" list";
  const std::string chunk = "00dc" + le32(frame.size()) + frame;
  // The frame size is even, so no pad byte separates the two chunks.
  EXPECT_EQ(file.find(chunk + chunk, header.size()), header.size());
}

}  // namespace
