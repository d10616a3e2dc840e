/*
 * Runs OvFile against real files in temporary folders: queries, folders, moves, sequences,
 * environment folders, gzip and streams. Most operations are checked twice, by their result and by
 * what is left on disk, because a refused or failed call must not harm existing data. Some tests
 * change the working directory or environment variables, which belong to the whole process, so the
 * order of the steps within them matters.
 */
#include "core/base/file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "core/base/status.h"
#include "core/base/util.h"
#include "core/value/any_vector.h"
#include "core/value/date_time.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

// Follows links. A path that cannot be examined gives a zeroed structure, not an error.
struct stat statusOf(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status;
}

// Sets access and modification time alike. A failed ASSERT here ends this helper, not the test
// that called it.
void setModified(const std::string& path, timespec time) {
  const timespec times[] = {time, time};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The generator keeps its default seed, so a size gives the same bytes in each run. Such bytes
// hardly compress, which lets tests count on a gzip file about as large as its content.
std::string noise(size_t size) {
  std::minstd_rand random;
  std::string bytes(size, 0);
  for (char& byte : bytes) byte = char(random() >> 8);
  return bytes;
}

int compress(const std::string& path, const std::string& content) {
  return OvFile::compress(path, reinterpret_cast<const unsigned char*>(content.data()), int(content.size()));
}

TEST(File, TellsKindLengthAndLocalTime) {
  const TempDir dir;
  const std::string file = dir.write("a", "12345");
  EXPECT_TRUE(OvFile::isFile(dir.path() + "\\a") && OvFile::isDir(dir.path()));
  EXPECT_FALSE(OvFile::isDir(file) || OvFile::isFile(dir.path()) || OvFile::isFile(dir / "b"));
  EXPECT_EQ(OvFile::flength(file), 5);
  EXPECT_EQ(OvFile::flength(dir.path()), -1);

  // In POSIX notation "XYZ-2" lies two hours east of UTC, so 01:46:40 reads as 03:46:40. The
  // 123,456,789 nanoseconds are cut to 123 milliseconds.
  setenv("TZ", "XYZ-2", 1);
  setModified(file, {1'000'000'000, 123'456'789});  // 2001-09-09 01:46:40 UTC
  EXPECT_EQ(OvFile::lastModified(file), (OvDateTime{{9, 9, 2001}, {3, 46, 40, 123, 0}}));
  EXPECT_EQ(OvFile::lastModified(dir / "b"), OvDateTime());
}

TEST(File, MakesListsAndRemovesFolders) {
  const TempDir dir;
  // The names below are relative to this folder. The test leaves it at the end, so that later
  // tests do not start in it.
  fs::current_path(dir.path());
  // mkdir makes one level and fails as "a" does not exist; mkpath makes the missing levels and
  // accepts those already there.
  EXPECT_EQ(OvFile::mkdir("a/b"), -1);
  EXPECT_EQ(OvFile::mkpath(u"a\\b//c/"), 0);
  EXPECT_EQ(OvFile::mkpath("a/b"), 0);
  dir.write("a/z", "file");
  // The byte 0xFF is not valid UTF-8. Removing a/b/c below shows that such a name is still found
  // and deleted.
  dir.write("a/b/c/\xFF", "");
  // A regular file blocks the path both as its last step and on the way.
  EXPECT_EQ(OvFile::mkpath("a/z"), -1);
  EXPECT_EQ(OvFile::mkpath("a/z/y"), -1);

  EXPECT_EQ(OvFile::ls("a"), AnyVector("a/b", "a/z"));
  // The listed names take the width of the argument.
  EXPECT_EQ(OvFile::ls(u"a", OV_LS_NO_FOLDERS), AnyVector(Any(u"a/z")));
  EXPECT_EQ(OvFile::rm("a/b"), -1);
  EXPECT_EQ(OvFile::rmdir(u"a/b/c"), 0);
  // The subfolder "b" makes this fail, but the file "z" is gone afterwards: a failed rmdir does
  // not put back what it deleted.
  EXPECT_EQ(OvFile::rmdir("a"), -1);
  EXPECT_EQ(OvFile::ls("a"), AnyVector(Any("a/b")));
  fs::current_path("/");
}

TEST(File, RemovingAFolderTouchesNothingOutsideIt) {
  const TempDir dir;
  const std::string outside = dir.write("precious", "footage");
  // On Linux the backslash is part of this file's name. Turned into a slash, it would lead to
  // watch/../precious, the file that has to survive.
  dir.write("watch/..\\precious", "");
  fs::create_directory_symlink(dir.path(), dir / "watch/link");
  fs::current_path(dir.path());
  EXPECT_EQ(OvFile::rmdir("watch/link"), -1);
  // With a slash at the end the system would resolve the link to its folder, so this spelling
  // needs its own check.
  EXPECT_EQ(OvFile::rmdir("watch/link/"), -1);
  // Fails because of the link inside, which must be neither followed nor emptied.
  EXPECT_EQ(OvFile::rmdir(dir / "watch"), -1);
  EXPECT_EQ(OvFile::rmdir(""), -1);
  EXPECT_EQ(readFile(outside), "footage");
  fs::current_path("/");
}

// However the name reaches the folder, through "." or "..", a link on its last step is refused.
TEST(File, AFolderThatANameReachesThroughALinkIsNotRemoved) {
  const TempDir dir;
  const std::string precious = dir.write("outside/precious", "footage");
  dir.write("outside/sub/take", "");
  dir.write("watch/sub/take", "");
  fs::create_directory_symlink(dir / "outside", dir / "watch/lnkdir");
  fs::create_directory_symlink(dir / "outside/sub", dir / "watch/lnksub");
  fs::current_path(dir / "watch");
  // "lnksub/.." leads to "outside", the parent of the link's target, not back to "watch".
  // Shortening the name as text would therefore pick the wrong folder. The last entry repeats the
  // first as an absolute wide path.
  for (const Any& name : {Any("lnkdir/."), Any("lnkdir/./"), Any("sub/../lnkdir/."), Any("lnkdir/sub/.."),
                          Any("lnksub/.."), Any(Any(dir / "watch/lnkdir/.").toWString())}) {
    EXPECT_EQ(OvFile::rmdir(name), -1) << name.utf8();
  }
  EXPECT_EQ(readFile(precious), "footage");
  // A link on the way to a folder within the one that it leads to is followed.
  EXPECT_EQ(OvFile::rmdir("lnkdir/sub"), 0);
  EXPECT_FALSE(fs::exists(dir / "outside/sub"));
  // A dot at the end is no ground for refusal when the step before it is a real folder.
  EXPECT_EQ(OvFile::rmdir("sub/."), 0);
  EXPECT_FALSE(fs::exists(dir / "watch/sub"));
  fs::current_path("/");
}

TEST(File, AFailedOrNeedlessMoveChangesNothing) {
  const TempDir dir;
  const std::string a = dir.write("a", "first"), b = dir.write("b", "second");
  fs::create_directory(dir / "folder");
  fs::create_directory(dir / "other");
  fs::create_symlink("a", dir / "link");
  // The last three rows name one file in two ways, by "./a", by itself and through a link. They
  // succeed without doing anything; deleting the target first would destroy the only copy. Folders
  // are not replaced, even by another folder and with overwrite set.
  const struct {
    const char *from, *to;
    bool overwrite;
    int result;
  } cases[] = {{"a", "b", false, -1},     {"missing", "b", true, -1},    {"a", "missing/c", true, -1},
               {"a", "folder", true, -1}, {"other", "folder", true, -1}, {"a", "./a", true, 0},
               {"a", "a", false, 0},      {"link", "a", true, 0}};
  for (auto [from, to, overwrite, result] : cases) {
    EXPECT_EQ(OvFile::mv(dir / from, dir / to, overwrite), result) << from << " to " << to;
    EXPECT_EQ(readFile(a) + readFile(b), "firstsecond");
  }

  EXPECT_EQ(OvFile::mv(a, Any(dir / "c").toWString()), 0);
  EXPECT_EQ(OvFile::mv(dir / "c", b, true), 0);
  EXPECT_EQ(readFile(b), "first");
  // "link" is still here, though it now points to a name that was moved away.
  EXPECT_THAT(dir.names(), ElementsAre("b", "folder", "link", "other"));
}

TEST(File, MovesToAnotherFileSystemOrLeavesBothFiles) {
  const TempDir here;
  // A rename works only within one file system, so different device numbers are needed to make mv
  // copy.
  if (!fs::is_directory("/dev/shm") || statusOf("/dev/shm").st_dev == statusOf(here.path()).st_dev) {
    GTEST_SKIP() << "no second file system";
  }
  const TempDir there("/dev/shm");
  const std::string content = noise(1'500'000);
  const std::string source = here.write("clip", content), target = there.write("clip", "old");
  chmod(source.c_str(), 0640);
  setModified(source, {1'000'000'000, 0});

  // Without the overwrite flag an existing target is refused on this route too.
  EXPECT_EQ(OvFile::mv(source, target), -1);
  {
    // One byte less than the content, so the copy gets nearly to its end before it fails. The old
    // target must stay readable and no partial file may remain.
    const FileSizeLimit fullDisk(content.size() - 1);
    EXPECT_EQ(OvFile::mv(source, target, true), -1);
  }
  EXPECT_EQ(readFile(target), "old");
  EXPECT_THAT(there.names(), ElementsAre("clip"));

  EXPECT_EQ(OvFile::mv(source, target, true), 0);
  EXPECT_TRUE(readFile(target) == content);
  // The copy takes over permissions and modification time, as a rename would have kept them.
  EXPECT_EQ(statusOf(target).st_mode & 0777, 0640u);
  EXPECT_EQ(statusOf(target).st_mtime, 1'000'000'000);
  EXPECT_THAT(here.names(), IsEmpty());
  EXPECT_THAT(there.names(), ElementsAre("clip"));

  // Not even root can delete this source, so the finished copy has to be taken back.
  EXPECT_EQ(OvFile::mv("/proc/self/fdinfo/2", target, true), -1);
  EXPECT_EQ(OvFile::mv("/proc/self/fdinfo/2", there / "new"), -1);
  EXPECT_TRUE(readFile(target) == content);
  EXPECT_THAT(there.names(), ElementsAre("clip"));
}

TEST(File, FindsTheNumbersOfASequence) {
  const TempDir dir;
  // For img007.png three names match: 000, 002 and 010. The number needs the same count of digits,
  // which rules out 0003, and the extension matches in either case. The others differ in prefix or
  // extension, or have something else than digits in the number's place.
  for (const char* name : {"img010.png", "img000.png", "img002.PNG", "img0003.png", "img1ab.png", "img-04.png",
                           "img005.apng", "pic006.png", "solo7.png", "t99999999998.png", "t99999999999.png"}) {
    dir.write(name, "");
  }
  // The named file itself need not exist. A single digit as in "solo7" counts as no number, giving
  // 0 digits, while the eleven digits of t99999999999 are counted but give no list, being too
  // large for an int.
  const struct {
    Any path;
    AnyVector numbers;
    int digits;
  } cases[] = {{dir / "img007.png", {0, 2, 10}, 3}, {Any(dir / "img007.png").toWString(), {0, 2, 10}, 3},
               {dir / "solo7.png", {}, 0},          {dir / "img.png", {}, 0},
               {dir / "t99999999999.png", {}, 11},  {"img007.png", {}, 3}};
  for (const auto& [path, numbers, digits] : cases) {
    // Starts at -1, a value no row expects, so a call that leaves it alone is noticed.
    int found = -1;
    EXPECT_EQ(OvFile::numberedSequence(path, &found), numbers) << path.utf8();
    EXPECT_EQ(found, digits) << path.utf8();
  }
}

TEST(File, PrefersTheEnginesOwnVariablesForItsFolders) {
  const std::string testHome = OvFile::homeDir().utf8(), testTemp = OvFile::tempDir().utf8();
  // With TMPDIR gone and none of the others set yet, the fallback is "/tmp/".
  unsetenv("TMPDIR");
  EXPECT_EQ(OvFile::tempDir(), "/tmp/");
  const struct {
    const char *variable, *value, *home, *temp;
  } steps[] = {{"HOME", "/h", "/h", "/tmp/"},      {"TMPDIR", "/a/", "/h", "/a/"}, {"HOMEDRIVE", "/d", "/h", "/a/"},
               {"HOMEPATH", "/p", "/d/p", "/a/"},  {"TMP", "/b", "/d/p", "/b/"},   {"TEMP", "", "/d/p", "/b/"},
               {"USERPROFILE", "/u", "/u", "/b/"}, {"TEMP", "/c", "/u", "/c/"}};
  for (auto [variable, value, home, temp] : steps) {
    setenv(variable, value, 1);
    EXPECT_EQ(OvFile::homeDir(), home) << variable;
    EXPECT_EQ(OvFile::tempDir(), temp) << variable;
  }

  // All go first, since a TEMP left behind would win over the TMPDIR restored below.
  for (const auto& step : steps) unsetenv(step.variable);
  setenv("HOME", testHome.c_str(), 1);
  setenv("TMPDIR", testTemp.c_str(), 1);
}

TEST(File, CompressesToGzipAndBack) {
  const TempDir dir;
  const std::string path = dir / "a.gz";
  // From a single byte to one more than twice 204800, so data larger than one buffer of that size
  // is covered.
  for (const size_t size : {1, 204800, 409601}) {
    const std::string content = noise(size);
    ASSERT_EQ(compress(path, content), 0);
    // These two bytes open each gzip file.
    EXPECT_TRUE(readFile(path).starts_with("\x1F\x8B"));
    Any out;
    ASSERT_EQ(OvFile::decompress(path, out), 0);
    EXPECT_TRUE(out == Any(static_cast<const void*>(content.data()), int(size))) << size;
  }

  Any out;
  // A file without the gzip header is handed over as it is.
  EXPECT_EQ(OvFile::decompress(dir.write("plain", "text"), out), 0);
  EXPECT_EQ(out, Any(static_cast<const void*>("text"), 4));
  ASSERT_EQ(compress(path, ""), 0);
  EXPECT_EQ(OvFile::decompress(path, out), 0);
  // Compressing nothing makes a proper file, but reading it back leaves no valid value.
  EXPECT_FALSE(out.isValid());
}

TEST(File, ReportsGzipFilesThatAreDamagedOrCannotBeWritten) {
  const TempDir dir;
  const std::string path = dir / "a.gz";
  ASSERT_EQ(compress(path, noise(1000)), 0);
  const std::string whole = readFile(path);
  {
    const FileSizeLimit fullDisk(100);
    EXPECT_EQ(compress(path, noise(2000)), -1);
  }
  // The failed write must not have touched the earlier file of the same name.
  EXPECT_EQ(readFile(path), whole);
  EXPECT_EQ(compress(dir / "missing/a.gz", "x"), -1);

  std::string flipped = whole;
  flipped[500] ^= 1;
  for (const std::string& bad :
       {dir.write("half", whole.substr(0, 500)), dir.write("flipped", flipped),
        dir.write("no trailer", whole.substr(0, whole.size() - 1)), dir / "missing", dir.path()}) {
    Any out = "untouched";
    EXPECT_EQ(OvFile::decompress(bad, out), -1) << bad;
    // On failure the caller's value stays, even if part of the data could be unpacked.
    EXPECT_EQ(out, "untouched");
  }
}

// A pipe that no one writes would hold them until someone does, and a device has no length to walk.
TEST(File, ReadersThatSeekRefuseWhatIsNoRegularFileAtOnce) {
  const struct {
    const char* what;
    std::function<int(const std::string&)> read;
    int refused;
    const char* message;
  } readers[] = {{"length", [](const std::string& path) { return int(OvFile::flength(path)); }, -1, "No length for "},
                 {"decompress",
                  [](const std::string& path) {
                    Any out;
                    return OvFile::decompress(path, out);
                  },
                  OV_ERR_FAILED, "Cannot decompress "},
                 {"rotation", [](const std::string& path) { return OvUtil::getMp4Rotation(path); }, OV_ERR_FILE_READ,
                  "Cannot read the rotation of "}};
  for (const auto& [what, read, refused, message] : readers) {
    SCOPED_TRACE(what);
    const TempDir dir;
    const LogCapture log;
    // The read runs against a pipe, where a plain open for reading would wait for a writer.
    EXPECT_EQ(openOfPipe(dir / "fifo", [&] { return read(dir / "fifo"); }), refused);
    EXPECT_TRUE(log.contains(message + dir / "fifo" + ": it is a pipe", OV_LOG_ERROR));
    EXPECT_EQ(read("/dev/null"), refused);
    EXPECT_TRUE(log.contains(std::string(message) + "/dev/null: it is not a regular file", OV_LOG_ERROR));
  }
}

TEST(File, StreamsReachBeyondFourGigabytes) {
  // 5 GiB does not fit in 32 bits; an offset cut to that size would land at 1 GiB. The skipped
  // part is a hole, so the file takes little disk space.
  constexpr long long kFar = 5LL << 30;
  const TempDir dir;
  void* file = OvFile::fopen(dir / "sparse", "w+b");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(OvFile::fseek64(file, kFar, SEEK_SET), 0);
  EXPECT_EQ(OvFile::fprintf(file, "%.1f", 0.5), 3);
  // Returns items, not bytes: two of two bytes each.
  EXPECT_EQ(OvFile::fwrite_("abcd", 2, 2, file), 2);
  // Three and four bytes were written, so going back 7 returns to kFar. C also requires such a
  // seek between writing and reading on one stream.
  EXPECT_EQ(OvFile::fseek64(file, -7, SEEK_CUR), 0);
  EXPECT_EQ(OvFile::flength(file), kFar + 7);
  // Asking for the length must not move the position, or the read below would start elsewhere.
  EXPECT_EQ(OvFile::ftell(file), kFar);
  char text[10] = {};
  // Nine bytes are asked for and seven are left. The zeroed array ends the text.
  EXPECT_EQ(OvFile::fread_(text, 1, 9, file), 7);
  EXPECT_STREQ(text, "0.5abcd");
  EXPECT_EQ(OvFile::fclose(file), 0);
}

}  // namespace
