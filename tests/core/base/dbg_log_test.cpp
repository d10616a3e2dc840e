/*
 * Checks the debug log from the outside by matching the complete text it leaves in files, on the
 * standard streams and with receivers. The log is one object for the whole process, so each test
 * sets its target and the fixture puts the target back afterwards. The last tests cover logging
 * during concurrent changes and during exit.
 */
#include "core/base/dbg_log.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <thread>

#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/value/any_dict.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

using testing::ElementsAre;
using testing::MatchesRegex;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

const std::string kStamp = " [0-9]+:[0-9]{2}:[0-9]{2}\\.[0-9]{3} ";

/// The pattern of one line of a file.
std::string line(const std::string& tag, const std::string& text) { return "\\[" + tag + "\\]" + kStamp + text + "\n"; }

// The target is inserted into a regular expression, so callers can pass a pattern such as
// ".*debug.log" in place of the full path.
std::string opening(const std::string& target) {
  return line("INF", "Log file version ([0-9]+\\.){3}[0-9]+ [-0-9]{10} " + target + ", started at [-0-9 :]{23}") +
         line("INF", "Processors: [^\n]*");
}

int init(const Any& target) { return ov_dbg()->init(&target, nullptr); }

struct DbgLog : testing::Test {
  // The variables go first, because init reads them and would follow them again. The folder is a
  // member and so is removed only after the log has let go of its file.
  ~DbgLog() override {
    unsetenv("OVVELMORA_DEBUG");
    unsetenv("OVQUORVEL_DEBUG");
    ov_dbg()->init(nullptr, nullptr);
  }

  const TempDir dir;
  const std::string path = dir / "debug.log";
  const std::string forcedPath = dir / "forced.log";
};

TEST_F(DbgLog, WritesTaggedLinesToAFileAtOnce) {
  dir.write("debug.log", "an old log");
  ASSERT_EQ(init(Any(path).toWString()), OV_OK);
  ov_dbg()->log(OV_LOG_CRITICAL, "%d", 1);
  ov_dbg()->error("e");
  ov_dbg()->warning("w");
  ov_dbg()->info("i");
  ov_dbg()->debug("d");
  ov_dbg()->write("d");
  ov_dbg()->progress("p");
  // logs takes the text as it is, so "100%s" is not a format, and the header level writes no tag.
  ov_dbg()->logs(OV_LOG_HEADER, "100%s");
  // The log still has the file open here, so each line must have reached it without waiting for a
  // close. The old content must be gone, as the pattern covers the whole file.
  EXPECT_THAT(readFile(path), MatchesRegex(opening(".*debug.log") + line("CRT", "1") + line("ERR", "e") +
                                           line("WRN", "w") + line("INF", "i") + line("DBG", "d") + line("DBG", "d") +
                                           line("PRG", "p") + kStamp + "100%s\n"));
}

TEST_F(DbgLog, KeepsItsFileUntilTheTargetChanges) {
  init(path);
  ov_dbg()->info("first");
  // An unchanged target neither empties the file nor repeats the opening lines.
  EXPECT_EQ(init(path), OV_OK);
  {
    const LogCapture log;
    ov_dbg()->info("second");
    // Dropping the file does not affect receivers: the capture still gets the next line.
    ov_dbg()->setLogfile(nullptr);
    ov_dbg()->info("é");
    EXPECT_THAT(log.lines(), ElementsAre("second", "é"));
  }
  EXPECT_THAT(readFile(path), MatchesRegex(opening(".*") + line("INF", "first") + line("INF", "second")));
}

TEST_F(DbgLog, CutsALineAt2047Characters) {
  init(path);
  ov_dbg()->info("%s", std::string(5000, 'x').c_str());
  const std::string content = readFile(path);
  // The limit covers the time stamp as well as the text. The length is 6 for the tag and its
  // space, 2047, and 1 for the line feed, which the terminating null in sizeof accounts for.
  EXPECT_EQ(content.substr(content.rfind("[INF] ")).size(), sizeof "[INF] " + 2047);
}

