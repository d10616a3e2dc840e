/*
 * Reads and writes SCC caption files and compares the pairs, times, frame rates, log lines and
 * files left on disk. Most input is built by fileOf, which puts the header in front of the given
 * lines and overwrites the same file in the test's own directory. Reading appends to the list and
 * takes the rate by reference, as it may replace it with a guess. Tests that loop over cases
 * therefore use a fresh list, or look only at the rate or the last pair.
 */
#include <gmock/gmock.h>

#include <optional>

#include "core/base/format.h"
#include "core/base/status.h"
#include "core/captions/cc_data.h"
#include "tests/support/assertions.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

using testing::ElementsAre;

const OvFramerate kDropFrame(29.97, OV_PROGRESSIVE, true);

// Expected times are built from frame numbers, so they match the reader's exactly and need no
// tolerance.
MediaTime timeOf(int frame, const OvFramerate& rate) { return {frame, rate, OV_TIMESCALE}; }

std::vector<OvCcBytePair> pairsOf(const OvCcData& data) {
  std::vector<OvCcBytePair> pairs;
  for (const OvCcBytePair* pair : data) pairs.push_back(*pair);
  return pairs;
}

struct Scc : testing::Test {
  std::string fileOf(const std::string& lines) { return dir.write("a.scc", "Scenarist_SCC V1.0\n\n" + lines); }

  TempDir dir;
  OvCcData data;
};

TEST_F(Scc, ReadsEveryWordOfEveryKindOfLine) {
  std::string longLine = "00:00:03:00\t";
  for (int i = 0; i < 3000; ++i) longLine += "c1c2 ";
  // Words without exactly four characters, such as 123 and 12345, are skipped. A word ahead of the
  // timecode does not count, and frame number 61 makes its line yield nothing.
  const std::string file = fileOf(
      "00:00:01:00\t9420 94AE  123 12345 0580\r\n\r\n"
      "9420 00:00:02:00\n"
      "00:00:02:61\t9420\n"
      "a remark 0:0:2:5 2fxy\n" +
      longLine);
  OvFramerate rate = OvFramerate::f25p();
  const LogCapture log;
  data.append(OvCcBytePair());
  ASSERT_EQ(data.readScc(file, OV_CC_608_FIELD_2, false, rate), OV_OK);

  std::vector<OvCcBytePair> expected = {OvCcBytePair()};
  // The short timecode 0:0:2:5 is frame 2 * 25 + 5 = 55, found after the leading remark. Its word
  // 2fxy is read up to the first character that is no hex digit, which gives 0x002F.
  for (auto [frame, word] : {std::pair{25, 0x9420}, {25, 0x94AE}, {25, 0x0580}, {55, 0x002F}}) {
    expected.emplace_back(timeOf(frame, rate), OV_CC_608_FIELD_2, word >> 8, word & 0xFF);
  }
  expected.insert(expected.end(), 3000, OvCcBytePair(timeOf(75, rate), OV_CC_608_FIELD_2, 0xC1, 0xC2));
  EXPECT_EQ(pairsOf(data), expected);
  EXPECT_EQ(rate, OvFramerate::f25p());
  // Without guessing the caller's rate stays in force, and a mismatch only causes a warning.
  EXPECT_TRUE(log.contains(file + " is read at 25p, but its timecodes suggest 23.98p", OV_LOG_WARNING));
}

TEST_F(Scc, TakesCrLfAndCrAloneAsLineEnds) {
  const std::vector<std::string> lines = {"Scenarist_SCC V1.0", "", "00:00:01:00\t9420 94ae", "", "00:00:02:00\t0580"};
  const OvFramerate rate = OvFramerate::f25p();
  const std::vector<OvCcBytePair> expected = {{timeOf(25, rate), OV_CC_608_FIELD_1, 0x94, 0x20},
                                              {timeOf(25, rate), OV_CC_608_FIELD_1, 0x94, 0xAE},
                                              {timeOf(50, rate), OV_CC_608_FIELD_1, 0x05, 0x80}};
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    // Printing the line end in escaped form keeps it visible in a failure message.
    SCOPED_TRACE(testing::PrintToString(end));
    OvFramerate used = rate;
    data = OvCcData();
    ASSERT_EQ(data.readScc(dir.write("a.scc", text), OV_CC_608_FIELD_1, false, used), OV_OK);
    EXPECT_EQ(pairsOf(data), expected);
  }
}

