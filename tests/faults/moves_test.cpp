// Moves whose last step fails, which only an injected fault can make happen.

#include <gmock/gmock.h>

#include <cerrno>
#include <filesystem>

#include "core/base/file.h"
#include "core/base/status.h"
#include "tests/faults/injection.h"
#include "tests/support/files.h"

namespace {

TEST(Moves, ToAnotherFileSystemKeepBothFilesWhenTheTargetsFolderCannotBeSynced) {
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "No second file system";
  for (const bool targetExists : {true, false}) {
    const TempDir here;
    const TempDir there("/dev/shm");
    const std::string source = here.write("a.bin", "newer");
    if (targetExists) there.write("a.bin", "older");
    // The first sync is the copy's own, the second its folder's.
    faults::arm(2, EIO, "fsync");
    EXPECT_NE(OvFile::mv(source, there / "a.bin", true), OV_OK);
    faults::disarm();
    EXPECT_EQ(faults::failedCall(), "fsync");
    ASSERT_TRUE(std::filesystem::exists(source));
    EXPECT_EQ(readFile(source), "newer");
    if (targetExists) {
      EXPECT_THAT(there.names(), testing::ElementsAre("a.bin"));
      EXPECT_EQ(readFile(there / "a.bin"), "older");
    } else {
      EXPECT_THAT(there.names(), testing::IsEmpty());
    }
  }
}

}  // namespace
