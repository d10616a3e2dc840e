#include "core/captions/subtitles.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "core/base/status.h"
#include "tests/support/allocations.h"
#include "tests/support/cpu_time.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

using testing::ElementsAre;

constexpr char kSrt[] =
    "1\r\n00:00:01,000 --> 00:00:02,500\r\none\r\ntwo\r\n\r\n2\r\n01:02:03,045 --> 01:02:04,000\r\nthree\r\n\r\n";

/// Each as "start-end rows text", with the times in milliseconds.
std::vector<std::string> cues(const OvSubtitles& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.nrSubtitles(); ++i) {
    const OvSubtitle& cue = list.at(i);
    texts.push_back(ovFormat("%lld-%lld %d %s", cue.start.ms(), cue.end.ms(), cue.rows, cue.text.asString()));
  }
  return texts;
}

template <class Unit>
std::string bytesOf(std::basic_string_view<Unit> text, bool bigEndian) {
  std::string bytes;
  for (const Unit unit : text) {
    bytes.append(reinterpret_cast<const char*>(&unit), sizeof unit);
    if (bigEndian) std::reverse(bytes.end() - sizeof unit, bytes.end());
  }
  return bytes;
}

struct Subtitles : testing::Test {
  int parse(const char* name, const std::string& content) {
    list = OvSubtitles();
    return list.parseFile(dir.write(name, content), OvFramerate::f25p());
  }

  TempDir dir;
  OvSubtitles list;
};

TEST_F(Subtitles, ReadsEveryEncodingWithEitherLineEnd) {
#define SUB_TEXT(prefix) prefix##"\uFEFF{25}{50}Grüße|\U0001F600\r\n{75}{100}b\n{125}{150}c"
  const std::string utf8 = SUB_TEXT();
  for (const std::string& content :
       {utf8, utf8.substr(3), bytesOf<char16_t>(SUB_TEXT(u), false), bytesOf<char16_t>(SUB_TEXT(u), true) + 'x',
        bytesOf<char32_t>(SUB_TEXT(U), false) + "xy", bytesOf<char32_t>(SUB_TEXT(U), true)}) {
    ASSERT_EQ(parse("a.SUB", content), OV_OK);
    EXPECT_THAT(cues(list), ElementsAre("1000-2000 2 Grüße|\U0001F600", "3000-4000 1 b", "5000-6000 1 c"));
    EXPECT_EQ(list.format(), OV_SUBTITLES_SUB);
  }

  ASSERT_EQ(parse("a.srt", bytesOf<char16_t>(u"\uFEFF1\r\n00:00:01,000 --> 00:00:02,000\r\nGrüße\r\n", false)), OV_OK);
  EXPECT_THAT(cues(list), ElementsAre("1000-2000 1 Grüße"));
  // The renderer decodes a code page.
  ASSERT_EQ(parse("a.srt", "1\n00:00:01,000 --> 00:00:02,000\nGr\xFC\xDF|a\nb"), OV_OK);
  EXPECT_THAT(cues(list), ElementsAre("1000-2000 3 Gr\xFC\xDF|a|b"));
}

TEST_F(Subtitles, TakesCrAloneAsTheLineEndOfASubFile) {
  ASSERT_EQ(parse("a.sub", "{25}{50}Hello|World\r{75}{100}Second\r\r\n{125}{150}Third\r"), OV_OK);
  EXPECT_THAT(cues(list), ElementsAre("1000-2000 2 Hello|World", "3000-4000 1 Second", "5000-6000 1 Third"));
}

TEST_F(Subtitles, ADamagedSrtCueCostsOnlyItself) {
  for (const std::string damage : {"7\n00:00:03,000\nno end\n\n", "7\n00:00:03,000 -->\nno end\n\n", "7\n00:\n\n",
                                   "2 days later\n\n", "7\n", "7\nno timing\n\n", "Jo: who is there, then?\n\n"}) {
    ASSERT_EQ(parse("a.srt", "1\n00:00:01,000 --> 00:00:02,000\na\n\n" + damage + "00:00:05,000,00:00:06,250\nb\n"),
              OV_OK);
    EXPECT_THAT(cues(list), ElementsAre("1000-2000 1 a", "5000-6250 1 b")) << damage;
  }
  for (const std::string separator : {"", "2\n", " \n2\n"}) {
    ASSERT_EQ(parse("a.srt", "00:00:01,000 --> 00:00:02,000\na\n" + separator + "00:00:05,000 --> 00:00:06,000\nb"),
              OV_OK);
    EXPECT_THAT(cues(list), ElementsAre("1000-2000 1 a", "5000-6000 1 b")) << separator;
  }
}