TEST_F(Scc, GuessesTheRateFromTheHighestFrameNumber) {
  const struct {
    const char* lines;
    OvFramerate rate;
    // Set when no frame number reached 23, the highest that 23.98p has, so the guess rests on too
    // little.
    bool warns;
  } cases[] = {{"", OvFramerate::f29p(), false},
               {"00:00:00:22 9420", OvFramerate::f23p(), true},
               {"00:00:00:23 9420\n00:00:01:45", OvFramerate::f23p(), false},
               {"00:00:00:24 9420", OvFramerate::f29p(), false},
               {"00:00:00;02 9420", OvFramerate::f29p(), false},
               {"00:00:00;30 9420\n00:00:01:00 9420", OvFramerate::f59p(), false}};
  // In the third case the line with frame 45 holds no words and does not raise the guess. A
  // semicolon settles on a drop-frame rate even when the highest number is 2, and a number of 30
  // or more then means 59.94p.
  for (const auto& [lines, expected, warns] : cases) {
    const LogCapture log;
    OvFramerate rate;
    ASSERT_EQ(data.readScc(fileOf(lines), OV_CC_608_FIELD_1, true, rate), OV_OK);
    EXPECT_EQ(rate, expected) << lines;
    EXPECT_EQ(log.contains("not enough frames to be sure", OV_LOG_WARNING), warns) << lines;
  }
}

TEST_F(Scc, ASemicolonCountsDropFrameAtNtscRatesUnlessOverridden) {
  const struct {
    const char* timecode;
    OvFramerate rate;
    std::optional<bool> dropFrame;
    // Drop frame skips two numbers a minute except in each tenth minute, so an hour at 29.97 loses
    // 54 * 2 = 108 of 108,000. At 59.94 it skips four a minute, which gives 216,000 - 216 =
    // 215,784.
    int frame;
  } cases[] = {{"01:00:00;00", OvFramerate::f29p(), {}, 107892},  {"01;00;00;00", OvFramerate::f59p(), {}, 215784},
               {"01:00:00;00", OvFramerate::f30p(), {}, 108000},  {"01:00:00;00", kDropFrame, false, 108000},
               {"01:00:00:00", OvFramerate::f29p(), {}, 108000},  {"01:00:00:00", kDropFrame, {}, 107892},
               {"01:00:00:00", OvFramerate::f29p(), true, 107892}};
  // The case is copied because readScc needs a rate it can change and a pointer to the override. A
  // null pointer leaves the choice to the separator and the rate, where a colon keeps the rate's
  // own setting.
  for (auto [timecode, rate, dropFrame, frame] : cases) {
    const OvFramerate given = rate;
    ASSERT_EQ(data.readScc(fileOf(timecode + std::string("\t9420")), 0, false, rate, dropFrame ? &*dropFrame : nullptr),
              OV_OK);
    EXPECT_EQ(data.back()->time, timeOf(frame, rate)) << timecode;
    EXPECT_EQ(rate, given);
  }
}

TEST_F(Scc, RefusesMissingAndForeignFiles) {
  const LogCapture log;
  OvFramerate rate;
  EXPECT_EQ(data.readScc(dir.write("a.scc", "Scenarist\n00:00:01:00\t9420\n"), 0, true, rate), OV_ERR_SYNTAX);
  EXPECT_EQ(data.readScc(dir / "none.scc", 0, true, rate), OV_ERR_SYNTAX);
  // Both files give the same error code, but only the one that can not be opened is logged as an
  // error.
  EXPECT_THAT(log.lines(OV_LOG_ERROR), ElementsAre("Failed to open SCC file " + dir / "none.scc" + "."));
  EXPECT_TRUE(data.empty());
}

