/*
 * Tests OvLogBuffer, which stores messages, counts errors and warnings, passes text on to the log
 * and can mirror it to a file. The tests read messages back as dictionaries and compare them with
 * the log, the counters or the file. Failures of the mirror file appear as warnings in the buffer
 * itself, so several tests look at how such a warning mixes with ordinary messages. The last one
 * uses the shared ov_log() from several threads.
 */
#include "core/base/log_buffer.h"

#include <gmock/gmock.h>

#include <climits>
#include <thread>
#include <vector>

#include "core/base/status.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

// Has the form in which the buffer hands out an entry, so whole lists can be compared.
AnyDict message(int level, const Any& text) { return AnyDict("type", level, "text", text); }

AnyVector messagesOf(const OvLogBuffer& buffer) {
  AnyVector messages;
  buffer.getAll(messages);
  return messages;
}

TEST(LogBuffer, KeepsCountsAndForwardsMessages) {
  const LogCapture log;
  OvLogBuffer buffer;
  // The argument holds a "%s" of its own, which must survive both storing and forwarding.
  buffer.error("%s", "100%s");
  buffer.warning("w");
  buffer.append(Any(u"é"), OV_LOG_WARNING);
  buffer.info("i");
  buffer.fappend("f");
  buffer.header("h");
  buffer.progress("p");
  buffer.log(OV_LOG_CRITICAL, "c%d", 1);
  buffer.logs(OV_LOG_ERROR, Any(5));
  // Eight, not nine: the number 5 is not text and is ignored. The null after it does raise the
  // counter, though it stores no message.
  EXPECT_EQ(buffer.getWriteCntr(), 8);
  buffer.logs(OV_LOG_ERROR, nullptr);
  EXPECT_EQ(buffer.getWriteCntr(), 9);

  EXPECT_EQ(messagesOf(buffer),
            AnyVector(message(OV_LOG_ERROR, "100%s"), message(OV_LOG_WARNING, "w"), message(OV_LOG_WARNING, "é"),
                      message(OV_LOG_INFO, "i"), message(OV_LOG_INFO, "f"), message(OV_LOG_HEADER, "h"),
                      message(OV_LOG_PROGRESS, "p"), message(OV_LOG_CRITICAL, "c1")));
  EXPECT_THAT(log.lines(OV_LOG_ERROR | OV_LOG_WARNING), testing::ElementsAre("100%s", "w", "é"));
  // The critical message is not counted as an error.
  EXPECT_EQ(Pair(buffer.nrErrors(), buffer.nrWarnings()), Pair(1, 2));

  buffer.clearStatus();
  EXPECT_EQ(Pair(buffer.nrErrors(), buffer.nrWarnings()), Pair(0, 0));
  EXPECT_EQ(buffer.nrMessages(), 8);
  buffer.error("%s", std::string(3000, 'x').c_str());
  // Formatted text is cut to 2047 characters.
  EXPECT_EQ(messagesOf(buffer).back(), message(OV_LOG_ERROR, std::string(2047, 'x')));
  buffer.clear();
  EXPECT_EQ(Pair(buffer.nrErrors(), buffer.nrMessages()), Pair(0, 0));
  // Clearing empties the list but does not restart the write counter.
  EXPECT_EQ(buffer.getWriteCntr(), 11);
}

TEST(LogBuffer, TrimsBeforeItAppends) {
  OvLogBuffer buffer;
  for (int i = 1; i <= 250; ++i) buffer.info("%d", i);
  // Trimming comes before appending: message 250 finds the list cut to 200 entries, 50 to 249, and
  // becomes the 201st.
  EXPECT_EQ(buffer.nrMessages(), 201);
  EXPECT_EQ(messagesOf(buffer).front(), message(OV_LOG_INFO, "50"));
  // With zero or a negative maximum the trimming removes everything, and the new message is still
  // kept.
  for (int maximum : {0, -5}) {
    buffer.setMaxMessages(maximum);
    buffer.info("only");
    EXPECT_EQ(messagesOf(buffer), AnyVector(message(OV_LOG_INFO, "only")));
  }
}

TEST(LogBuffer, GetSince) {
  OvLogBuffer buffer;
  AnyVector out("stale");
  EXPECT_EQ(buffer.getAll(out), -1);
  EXPECT_TRUE(out.empty());

  for (const char* text : {"a", "b", "c"}) buffer.append(text, OV_LOG_INFO);
  // The index names the last message already seen: 0 gives "bc", -1 gives all. From the newest
  // index upwards the last message is repeated, and anything below -1 gives nothing and the result
  // -1.
  const std::pair<int, std::string> cases[] = {{-1, "abc"},    {0, "bc"}, {1, "c"}, {2, "c"},
                                               {INT_MAX, "c"}, {-2, ""},  {-3, ""}};
  for (const auto& [index, expected] : cases) {
    EXPECT_EQ(buffer.getSince(out, index), expected.empty() ? -1 : 3);
    std::string texts;
    for (const Any& entry : out) texts += entry.asDict().getString("text", "?");
    EXPECT_EQ(texts, expected) << index;
  }
}