TEST_F(Subtitles, ADamagedSubEntryCostsOnlyItselfAndIsReported) {
  for (const std::string damage : {"{60}text\n", "{60}{70\n", "{00000000000000060}{70}text\n"}) {
    EXPECT_EQ(parse("a.sub", "{25}{50}a\n" + damage + "{75}{100}b\n"), OV_ERR_FAILED);
    EXPECT_THAT(cues(list), ElementsAre("1000-2000 1 a", "3000-4000 1 b")) << damage;
  }
  EXPECT_EQ(parse("a.sub", "{25}{50}a\n{75}{100}"), OV_ERR_FAILED);
  EXPECT_EQ(list.nrSubtitles(), 1);
}

TEST_F(Subtitles, TriesASubFileAsSrtAndKeepsTheListAfterFailures) {
  const LogCapture log;
  ASSERT_EQ(parse("a.sub", kSrt), OV_OK);
  EXPECT_EQ(list.format(), OV_SUBTITLES_SRT);
  EXPECT_TRUE(log.contains("Maybe it's a srt", OV_LOG_WARNING));

  for (const std::string& file : {dir.write("a.TXT", kSrt), dir / "none.srt", dir.write("b.srt", "words")}) {
    EXPECT_EQ(list.parseFile(file, OvFramerate()), OV_ERR_FAILED);
  }
  EXPECT_THAT(log.lines(OV_LOG_ERROR), ElementsAre("Error: Unsupported subtitle format txt",
                                                   "Cannot parse the specified subtitle file " + dir / "b.srt"));
  EXPECT_THAT(cues(list), ElementsAre("1000-2500 2 one|two", "3723045-3724000 1 three"));
}

TEST_F(Subtitles, FindsEveryCueFromAnywhereEvenOutOfOrder) {
  constexpr int kCount = 301;
  for (const int stride : {1, 97}) {
    std::string content;
    for (int i = 0; i < kCount; ++i) {
      const int second = i * stride % kCount;
      content += ovFormat("{%d}{%d}%d\n", second * 25, second * 25 + 10, second);
    }
    ASSERT_EQ(parse("a.sub", content), OV_OK);
    for (int i = 0; i < kCount; ++i) {
      const int second = i * 113 % kCount;
      for (const double offset : {0.0, 0.4}) {
        const OvSubtitle* found = list.find(seconds(second + offset));
        ASSERT_TRUE(found) << second;
        EXPECT_EQ(found->text.utf8(), std::to_string(second));
      }
      EXPECT_EQ(list.find(seconds(second + 0.401)), nullptr);
    }
  }
  EXPECT_EQ(OvSubtitles().find(MediaTime()), nullptr);
}

// A time that no cue shows, or one that only a cue out of order shows, was looked for in every cue.
TEST_F(Subtitles, FindingTakesTimeInProportionToTheLookupsEvenWhereNoCueIsShown) {
  // Cue i shows seconds 2i to 2i + 1, and one more, out of order, shows all from the last but one on.
  const auto findTime = [&](int count) {
    std::string content;
    for (int i = 0; i < count; ++i) content += ovFormat("{%d}{%d}%d\n", 50 * i, 50 * i + 25, i);
    content += ovFormat("{%d}{%d}late\n", 50 * (count - 2), 50 * (count + 1));
    EXPECT_EQ(parse("a.sub", content), OV_OK);
    int shown = 0, late = 0;
    const std::chrono::nanoseconds time = fastestOf(3, [&] {
      shown = late = 0;
      for (int i = 0; i < count; ++i) {
        for (const double offset : {0.5, 1.5}) {
          const OvSubtitle* found = list.find(seconds(2 * i + offset));
          shown += found != nullptr;
          late += found && found->text == "late";
        }
      }
    });
    EXPECT_EQ(shown, count + 2);  // The late cue fills the last two gaps, and hides none of those before.
    EXPECT_EQ(late, 3);           // Then found last, it is preferred to the cue that it overlaps.
    return time;
  };
  constexpr int kCues = 20000;
  const std::chrono::nanoseconds tenthTime = findTime(kCues / 10);
  // Ten times the lookups among ten times the cues; in the square, a hundred times as long.
  EXPECT_LT(findTime(kCues), 30 * tenthTime);
}

