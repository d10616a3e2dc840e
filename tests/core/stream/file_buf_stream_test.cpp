/*
 * Tests the stream that writes or reads a file through a buffer, and the stream that drops its
 * data. A writer collects bytes until it needs room, may go on in numbered files after a split,
 * and gathers patches and one block move that are carried out on the first file when the stream is
 * finished. Failures on the way are remembered for writeFailed(), which the owner asks after
 * destroy(). A reader delivers the file through requests or copies and can swap byte pairs. The
 * fixture sets up its stream afresh in each round of a test's loop.
 */
#include "core/stream/file_buf_stream.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <random>

#include "core/base/status.h"
#include "core/stream/null_buf_stream.h"
#include "tests/support/assertions.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/streams.h"

namespace {

using testing::Contains;
using testing::ElementsAre;

// Gives the ranges as offset and size: the header at 0, the block behind the region, and the
// region that has to make way. blockMove(3, 6, 5) describes "hdr" at 0, "block" at 9 and "region"
// at 3, which the move turns into "hdrblockregion".
OvAuxBlockMove blockMove(uint64_t header, uint64_t region, uint64_t block) {
  return {{0, header, 0}, {header + region, block, 0}, {header, region, 0}};
}

class FileStream : public testing::Test {
 protected:
  bufstream* write(const std::string& path, int size = 16) {
    EXPECT_EQ(_stream.init({{"outfilename", path}, {"size", size}, {"sendProgress", 1}}), OV_OK);
    return _stream.input();
  }

  bufstream* read(std::string_view content, int size) {
    EXPECT_EQ(_stream.init({{"infilename", _dir.write("in", content)}, {"size", size}}), OV_OK);
    return _stream.output();
  }

