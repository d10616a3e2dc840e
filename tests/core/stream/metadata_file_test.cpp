/*
 * Takes a metadata store through the two passes of an encoder: numbered files are opened, written,
 * closed, read back and deleted by commands. The index at the end of a command picks the file,
 * whose name is the store's name with .md and that index. The files last until the store's owner
 * is destroyed or initialised again, which removes those the store made.
 */
#include "core/stream/metadata_file.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "core/base/status.h"
#include "tests/support/assertions.h"
#include "tests/support/files.h"
#include "tests/support/streams.h"

namespace {

namespace fs = std::filesystem;

class Metadata : public testing::Test {
 protected:
  Metadata() {
    _file.init(_dir / "pass\xe9", false);
    _store = _file.metadata();
  }

  std::string path(int index) const { return _dir / ("pass\xe9.md" + std::to_string(index)); }

  TempDir _dir;
  OvMetadataFile _file;
  metadata_storage* _store;
};

TEST_F(Metadata, SecondPassReadsWhatTheFirstWrote) {
  EXPECT_EQ(sendInfo(_store, MD_WRITE, 11, 7), OV_ERR_FAILED);
  ASSERT_EQ(sendCommand(_store, MD_OPEN_WRITE, 7), OV_OK);
  EXPECT_EQ(sendCommand(_store, MD_OPEN_WRITE, 7), OV_ERR_FAILED);
  // Not refused because 7 is open: the next test has 0 and 3 open together.
  EXPECT_EQ(sendCommand(_store, MD_OPEN_WRITE, 8), OV_ERR_FAILED);
  EXPECT_EQ(sendInfo(_store, MD_WRITE, 11, 7), OV_OK);
  EXPECT_EQ(askInfo<uint32_t>(_store, MD_SIZE, 7), 4u);
  EXPECT_EQ(sendInfo(_store, MD_WRITE, 22, 7), OV_OK);
  EXPECT_EQ(_store->auxinfo(_store, 7, MD_WRITE, this, 0), OV_ERR_FAILED);
  EXPECT_EQ(sendCommand(_store, MD_CLOSE, 7), OV_OK);
  EXPECT_EQ(fs::status(path(7)).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_EQ(sendCommand(_store, MD_OPEN_READ, 7), OV_OK);
  EXPECT_EQ(askInfo<int>(_store, MD_READ, 7), 11);
  // Asking for the size between two reads gives the whole 8 bytes and does not move the read
  // position, so 22 comes next.
  EXPECT_EQ(askInfo<uint32_t>(_store, MD_SIZE, 7), 8u);
  EXPECT_EQ(askInfo<int>(_store, MD_READ, 7), 22);
  EXPECT_EQ(sendInfo(_store, MD_READ, 0, 7), OV_ERR_FAILED);
  EXPECT_EQ(sendCommand(_store, MD_REWIND, 7), OV_OK);
  EXPECT_EQ(askInfo<int>(_store, MD_READ, 7), 11);

  EXPECT_EQ(sendCommand(_store, MD_DELETE, 7), OV_ERR_FAILED);
  sendCommand(_store, MD_CLOSE, 7);
  EXPECT_EQ(sendCommand(_store, MD_DELETE, 7), OV_OK);
  // Deleting a file that is already gone counts as success, while deleting one that is still open,
  // as above, fails.
  EXPECT_EQ(sendCommand(_store, MD_DELETE, 7), OV_OK);
  EXPECT_EQ(sendCommand(_store, MD_OPEN_READ, 7), OV_ERR_FAILED);
}

TEST_F(Metadata, FilesGoWithTheStoreAndADummyHasNone) {
  sendCommand(_store, MD_OPEN_WRITE, 0);
  sendCommand(_store, MD_OPEN_WRITE, 3);
  _store->close(_store, 0);
  EXPECT_TRUE(fs::exists(path(3)));

  // Closing the store left its files in place; it is this second init that removes those of the
  // store before it.
  _file.init("name", true);
  EXPECT_TRUE(fs::is_empty(_dir.path()));
  EXPECT_EQ(_file.metadata(), nullptr);
  EXPECT_TRUE(_file.inited() && _file.isDummy() && _file.filename() == Any("name"));
  EXPECT_ASSERTION(_file.init("", false));
}

// Only what the store made goes with it: a file that was there under one of its names is neither written nor removed.
TEST_F(Metadata, AFileOfBeforeIsLeftAsItWas) {
  const std::string before = _dir.write("pass\xe9.md1", "not the store's");
  EXPECT_EQ(sendCommand(_store, MD_OPEN_WRITE, 1), OV_ERR_FAILED);
  // Success here does not mean that the file is gone: the store did not make it, so it stays, as
  // the last line checks.
  EXPECT_EQ(sendCommand(_store, MD_DELETE, 1), OV_OK);
  ASSERT_EQ(sendCommand(_store, MD_OPEN_WRITE, 0), OV_OK);
  ASSERT_EQ(sendCommand(_store, MD_CLOSE, 0), OV_OK);
  // Its own file it may write again.
  ASSERT_EQ(sendCommand(_store, MD_OPEN_WRITE, 0), OV_OK);
  _file.destroy(0);
  EXPECT_FALSE(fs::exists(path(0)));
  EXPECT_EQ(readFile(before), "not the store's");
}

TEST_F(Metadata, PlantedLinkIsNotFollowed) {
  const std::string victim = _dir.write("victim", "precious");
  fs::create_symlink(victim, path(0));
  EXPECT_EQ(sendCommand(_store, MD_OPEN_WRITE), OV_ERR_FAILED);
  EXPECT_EQ(sendCommand(_store, MD_OPEN_READ), OV_ERR_FAILED);
  _file.destroy(0);
  EXPECT_EQ(readFile(victim), "precious");
}

TEST_F(Metadata, CloseTellsWhenTheLastBytesWereLost) {
  sendCommand(_store, MD_OPEN_WRITE);
  sendInfo(_store, MD_WRITE, 11);
  const FileSizeLimit limit(2);
  // The int takes 4 bytes and the limit is 2. Written bytes may wait until the close, so its
  // result has to be checked too.
  EXPECT_EQ(sendCommand(_store, MD_CLOSE), OV_ERR_FAILED);
}

}  // namespace