TEST(LogBuffer, MirrorsToAFileThatCopiesDoNotShare) {
  const TempDir dir;
  const std::string path = dir.write("job.log", "an old log");
  OvLogBuffer buffer;
  ASSERT_EQ(buffer.setLogFile(path), OV_OK);
  buffer.error("first");
  // At once, for whoever follows the file.
  EXPECT_EQ(readFile(path), "first\n");
  {
    OvLogBuffer copy = buffer;
    copy.error("in the copy");
    // The copy takes over the messages and counts, but what it logs itself does not reach the
    // file, as the final comparison shows.
    EXPECT_EQ(Pair(copy.nrErrors(), copy.nrMessages()), Pair(2, 2));
  }
  buffer.clear();
  buffer.info("second");
  // Returns a failure, but it is also the way to stop mirroring: the message logged after these
  // two calls stays out of the file.
  EXPECT_EQ(buffer.setLogFile(Any()), OV_ERR_FAILED);
  EXPECT_EQ(buffer.setLogFile(dir / "missing/job.log"), OV_ERR_FAILED);
  buffer.info("in memory");
  EXPECT_EQ(readFile(path), "first\nsecond\n");
  EXPECT_EQ(buffer.nrMessages(), 2);
}

TEST(LogBuffer, AFileThatCannotBeWrittenGivesOneWarning) {
  const TempDir dir;
  const std::string path = dir / "job.log";
  OvLogBuffer buffer;
  {
    // Short messages stay in the stream's buffer, so this one fails only when the file is closed.
    const FileSizeLimit fullDisk(4);
    ASSERT_EQ(buffer.setLogFile(path), OV_OK);
    buffer.info("lost on close");
    EXPECT_EQ(buffer.setLogFile(Any()), OV_ERR_FAILED);
  }
  // Long messages fail as they are written; only the first failure is told.
  ASSERT_EQ(buffer.setLogFile("/dev/full"), OV_OK);
  for (int i = 0; i < 5; ++i) buffer.error(std::string(2000, 'x').c_str());
  buffer.setLogFile(Any());

  AnyVector texts;
  for (const Any& entry : messagesOf(buffer)) texts.append(entry.asDict()["text"]);
  // Serves as a format below, once for each path.
  const std::string warning = "Failed to write the log file %s; it is incomplete";
  EXPECT_EQ(AnyVector(texts[0], texts[1]), AnyVector("lost on close", ovFormat(warning.c_str(), path.c_str())));
  // Two texts from the first file, five errors and a single warning for the second.
  EXPECT_EQ(texts.size(), 8);
  // Where this warning stands among the errors depends on when the stream first flushes, so its
  // position is not checked.
  EXPECT_TRUE(texts.contains(ovFormat(warning.c_str(), "/dev/full")));
  EXPECT_EQ(Pair(buffer.nrErrors(), buffer.nrWarnings()), Pair(5, 2));
}

TEST(LogBuffer, ACopyTakesNoWarningAboutTheFileItReplaces) {
  const TempDir dir;
  OvLogBuffer source;
  source.info("kept");
  OvLogBuffer target;
  {
    const FileSizeLimit fullDisk(4);
    ASSERT_EQ(target.setLogFile(dir / "job.log"), OV_OK);
    target.info("lost on close");
    // Assignment closes the target's file, and only then does the buffered text fail to be
    // written. The warning about it must not end up among the messages copied from source.
    target = source;
  }
  EXPECT_EQ(messagesOf(target), AnyVector(message(OV_LOG_INFO, "kept")));
  EXPECT_EQ(Pair(target.nrErrors(), target.nrWarnings()), Pair(0, 0));
}

TEST(LogBuffer, LosesNothingBetweenThreads) {
  constexpr int kThreads = 4, kEach = 200;
  const LogCapture log;
  // This buffer is shared by the whole process, so entries from earlier tests have to go before
  // counting.
  ov_log()->clear();
  std::vector<std::jthread> writers;
  for (int i = 0; i < kThreads; ++i) {
    writers.emplace_back([] {
      AnyVector newest;
      for (int k = 0; k < kEach; ++k) {
        ov_log()->error("busy");
        // Reading while others write puts the list under strain from both sides; each thread fills
        // a list of its own.
        ov_log()->getSince(newest, INT_MAX);
      }
    });
  }
  // Destroying a jthread joins it, so all 800 messages are in before the counts are compared.
  writers.clear();
  EXPECT_EQ(ov_log()->nrErrors(), kThreads * kEach);
  EXPECT_EQ(log.count("busy"), kThreads * kEach);
}

}  // namespace
