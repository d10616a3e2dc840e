/*
 * Checks the platform layer against real folders and files: listing by ending, opening files,
 * classifying paths, measuring free space, locating the library and its fonts, and tracing. Most
 * inputs come in narrow and wide form, since the width of the argument also decides the form of
 * the result or message. Log captures confirm the reasons given for refused input.
 */
#include "core/arch/platform.h"

#include <fcntl.h>
#include <gmock/gmock.h>

#include <filesystem>

#include "core/base/dbg_log.h"
#include "core/base/detail/file_ptr.h"
#include "core/base/file.h"
#include "core/value/any_vector.h"
#include "tests/support/assertions.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(Listing, MatchesEndingsWithoutRegardToCaseAndSorts) {
  const TempDir dir;
  for (const char* name : {"b.wav", "a.WAV", ".hidden.wav", "c.wave", "[x].mp?", "z_PLUGIN.dll", "y_plugin.so",
                           "x_plugin.so.1", "..\\..\\escape.wav"}) {
    // On this platform a backslash is an ordinary character in a name, so the last entry is a
    // single file in this folder. The listing leaves it out and logs it, as its name would read as
    // a path leading outside.
    dir.write(name, "");
  }
  const LogCapture log;
  // The list starts filled to show that a listing replaces its content.
  AnyVector out(1, 2);
  get_folder_files_by_ext(dir.path(), ".wav", &out);
  EXPECT_EQ(out, AnyVector(dir / ".hidden.wav", dir / "a.WAV", dir / "b.wav"));
  EXPECT_TRUE(log.contains("escape.wav"));

  // The dot is optional and the question mark is literal, so "mp?" finds the file of that ending
  // while "wa?" below finds nothing. A wide folder yields wide paths.
  get_folder_files_by_ext(Any(dir.path()).toWString(), "mp?", &out);
  EXPECT_EQ(out, AnyVector(Any(dir / "[x].mp?").toWString()));
  get_folder_files_by_ext(dir.path(), "wa?", &out);
  EXPECT_TRUE(out.empty());
  get_folder_files_by_ext(dir.path(), "*", &out);
  // Nine names less the rejected one make 8, and the entries "." and ".." bring the total to 10.
  EXPECT_EQ(out.size(), 10);
  EXPECT_EQ(out[1], Any(dir / ".."));
  get_folder_plugin_dlls(dir.path(), &out);
  // Both endings are merged into one sorted list; "x_plugin.so.1" ends in neither.
  EXPECT_EQ(out, AnyVector(dir / "y_plugin.so", dir / "z_PLUGIN.dll"));
}

TEST(Listing, SaysWhyItFoundNothing) {
  const TempDir dir;
  const struct {
    Any folder;
    const char *pluginMessage, *fileMessage;
  } cases[] = {
      {"/no/such", "get_folder_pluginsA - invalid folder: /no/such",
       "get_folder_files_by_extA - invalid folder: /no/such"},
      {u"", "Invalid wfolder", "Invalid (w)folder"},
      {dir.path(), "get_folder_pluginsA - no dll's found", "get_folder_files_by_extA - no files found: *.avi"},
      {Any(dir.path()).toWString(), "get_folder_plugin_dllsW - no dll's found.",
       "get_folder_files_by_extW - no files found: *.avi"},
  };
  for (const auto& [folder, pluginMessage, fileMessage] : cases) {
    const LogCapture log;
    AnyVector plugins(1, 2), files(1, 2);
    get_folder_plugin_dlls(folder, &plugins);
    get_folder_files_by_ext(folder, ".avi", &files);
    EXPECT_TRUE(plugins.empty() && files.empty());
    // An unusable folder is an error for the plugin listing, but a folder without plugins is just
    // a debug message. The file listing stays at debug level in both cases.
    EXPECT_TRUE(log.contains(pluginMessage, OvFile::isDir(folder) ? OV_LOG_DEBUG : OV_LOG_ERROR)) << pluginMessage;
    EXPECT_TRUE(log.contains(fileMessage, OV_LOG_DEBUG)) << fileMessage;
  }
}

TEST(OvFopen, TakesEitherSeparatorAndWidthButNoFolder) {
  const TempDir dir;
  dir.write("sub/é.txt", "x");
  const FilePtr file = openFile(Any(dir / "sub\\é.txt").toWString(), "rb");
  ASSERT_TRUE(file);
  EXPECT_EQ(std::fgetc(file.get()), 'x');
  // Without this flag, programs started later would inherit the open file.
  EXPECT_TRUE(fcntl(fileno(file.get()), F_GETFD) & FD_CLOEXEC);

  const LogCapture log;
  // A plain fopen can open a folder for reading on Linux, so the refusal needs a check of its own.
  EXPECT_EQ(ovfopen(dir.path(), "rb"), nullptr);
  EXPECT_TRUE(log.contains("ovfopen: failed to open '" + dir.path() + "' in mode 'rb'"));
  EXPECT_ASSERTION(OvFopen(5, "rb"));
}

TEST(Platform, KnowsAbsolutePathsAndTheirFreeSpace) {
  for (const char* path : {"/", "/a", "C:\\x", "c:/", "\\\\server"})
    EXPECT_TRUE(ov_arch_is_absolute_path(path)) << path;
  // A drive counts only with a letter, a colon and a separator, and a lone leading backslash is
  // not enough.
  for (const char* path : {"", "a/b", "C:", "a:b.mp4", "1:/x", "\\x"}) {
    EXPECT_FALSE(ov_arch_is_absolute_path(path)) << path;
  }

  const TempDir dir;
  // The space is that of the containing folder, so the file itself need not exist.
  EXPECT_GT(ov_arch_free_disk_space(dir / "not yet written.avi"), 1u);
  // The result 1 stands for failure. Cutting "/a" down to its folder has to leave "/" and not an
  // empty path.
  EXPECT_NE(ov_arch_free_disk_space("/a"), 1u);
  for (const Any& path : {Any("./a.avi"), Any(dir / "missing/a.avi"), Any(5)}) {
    EXPECT_EQ(ov_arch_free_disk_space(path), 1u);
  }
}

TEST(Platform, FindsTheLibraryAndItsFonts) {
  EXPECT_TRUE(core_library_path().isWString());
  const struct {
    Any path;
    const char* name;
  } cases[] = {{core_library_path(), "libovplugcore.so"},
               {ov_arch_default_font_file(), "Sans-Regular"},
               {ov_arch_default_font_file_italic(), "Sans-Italic"},
               {ov_arch_default_font_file_bold(), "Sans-Bold"},
               {ov_arch_default_mono_font_file(), "Mono-Bold"}};
  for (const auto& [path, name] : cases) {
    EXPECT_THAT(path.utf8(), HasSubstr(name));
    EXPECT_TRUE(std::filesystem::is_regular_file(path.utf8())) << name;
  }
}

TEST(Platform, TracesOnlyForTheDebugOutputTarget) {
  testing::internal::CaptureStderr();
  debug_trace("before");
  const Any target = "dbgout";
  // The trace follows the log's current target, so the same call is silent before this line and
  // after the reset.
  ov_dbg()->setLogfile(&target);
  debug_trace1("[tag]", "during");
  ov_dbg()->setLogfile(nullptr);
  debug_trace1("[tag]", "after");
  const std::string output = testing::internal::GetCapturedStderr();
  EXPECT_THAT(output, HasSubstr("[tag] during\n"));
  EXPECT_THAT(output, Not(HasSubstr("before")));
  EXPECT_THAT(output, Not(HasSubstr("after")));
}

}  // namespace