// Of cues that overlap, the first in the file that the probes miss; and times changed since the last lookup count.
TEST_F(Subtitles, FindsTheFirstCueOutOfOrderAndSeesChangedTimes) {
  ASSERT_EQ(parse("a.sub",
                  "{0}{25}a\n{50}{75}b\n{100}{125}c\n{150}{175}d\n{0}{250}wide\n{90}{95}inside\n"
                  "{0}{250}second\n{200}{0}never\n"),
            OV_OK);
  const auto textAt = [&](double second) {
    const OvSubtitle* found = list.find(seconds(second));
    return found ? found->text.utf8() : "";
  };
  EXPECT_EQ(textAt(3.7), "wide");
  EXPECT_EQ(textAt(8.5), "wide");
  EXPECT_EQ(textAt(12), "");

  // Cue i shows seconds 2i to 2i + 1: far from the probes of late times are the first cues.
  std::string content;
  for (int i = 0; i < 40; ++i) content += ovFormat("{%d}{%d}%d\n", 50 * i, 50 * i + 25, i);
  ASSERT_EQ(parse("b.sub", content), OV_OK);
  EXPECT_EQ(textAt(1.5), "");
  // Moved through the pointer that find gave, then another one found.
  OvSubtitle* moved = list.find(seconds(2.5));
  ASSERT_EQ(moved->text, "1");
  moved->start = seconds(100.5);
  moved->end = seconds(101);
  EXPECT_EQ(textAt(4.5), "2");
  EXPECT_EQ(textAt(100.7), "1");
  list.at(0).end = seconds(90.5);
  EXPECT_EQ(textAt(90.2), "0");
}

// Each frame asks for its subtitle: without the memory to index the times, the cue is found as it always was.
TEST_F(Subtitles, FindingWithoutMemoryStillFindsTheCue) {
  if (!AllocationLimit::works()) GTEST_SKIP();
  // First a cue that the probes of a later time miss, then cue i, showing seconds 2i to 2i + 1.
  std::string content = "{0}{2000}wide\n";
  for (int i = 0; i < 100; ++i) content += ovFormat("{%d}{%d}%d\n", 50 * i, 50 * i + 25, i);
  ASSERT_EQ(parse("a.sub", content), OV_OK);
  ASSERT_EQ(list.find(seconds(150.5))->text, "75");
  const OvSubtitle* found = nullptr;
  {
    const AllocationLimit limit(0);
    found = list.find(seconds(77.5));
  }
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->text, "wide");
  EXPECT_EQ(list.find(seconds(1.5))->text, "wide");
}

TEST_F(Subtitles, ANewRateKeepsTheFrameNumbersAndLeavesCopiesAlone) {
  ASSERT_EQ(parse("a.srt", kSrt), OV_OK);
  OvSubtitles copy = list;
  copy.changeFramerate(OvFramerate::f50i());
  list.changeFramerate(OvFramerate::f50p());
  EXPECT_EQ(cues(list).front(), "500-1240 2 one|two");
  EXPECT_EQ(cues(copy).front(), "1000-2500 2 one|two");
  EXPECT_EQ(copy.rate(), OvFramerate::f50i());
}

TEST_F(Subtitles, SavesBothFormsAndReportsAFailedWrite) {
  ASSERT_EQ(parse("a.srt", kSrt), OV_OK);
  testing::internal::CaptureStdout();
  EXPECT_EQ(list.saveToFile(dir / "b.srt", OV_SUBTITLES_SRT), OV_OK);
  EXPECT_EQ(list.saveToFile(dir / "b.sub", OV_SUBTITLES_SUB), OV_OK);
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::string sub = "{25}{62}one|two\r\n{93076}{93100}three\r\n";
  EXPECT_EQ(readFile(dir / "b.srt"), kSrt);
  EXPECT_EQ(readFile(dir / "b.sub"), sub);
  std::string srt = kSrt;
  std::erase(srt, '\r');
  EXPECT_EQ(printed, srt + sub);

  EXPECT_EQ(list.saveToFile(dir / "none/b.srt", OV_SUBTITLES_SRT), OV_ERR_FAILED);
  const FileSizeLimit limit(10);
  EXPECT_EQ(list.saveToFile(dir / "b.sub", OV_SUBTITLES_SRT), OV_ERR_FAILED);
  EXPECT_EQ(readFile(dir / "b.sub"), sub);
}

}  // namespace
