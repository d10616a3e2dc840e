// Moves whose last steps fail, which only an injected fault can make happen.

#include <gmock/gmock.h>

#include <cerrno>
#include <filesystem>

#include "core/base/file.h"
#include "core/base/status.h"
#include "tests/faults/injection.h"
#include "tests/support/files.h"

namespace {

// A move to another file system copies the file, gives an old target a second name, renames the copy onto the target,
// syncs the target's folder and only then removes the source. A folder that cannot be synced keeps both files, unless
// the process may only write to it (a drop folder), which it cannot open to sync: that is no failure. An old target
// that cannot have a second name stops the move, unless its file system has no such names at all.
TEST(Moves, ToAnotherFileSystemKeepBothFilesWhenTheTargetsFolderCannotBeSynced) {
  if (!faults::secondFileSystem()) GTEST_SKIP() << "No second file system";
  const struct {
    const char* call;
    int number;  // Of the opens and syncs, the first is the copy's own, the second its folder's.
    int error;
    bool moves;
  } cases[] = {{"fsync", 2, EIO, false},
               {"open", 2, EIO, false},
               {"open", 2, EACCES, true},
               {"link", 1, EIO, false},
               {"link", 1, EPERM, true}};
  for (const auto& [call, number, error, moves] : cases) {
    for (const bool targetExists : {true, false}) {
      if (!targetExists && call == std::string("link")) continue;
      SCOPED_TRACE(testing::Message() << call << " failing with " << error << (targetExists ? ", onto a file" : ""));
      const TempDir here;
      const TempDir there("/dev/shm");
      const std::string source = here.write("a.bin", "newer");
      if (targetExists) there.write("a.bin", "older");
      faults::arm(number, error, call);
      EXPECT_EQ(OvFile::mv(source, there / "a.bin", true), moves ? OV_OK : OV_ERR_FAILED);
      faults::disarm();
      EXPECT_EQ(faults::failedCall(), call);
      EXPECT_EQ(std::filesystem::exists(source), !moves);
      if (!moves) {
        EXPECT_EQ(readFile(source), "newer");
      }
      if (targetExists || moves) {
        EXPECT_THAT(there.names(), testing::ElementsAre("a.bin"));
        EXPECT_EQ(readFile(there / "a.bin"), moves ? "newer" : "older");
      } else {
        EXPECT_THAT(there.names(), testing::IsEmpty());
      }
    }
  }
}

}  // namespace