TEST_F(DbgLog, TheEnvironmentOverridesTheTarget) {
  for (const char* off : {"", "0", "0.log"}) {
    setenv("OVVELMORA_DEBUG", off, 1);
    setenv("OVQUORVEL_DEBUG", forcedPath.c_str(), 1);
    // A different name in each round makes init open a new file. The second variable names a file
    // too, but has no effect while the first one is set.
    const std::string configured = path + off;
    init(configured);
    EXPECT_THAT(readFile(configured), MatchesRegex(opening(".*")));
  }
  unsetenv("OVVELMORA_DEBUG");
  init(path);
  EXPECT_THAT(
      readFile(forcedPath),
      MatchesRegex(line("WRN", "OVQUORVEL_DEBUG variable usage is DEPRECATED. Please use OVVELMORA_DEBUG instead") +
                   opening(".*forced.log")));

  setenv("OVVELMORA_DEBUG", "stdout", 1);
  testing::internal::CaptureStdout();
  ov_dbg()->init(nullptr, nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), MatchesRegex(opening("stdout")));
}

TEST_F(DbgLog, FallsBackToStandardError) {
  CaptureStderr();
  // The call reports the failure and still redirects the log, so the message appears before the
  // opening lines that the next init writes.
  const int status = init(dir / "missing/debug.log");
  init("stderr");
  EXPECT_THAT(GetCapturedStderr(),
              MatchesRegex("\\[DbgLog\\] \\*\\*\\* Failed to open logfile .*missing/debug.log for writing -> "
                           "redirecting output to stderr\n" +
                           opening("stderr")));
  EXPECT_EQ(status, OV_ERR_FILE_WRITE);
}

TEST_F(DbgLog, TheDebugOutputIsStandardErrorWhileItIsTheTarget) {
  CaptureStderr();
  init("dbgout");
  ov_dbg()->error("shown");
  init(Any());
  ov_dbg()->error("dropped");
  EXPECT_THAT(GetCapturedStderr(), MatchesRegex(opening("dbgout") + line("ERR", "shown")));
}

TEST_F(DbgLog, AReceiverMayLogAgain) {
  struct Echo : OvLogBase {
    void logs(int level, const char16_t*) override {
      // The level check ends the recursion, since the echo is itself logged at another level. The
      // file shows the call before the echo, so a line is written before receivers hear of it.
      if (level == OV_LOG_ERROR) ov_dbg()->info("echo");
    }
  } echo;
  init(path);
  ov_dbg()->setLogger(&echo);
  ov_dbg()->error("call");
  ov_dbg()->setLogger(nullptr);
  EXPECT_THAT(readFile(path), MatchesRegex(opening(".*") + line("ERR", "call") + line("INF", "echo")));
}

TEST_F(DbgLog, ReceiversAndFilesComeAndGoWhileAnotherThreadLogs) {
  // The destructor requests the stop and joins, so the writer runs through all rounds.
  std::jthread writer([](std::stop_token stop) {
    while (!stop.stop_requested()) {
      ov_dbg()->info("busy");
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 20; ++round) {
    // On the heap, where a call after its removal would not go unnoticed.
    const auto log = std::make_unique<LogCapture>();
    const Any target = round % 2 ? Any(path) : Any();
    ov_dbg()->setLogfile(&target);
    while (!log->contains("busy")) std::this_thread::yield();
  }
}

void logDuringExit() {
  // Exit handlers run in reverse order. This one is registered before the logs are first used, so
  // it runs after they have finished and its messages must be dropped without harm.
  std::atexit([] {
    ov_log()->error("too late for %d", AnyDict::null()["key"].size());
    ov_dbg()->error("too late");
  });
  init("stderr");
  ov_log()->info("in time");
  std::exit(0);
}

TEST(DbgLogDeathTest, FinishesAtExitAndDropsWhatComesLater) {
  // A fresh process, in which the exit handler is older than the logs.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The closing "$" proves that nothing follows the final line of the log.
  EXPECT_EXIT(logDuringExit(), testing::ExitedWithCode(0), "in time\n" + line("INF", "Log finished.") + "$");
}

}  // namespace
