/*
 * Checks the file helpers on real files: buffered output with patching and replacement, and input
 * that refuses to leave the file's bounds. A lowered file size limit plays the part of a full
 * disk. The recurring rule is that a failure is reported by the return value and leaves earlier
 * content intact when replacing.
 */
#include "tests/support/files.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/detail/file_id.h"
#include "core/base/detail/input_file.h"
#include "core/base/detail/output_file.h"
#include "core/value/any.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using Mode = OutputFile::Mode;

TEST(OutputFile, WritesPatchesAndUpdates) {
  const TempDir dir;
  const std::string path = dir.write("a", "a longer old content");
  OutputFile file(path);
  file.write("????");
  file.print(" %.1f", 0.5);
  // Fills in the placeholder without moving the write position, so the "!" that follows still
  // lands at the end, giving 9 characters.
  file.writeAt(0, "size", 4);
  file.write("!");
  EXPECT_EQ(file.position(), 9);
  EXPECT_TRUE(file.close());
  EXPECT_TRUE(file.close());
  EXPECT_EQ(readFile(path), "size 0.5!");

  EXPECT_FALSE(file.open(dir / "missing", Mode::Update));
  EXPECT_FALSE(file.write("x") || file.close());
  // Update keeps the content and starts at its beginning, so just the first letter changes.
  EXPECT_TRUE(file.open(path, Mode::Update) && file.write("S") && file.close());
  EXPECT_EQ(readFile(path), "Size 0.5!");
}

TEST(OutputFile, RemembersAFailureUntilItIsClosed) {
  const TempDir dir;
  OutputFile file(dir / "a");
  {
    const FileSizeLimit fullDisk(10);
    // This is far more than the limit allows and too much to linger unnoticed in a buffer, so the
    // write itself fails.
    EXPECT_FALSE(file.write(std::string(100'000, 'x')));
  }
  // The failure sticks although the limit is gone; otherwise a file with a gap could pass as
  // complete.
  EXPECT_FALSE(file.write("there is room again"));
  EXPECT_FALSE(file.close());

  // So little stays in the buffer, and only the close can notice.
  const FileSizeLimit fullDisk(10);
  EXPECT_TRUE(file.open(dir / "a") && file.write("eleven byte"));
  EXPECT_FALSE(file.close());
}

TEST(OutputFile, AReplacementLeavesTheOldFileUntilItIsComplete) {
  const TempDir dir;
  // 255 bytes is the usual limit for a name on Linux, so a temporary name made by lengthening this
  // one would not fit.
  const std::string longestName(255, 'n');
  const std::string path = dir.write(longestName, "old");
  {
    // The file is destroyed without a close, which discards the half-written replacement even
    // though it was flushed.
    OutputFile abandoned(path, Mode::Replace);
    EXPECT_TRUE(abandoned.write("half") && abandoned.flush());
    EXPECT_EQ(readFile(path), "old");
  }
  {
    const FileSizeLimit fullDisk(10);
    EXPECT_FALSE(writeWholeFile(path, "eleven byte"));
    EXPECT_FALSE(writeWholeFile(dir / "new", "eleven byte"));
  }
  for (const std::string& bad : {dir.path(), dir / "missing/a", path + "n", std::string()}) {
    EXPECT_FALSE(writeWholeFile(bad, "new")) << bad;
  }
  EXPECT_EQ(readFile(path), "old");
  EXPECT_TRUE(writeWholeFile(path, "new"));
  EXPECT_EQ(readFile(path), "new");
  // No temporary file may remain, nor the "new" whose writing failed.
  EXPECT_THAT(dir.names(), ElementsAre(longestName));
}

TEST(OutputFile, AReplacementKeepsLinksPermissionsAndPipes) {
  const TempDir dir;
  const std::string real = dir / "sub/real", link = dir / "link";
  fs::create_directory(dir / "sub");
  // The link is relative to its own folder and its target does not exist yet, so the first write
  // has to create it through the link.
  fs::create_symlink("sub/real", link);
  ASSERT_TRUE(writeWholeFile(link, "created"));
  fs::permissions(real, fs::perms(0604));
  ASSERT_TRUE(writeWholeFile(link, "replaced"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(real), "replaced");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0604));
  EXPECT_TRUE(sameFile(link, real));
  EXPECT_FALSE(sameFile(link, dir.path()) || sameFile(dir / "missing", dir / "missing"));

  fs::permissions(real, fs::perms::owner_read);
  // Replacing by rename needs rights on the folder alone, so the file's own protection has to be
  // respected separately. Root may write regardless.
  EXPECT_EQ(writeWholeFile(real, "write-protected"), geteuid() == 0);
  fs::create_symlink("loop", dir / "loop");
  EXPECT_FALSE(writeWholeFile(dir / "loop", "nowhere"));

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_TRUE(writeWholeFile("/proc/self/fd/" + std::to_string(ends[1]), "piped"));
  // The reader sees the end of the pipe only once the writing end is closed.
  close(ends[1]);
  EXPECT_EQ(readWholeFile("/proc/self/fd/" + std::to_string(ends[0])), "piped");
  close(ends[0]);
}

TEST(InputFile, StaysInsideTheFile) {
  const TempDir dir;
  InputFile file(dir.write("a", "0123456789"));
  EXPECT_EQ(file.size(), 10);
  EXPECT_TRUE(file.holds(10, 0));
  // 4 + 7 is one past the end, and 2 + UINT64_MAX would wrap round to 1 if simply added.
  EXPECT_FALSE(file.holds(4, 7) || file.holds(2, UINT64_MAX));

  char text[5] = {};
  EXPECT_TRUE(file.readAt(2, text, 4));
  EXPECT_STREQ(text, "2345");
  // The position is 6 after the read, so skipping 5 would reach 11. Refused moves leave it there,
  // and skipping 1 then leaves 3 bytes.
  EXPECT_FALSE(file.seek(11) || file.seek(-1) || file.skip(5) || file.skip(UINT64_MAX));
  EXPECT_TRUE(file.skip(1));
  EXPECT_EQ(file.remaining(), 3);
  EXPECT_FALSE(file.read(text, 4));
  // Asking for more than remains is refused but does not count as a read error.
  EXPECT_FALSE(file.failed());
  EXPECT_TRUE(file.readAt(0, text, 4));
  EXPECT_STREQ(text, "0123");
  EXPECT_FALSE(file.open(dir.path()) || file.read(text, 1));
}

TEST(InputFile, ReadsAWholeFileOrNothing) {
  const TempDir dir;
  const std::string content = std::string(40'000, '\0') + "end";
  // Compared inside EXPECT_TRUE, so a mismatch does not print 40,000 null characters.
  EXPECT_TRUE(readWholeFile(dir.write("a", content)) == content);
  EXPECT_EQ(readWholeFile(dir.write("empty", "")), "");
  EXPECT_EQ(readWholeFile(dir / "missing"), std::nullopt);
  EXPECT_EQ(readWholeFile("/proc/self/mem"), std::nullopt);  // It opens, but nothing is mapped at its start.
}

}  // namespace