TEST_F(Scc, WritesEveryPairOfAnUnsortedListAndReadsItBack) {
  // Frame 107,894 is 107,892 for the first hour plus 2. Frame 1800 is written as 00:01:00;02, as
  // the numbers 00 and 01 are dropped there.
  for (auto [frame, word] : {std::pair{107894, 0x9420}, {107894, 0x0580}, {1800, 0xC1C2}, {107894, 0x942F}}) {
    data.append(OvCcBytePair(timeOf(frame, kDropFrame), OV_CC_608_FIELD_1, word >> 8, word & 0xFF));
  }
  const std::string file = dir / "out.scc";
  ASSERT_EQ(data.writeScc(file, kDropFrame), OV_OK);
  // Neighbours with the same time share a line. The list is not sorted, so a time that comes up
  // again later gets a line of its own, and reading restores the original order.
  EXPECT_EQ(readFile(file),
            "Scenarist_SCC V1.0\r\n\r\n01:00:00;02\t9420 0580\r\n\r\n00:01:00;02\tc1c2\r\n\r\n"
            "01:00:00;02\t942f\r\n\r\n\r\n");
  OvCcData read;
  OvFramerate guess;
  ASSERT_EQ(read.readScc(file, OV_CC_608_FIELD_1, true, guess), OV_OK);
  EXPECT_EQ(pairsOf(read), pairsOf(data));

  ASSERT_EQ(data.writeScc(file, OvFramerate::f29p()), OV_OK);
  EXPECT_THAT(readFile(file), testing::HasSubstr("\n00:01:00:00\tc1c2\r"));
}

TEST_F(Scc, AFailedWriteKeepsTheOldFile) {
  const std::string file = dir.write("out.scc", "old");
  data.appendFillers(1000, OV_CC_608_FIELD_1, true, MediaTime());
  EXPECT_EQ(data.writeScc(dir / "none/out.scc", kDropFrame), OV_ERR_FILE_WRITE);
  {
    // The text of 1000 pairs is far longer than 100 bytes, so the write breaks off partway. The
    // block ends the limit before the steps that follow.
    const FileSizeLimit limit(100);
    EXPECT_EQ(data.writeScc(file, kDropFrame), OV_ERR_FILE_WRITE);
  }
  data.append(OvCcBytePair());
  EXPECT_ASSERTION(data.writeScc(file, kDropFrame));
  EXPECT_EQ(readFile(file), "old");
  // No partly written file may stay behind under another name.
  EXPECT_THAT(dir.names(), ElementsAre("out.scc"));
}

// 24 hours hold 25 * 86,400 frames at 25 fps, and 24 * 107,892 at 29.97 with dropped numbers.
TEST_F(Scc, WritesNoTimeThatItsTimecodesCannotTell) {
  const struct {
    MediaTime time;
    OvFramerate rate;
    const char* timecode;  ///< Null when the time is refused.
  } cases[] = {{timeOf(25 * 86400 - 1, OvFramerate::f25p()), OvFramerate::f25p(), "23:59:59:24"},
               {timeOf(24 * 107892 - 1, kDropFrame), kDropFrame, "23:59:59;29"},
               {MediaTime(86400.0, OV_TIMESCALE), OvFramerate::f25p(), nullptr},
               {MediaTime(90000.0, OV_TIMESCALE), OvFramerate::f25p(), nullptr},
               {timeOf(24 * 107892, kDropFrame), kDropFrame, nullptr},
               {MediaTime(-1.0, OV_TIMESCALE), OvFramerate::f25p(), nullptr},
               {MediaTime(-1, OV_TIMESCALE), OvFramerate::f25p(), nullptr}};
  // Refused writes go to this file and successful ones to another, so its old text proves that a
  // refusal touches nothing.
  const std::string file = dir.write("out.scc", "old");
  for (const auto& [time, rate, timecode] : cases) {
    SCOPED_TRACE(time.seconds());
    OvCcData one;
    one.append(OvCcBytePair(MediaTime(), OV_CC_608_FIELD_1, 0x94, 0x20));
    // The time under test belongs to the second pair, so checking only the first one would not do.
    // A MediaTime made from a double counts seconds and one from an int counts ticks, hence -1 is
    // just one tick before zero.
    one.append(OvCcBytePair(time, OV_CC_608_FIELD_1, 0x94, 0x2C));
    const LogCapture log;
    if (timecode) {
      ASSERT_EQ(one.writeScc(dir / "fits.scc", rate), OV_OK);
      EXPECT_THAT(readFile(dir / "fits.scc"), testing::HasSubstr(std::string("\n") + timecode + "\t942c\r"));
    } else {
      EXPECT_EQ(one.writeScc(file, rate), OV_ERR_INVALID_VALUE);
      EXPECT_THAT(log.lines(OV_LOG_ERROR),
                  ElementsAre(ovFormat("Can not write %s, it has captions at %.3f s, and SCC timecodes count from 0 "
                                       "up to 24 hours.",
                                       file.c_str(), time.seconds())));
    }
  }
  EXPECT_EQ(readFile(file), "old");
  EXPECT_THAT(dir.names(), ElementsAre("fits.scc", "out.scc"));
}

}  // namespace