  // Declared first: _path is built from it, and it is destroyed after the stream, when the file is
  // closed.
  TempDir _dir;
  const std::string _path = _dir / "out.mpg";
  OvFileBufStream _stream;
};

TEST_F(FileStream, WriterBuffersUntilARequestNeedsTheRoom) {
  OvWriteProgressObserver progress;
  _stream.registerObserver(&progress);
  bufstream* input = write(_path);
  EXPECT_EQ(_stream.output(), nullptr);
  // A request larger than the buffer can never be met, so it is refused without writing anything.
  EXPECT_EQ(input->request(input, 17), nullptr);
  putBytes(input, "0123456789");
  // The command succeeds but writes nothing; the ten bytes stay in the buffer and leave 6 of 16
  // usable.
  EXPECT_EQ(sendCommand(input, FLUSH_BUFFER), OV_OK);
  EXPECT_EQ(readFile(_path), "");
  EXPECT_EQ(input->usable(input), 6u);

  // Ten bytes do not fit in the remaining six, so the buffered ten are written first.
  putBytes(input, "abcdefghij");
  EXPECT_EQ(readFile(_path), "0123456789");
  // Unlike a request, a copy may exceed the buffer.
  EXPECT_EQ(copyIn(input, "longer than the buffer"), 22u);
  putBytes(input, "!");
  // Bytes still in the buffer count too: 10 + 10 + 22 + 1.
  EXPECT_EQ(askInfo(input, BYTECOUNT_INFO), 43u);
  _stream.destroy(0);
  EXPECT_EQ(readFile(_path), "0123456789abcdefghijlonger than the buffer!");
  EXPECT_FALSE(_stream.writeFailed());
  EXPECT_EQ(progress.bytes(), 43u);
  EXPECT_EQ(progress.writes(), 4u);
}

TEST_F(FileStream, FileThatCannotBeOpenedLeavesTheStreamUninitialised) {
  LogCapture log;
  const std::string path = _dir / "missing/out";
  EXPECT_EQ(_stream.init({{"outfilename", path}}), OV_ERR_FAILED);
  EXPECT_THAT(log.lines(OV_LOG_ERROR), Contains("Cannot open file '" + path + "'"));
  EXPECT_EQ(_stream.size(), 8388608);
  EXPECT_EQ(_stream.init({{"infilename", path}}), OV_ERR_FAILED);
  // Naming neither an input nor an output file is a failure as well.
  EXPECT_EQ(_stream.init(AnyDict()), OV_ERR_FAILED);
  EXPECT_ASSERTION(_stream.input(), "not inited");
}

// The number goes before the extension of the last path component. In "a.b/out" the dot belongs to
// the directory, so the number goes at the end, and bytes that are not valid UTF-8 must pass
// through unchanged.
TEST_F(FileStream, SplitNumbersTheFilesAndPatchesGoToTheFirst) {
  std::filesystem::create_directory(_dir / "a.b");
  const struct {
    const char *first, *second, *third;
  } cases[] = {{"out.1.mpg", "out.1001.mpg", "out.1002.mpg"},
               {"a.b/out", "a.b/out001", "a.b/out002"},
               {"not\xe9utf8.x", "not\xe9utf8001.x", "not\xe9utf8002.x"}};
  for (auto [first, second, third] : cases) {
    bufstream* input = write(_dir / first);
    putBytes(input, "one");
    EXPECT_EQ(sendCommand(input, SPLIT_OUTPUT), OV_OK);
    putBytes(input, "two");
    // Calling split() directly does the same as the command.
    EXPECT_EQ(input->split(input, 0, 0, nullptr), OV_OK);
    putBytes(input, "three");
    sendPatch(input, 0, "O");
    EXPECT_EQ(askInfo<uint32_t>(input, SPLIT_COUNT_INFO), 2u);
    // The byte count starts again with each file: 5 is the length of "three".
    EXPECT_EQ(askInfo(input, BYTECOUNT_INFO), 5u);
    _stream.destroy(0);
    EXPECT_EQ(readFile(_dir / first), "One");
    EXPECT_EQ(readFile(_dir / second), "two");
    EXPECT_EQ(readFile(_dir / third), "three");
  }
}

// The patches go to the first file at the end, so that file stays the stream's own until then, while the writer goes
// on in the next.
TEST_F(FileStream, TheFirstFileIsHeldUntilItsPatchesAreIn) {
  bufstream* input = write(_path);
  putBytes(input, "one");
  sendPatch(input, 0, "O");
  EXPECT_EQ(sendCommand(input, SPLIT_OUTPUT), OV_OK);
  putBytes(input, "two");
  // A second stream tries the name, to show whether the first file is still held.
  OvFileBufStream other;
  const LogCapture log;
  EXPECT_EQ(other.init({{"outfilename", _path}}), OV_ERR_FAILED);
  _stream.destroy(0);
  EXPECT_FALSE(_stream.writeFailed());
  EXPECT_EQ(readFile(_path), "One");
  EXPECT_EQ(readFile(_dir / "out001.mpg"), "two");
}

TEST_F(FileStream, FailedSplitLeavesAWriterThatRefusesData) {
  // A directory with the next file's name makes the split fail.
  std::filesystem::create_directory(_dir / "out001.mpg");
  bufstream* input = write(_path);
  putBytes(input, "one");
  EXPECT_EQ(sendCommand(input, SPLIT_OUTPUT), OV_ERR_FAILED);
  EXPECT_EQ(input->request(input, 1), nullptr);
  EXPECT_EQ(input->confirm(input, 1), 0u);
  EXPECT_EQ(copyIn(input, "x"), 0u);
  _stream.destroy(0);
  EXPECT_TRUE(_stream.writeFailed());
  EXPECT_EQ(readFile(_path), "one");
}

TEST_F(FileStream, NameIsToldInUtf16WhenItFitsWithItsTerminator) {
  // Widens the directory's path byte by byte, which gives the right UTF-16 as long as that path is
  // ASCII. The sign in the name is three bytes in UTF-8 but one unit here.
  const std::u16string name = std::u16string(_dir.path().begin(), _dir.path().end()) + u"/\u20ac.mpg";
  ASSERT_EQ(_stream.init({{"outfilename", name}}), OV_OK);
  EXPECT_TRUE(std::filesystem::exists(_dir / "\u20ac.mpg"));
  bufstream* input = _stream.input();
  std::u16string room(name.size() + 1, u'-');
  // Sizes are in bytes. One byte too few, and the buffer is left untouched instead of receiving a
  // cut name.
  input->auxinfo(input, 0, FILENAME_INFO, room.data(), 2 * room.size() - 1);
  EXPECT_EQ(room[0], u'-');
  input->auxinfo(input, 0, FILENAME_INFO, room.data(), 2 * room.size());
  EXPECT_EQ(room, name + u'\0');
}

TEST_F(FileStream, PatchesThenTheMoveWorkOnTheFinishedFile) {
  const struct {
    // destroy(0) and flush() carry out patches and move. destroy(1) drops the patches but still
    // moves the block.
    std::function<void()> finish;
    const char* content;
  } cases[] = {{[&] { _stream.destroy(0); }, "HyzblockRegion"},
               {[&] { _stream.flush(); }, "HyzblockRegion"},
               {[&] { _stream.destroy(1); }, "hdrblockregion"}};
  for (const auto& [finish, content] : cases) {
    bufstream* input = write(_path);
    putBytes(input, "hdrregionblock");
    // The string is overwritten after sending, so the stream must have copied the patch's bytes by
    // then. The second patch overlaps the first and wins: "Hxx" at 0 and "yzR" at 1 give "HyzR".
    // The capital R ends up in the moved region, which shows that patches come before the move.
    std::string reused = "Hxx";
    sendPatch(input, 0, reused);
    reused = "yzR";
    sendPatch(input, 1, reused);
    // Replaced by the next move; just the last one sent is carried out.
    sendInfo(input, BUF_SEEK_REORDER, blockMove(1, 1, 1));
    sendInfo(input, BUF_SEEK_REORDER, blockMove(3, 6, 5));
    finish();
    EXPECT_EQ(readFile(_path), content);
    // Finishing again must not repeat the move, which would disturb the order once more.
    _stream.destroy(0);
    EXPECT_EQ(readFile(_path), content);
    EXPECT_FALSE(_stream.writeFailed());
  }
}

TEST_F(FileStream, FlushedWriterRefusesData) {
  bufstream* input = write(_path);
  _stream.flush();
  // A second flush does no harm. The file is complete after the first, so the writer takes neither
  // data nor patches.
  _stream.flush();
  EXPECT_EQ(input->request(input, 1), nullptr);
  EXPECT_EQ(input->confirm(input, 1), 0u);
  EXPECT_EQ(copyIn(input, "x"), 0u);
  EXPECT_EQ(sendPatch(input, 0, "x"), OV_ERR_FAILED);
}

TEST_F(FileStream, MalformedPatchIsOnlyShownToTheObservers) {
  IdRecorder recorder;
  _stream.registerObserver(&recorder);
  _stream.init({{"outfilename", _path}});
  putBytes(_stream.input(), "data");
  // Two elements, so that a size of 21 still lies within the array. 19 and 21 are one byte below
  // and above the size of one patch.
  OvAuxPatch patches[2] = {{0, "x", 1}, {}};
  for (uint32_t size : {19, 21}) _stream.input()->auxinfo(_stream.input(), 0, BUF_SEEK_INFO, patches, size);
  _stream.destroy(0);
  EXPECT_EQ(readFile(_path), "data");
  EXPECT_THAT(recorder.ids, ElementsAre(BUF_SEEK_INFO, BUF_SEEK_INFO));
}

TEST_F(FileStream, BlockMoveShiftsARegionOfSeveralPieces) {
  // The region is far longer than the block, so its old and new places overlap and it has to be
  // moved without overwriting parts not yet read.
  const std::string header = patternBytes(40, 1), region = patternBytes(2500000, 2), block = patternBytes(7001, 3);
  bufstream* input = write(_path);
  copyIn(input, header + region + block);
  sendInfo(input, BUF_SEEK_REORDER, blockMove(header.size(), region.size(), block.size()));
  _stream.destroy(0);
  // Compared as a truth value, so that a failure does not print megabytes.
  EXPECT_TRUE(readFile(_path) == header + block + region);
}

TEST_F(FileStream, BlockMoveThatDoesNotFitLeavesTheFileAndFails) {
  // The file has 14 bytes. The first move needs 15, the next two have a region that does not lie
  // exactly between header and block, and in the last 9 + UINT64_MAX wraps to 8, which a plain sum
  // would take for a valid end.
  const OvAuxBlockMove cases[] = {blockMove(3, 6, 6),
                                  {{0, 3, 0}, {9, 5, 0}, {10, 6, 0}},
                                  {{0, 3, 0}, {9, 5, 0}, {3, 0, 0}},
                                  {{0, 3, 0}, {9, UINT64_MAX, 0}, {3, 12, 0}}};
  for (const OvAuxBlockMove& move : cases) {
    putBytes(write(_path), "hdrregionblock");
    sendInfo(_stream.input(), BUF_SEEK_REORDER, move);
    _stream.destroy(0);
    EXPECT_EQ(readFile(_path), "hdrregionblock");
    EXPECT_TRUE(_stream.writeFailed());
  }
}

TEST_F(FileStream, EveryKindOfFailedWriteReachesTheOwner) {
  const struct {
    // Each case meets the limit of 4 bytes at a different point, after "012" has been put in.
    const char* name;
    void (*fail)(bufstream*);
    const char* action;
  } cases[] = {
      {"last buffer", [](bufstream* s) { EXPECT_TRUE(putBytes(s, "345")); }, "write"},
      {"closing", [](bufstream* s) { copyIn(s, "345"); }, "write"},
      {"request", [](bufstream* s) { EXPECT_FALSE(putBytes(s, "345") && putBytes(s, "sixteen bytes...")); }, "write"},
      {"copy", [](bufstream* s) { EXPECT_EQ(copyIn(s, patternBytes(100000)), 0u); }, "write"},
      {"split", [](bufstream* s) { EXPECT_TRUE(putBytes(s, "345") && sendCommand(s, SPLIT_OUTPUT) < 0); }, "write"},
      {"patch", [](bufstream* s) { sendPatch(s, 3, "345"); }, "patch"},
      {"move",
       [](bufstream* s) {
         sendInfo(s, BUF_SEEK_REORDER, OvAuxBlockMove{{0, 3, 0}, {2, 1, 0}, {0, 2, 0}});
       },
       "reorder"},
  };
  for (auto [name, fail, action] : cases) {
    SCOPED_TRACE(name);
    LogCapture log;
    bufstream* input = write(_path);
    // A new init() clears the failure of the round before.
    EXPECT_FALSE(_stream.writeFailed());
    {
      // The limit lasts until destroy() is done, because the last buffer, the patches and the move
      // reach the file there.
      const FileSizeLimit limit(4);
      putBytes(input, "012");
      fail(input);
      _stream.destroy(0);
    }
    EXPECT_TRUE(_stream.writeFailed());
    EXPECT_THAT(log.lines(OV_LOG_ERROR), Contains("Cannot " + std::string(action) + " file '" + _path + "'"));
  }
}

TEST_F(FileStream, ReaderDeliversTheFileInAnyMixOfCallsSwappedFromAnyPoint) {
  std::mt19937 random(3);
  for (int round = 0; round < 300; ++round) {
    // Odd and even lengths alternate, so that swapping also meets a last byte without a partner,
    // which stays as it is.
    std::string expected = patternBytes(60 + round % 2, round);
    const uint32_t capacity = 1 + round % 9;
    bufstream* output = read(expected, capacity);
    // May lie beyond the end of the file, and then nothing is swapped in that round.
    const size_t swapAfter = random() % 80;
    bool swapping = false;
    for (size_t done = 0; done < expected.size();) {
      if (done >= swapAfter) {
        // Sent again before each later read, while the expected text is swapped once: repeating
        // the command must not undo it. Pairs are counted from the reading position at the first
        // command, not from the start of the file.
        sendCommand(output, SWAP_BYTES_16);
        for (size_t i = done + 1; !swapping && i < expected.size(); i += 2) std::swap(expected[i - 1], expected[i]);
        swapping = true;
      }
      const uint32_t count = random() % 12;
      const bool copy = random() % 2;
      // A request is refused if it exceeds the buffer or what is left of the file, while a copy
      // delivers what is left.
      const bool refused = !copy && (count > capacity || done + count > expected.size());
      const std::string bytes = copy ? copyOut(output, count) : takeBytes(output, count);
      ASSERT_EQ(bytes, refused ? "" : expected.substr(done, count)) << "round " << round;
      done += bytes.size();
      ASSERT_EQ(askInfo(output, BYTECOUNT_INFO), done);
    }
    EXPECT_EQ(askInfo(output, FILESIZE_INFO), expected.size());
  }
}

TEST_F(FileStream, FlushedReaderSkipsWhatItHadBuffered) {
  bufstream* output = read("0123456789", 4);
  EXPECT_EQ(_stream.input(), nullptr);
  EXPECT_EQ(takeBytes(output, 1), "0");
  _stream.flush();
  // Reading "0" filled the buffer with "0123". The flush drops "123", and reading goes on at the
  // file position behind it.
  EXPECT_EQ(takeBytes(output, 2), "45");
}

TEST(NullStream, CountsWhatItDrops) {
  OvNullBufStream stream;
  // Before init() this stream returns null, where the FIFO and file streams assert.
  EXPECT_EQ(stream.input(), nullptr);
  stream.init({{"size", 16}});
  EXPECT_TRUE(putBytes(stream.input(), patternBytes(16)));
  EXPECT_FALSE(putBytes(stream.input(), patternBytes(17)));
  EXPECT_EQ(copyIn(stream.input(), patternBytes(1000)), 1000u);
  // The refused 17 bytes do not count: 16 + 1000.
  EXPECT_EQ(askInfo(stream.input(), BYTECOUNT_INFO), 1016u);
  stream.reset();
  EXPECT_EQ(askInfo(stream.input(), BYTECOUNT_INFO), 0u);
}

}  // namespace
