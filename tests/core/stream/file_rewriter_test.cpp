/*
 * Writes over an existing file through a 12-byte buffer and checks the bytes that end up in it.
 * Bytes put into the input may wait in that buffer, so seeks, patches and mode changes are mixed
 * with waiting bytes. The file is compared once flush or destroy has closed it: destroy(0) still
 * writes what waits, destroy(1) drops it.
 */
#include <gmock/gmock.h>

#include "core/base/status.h"
#include "core/stream/file_buf_stream.h"
#include "core/stream/file_records.h"
#include "tests/support/files.h"
#include "tests/support/streams.h"

namespace {

class RewriteStream : public testing::Test {
 protected:
  RewriteStream() {
    _stream.init({{"outfilename", _path}, {"size", 12}});
    _input = _stream.input();
  }

  int seek(int64_t offset, uint32_t origin) { return sendInfo(_input, BUF_SEEK_POSITION, offset, origin); }

  TempDir _dir;
  const std::string _path = _dir.write("out", "an older and much longer file");
  OvFileBufStreamRwWrite _stream;
  bufstream* _input;
};

TEST_F(RewriteStream, SeeksAndPatchesWhileBytesAreWaiting) {
  putBytes(_input, "0123456789");
  EXPECT_EQ(seek(0, OV_SEEK_FROM_START), OV_OK);
  putBytes(_input, "ab");
  EXPECT_EQ(askInfo(_input, BYTECOUNT_INFO), 2u);
  EXPECT_EQ(seek(1, OV_SEEK_FROM_CURRENT), OV_OK);
  // Position 3 less 4 lies before the start, so the seek fails and the position stays at 3, where
  // the c then lands.
  EXPECT_EQ(seek(-4, OV_SEEK_FROM_CURRENT), OV_ERR_FAILED);
  copyIn(_input, "c");
  EXPECT_EQ(seek(-1, OV_SEEK_FROM_END), OV_OK);
  putBytes(_input, "xyz");
  // The end was 10, so x, y and z went to 9, 10 and 11. The patch replaces bytes 8 and 9, x
  // included, and leaves the position at 12.
  EXPECT_EQ(sendPatch(_input, 8, "PQ"), OV_OK);
  putBytes(_input, "end");
  EXPECT_EQ(askInfo(_input, FILESIZE_INFO), 15u);
  _stream.destroy(0);
  EXPECT_EQ(readFile(_path), "ab2c4567PQyzend");
  EXPECT_FALSE(_stream.writeFailed());
}

TEST_F(RewriteStream, ReadingAheadDoesNotMoveThePosition) {
  putBytes(_input, "0123456789");
  putBytes(_input, "abcdefghij");
  EXPECT_EQ(sendCommand(_input, BUF_MODE_READ), OV_OK);
  seek(0, OV_SEEK_FROM_START);
  EXPECT_EQ(takeBytes(_input, 4), "0123");
  EXPECT_EQ(_input->usable(_input), 8u);
  // Counts from the 4 bytes taken, not from how far the buffer has read ahead: 4 plus 2 gives 6.
  seek(2, OV_SEEK_FROM_CURRENT);
  EXPECT_EQ(takeBytes(_input, 1), "6");
  sendPatch(_input, 8, "P");
  EXPECT_EQ(copyOut(_input, 3), "7P9");
  EXPECT_EQ(takeBytes(_input, 2), "ab");

  EXPECT_EQ(sendCommand(_input, BUF_MODE_WRITE), OV_OK);
  putBytes(_input, "CD");
  sendCommand(_input, BUF_MODE_READ);
  // From 14 only six of the 20 bytes are left: taking seven at once yields nothing, while copyOut
  // yields those six.
  EXPECT_EQ(takeBytes(_input, 7), "");
  EXPECT_EQ(copyOut(_input, 7), "efghij");
  _stream.destroy(0);
  EXPECT_EQ(readFile(_path), "01234567P9abCDefghij");
  EXPECT_FALSE(_stream.writeFailed());
}

TEST_F(RewriteStream, FlushClosesTheFileAndAbortDropsWaitingBytes) {
  putBytes(_input, "kept");
  _stream.flush();
  EXPECT_EQ(readFile(_path), "kept");
  EXPECT_EQ(_input->request(_input, 1), nullptr);
  EXPECT_EQ(_input->confirm(_input, 1), 0u);
  EXPECT_EQ(copyIn(_input, "x"), 0u);
  EXPECT_EQ(seek(0, OV_SEEK_FROM_START), OV_ERR_FAILED);
  EXPECT_EQ(sendPatch(_input, 0, "x"), OV_ERR_FAILED);
  EXPECT_EQ(askInfo(_input, FILESIZE_INFO), 4u);

  _stream.reset();
  copyIn(_stream.input(), "written");
  putBytes(_stream.input(), "waiting");
  _stream.destroy(1);
  EXPECT_EQ(readFile(_path), "written");
}

TEST_F(RewriteStream, FailedCloseReachesTheOwner) {
  putBytes(_input, "too long");
  {
    const FileSizeLimit limit(4);
    // Eight bytes wait and the limit is four, so it is the destroy that fails, and writeFailed has
    // to answer after it.
    _stream.destroy(0);
  }
  EXPECT_TRUE(_stream.writeFailed());
}

TEST(RewriteRecord, ReadModeKeepsAnExistingFile) {
  const TempDir dir;
  EXPECT_EQ(bufstream_rw_new(dir / "missing", 8, true), nullptr);
  const std::string path = dir.write("file", "content");
  bufstream* record = bufstream_rw_new(path, 8, true);
  EXPECT_EQ(askInfo(record, FILESIZE_INFO), 7u);
  EXPECT_EQ(takeBytes(record, 3), "con");
  record->release(record);
  EXPECT_EQ(readFile(path), "content");
}

}  // namespace
