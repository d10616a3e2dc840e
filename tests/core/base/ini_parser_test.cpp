/*
 * Tests OvIniParser by writing small files, loading them and comparing sections, values and the
 * list of errors. A load replaces the earlier content and errors, so one parser serves for several
 * files in a test. Two tests measure time instead, comparing runs with each other and not with a
 * fixed limit, so that they hold on slow machines.
 */
#include "core/base/ini_parser.h"

#include <gtest/gtest.h>

#include "core/base/status.h"
#include "tests/support/assertions.h"
#include "tests/support/comma_locale.h"
#include "tests/support/cpu_time.h"
#include "tests/support/files.h"
#include "tests/support/values.h"

namespace {

class IniParser : public testing::Test {
 protected:
  // Writes over the same file at each call; the status is returned and the messages go to errors.
  int load(const std::string& text) { return ini.load(dir.write("test.ini", text), &errors); }

  TempDir dir;
  OvIniParser ini;
  AnyVector errors;
};

TEST_F(IniParser, ReadsSectionsAndPairs) {
  const std::string longValue(3000, 'x');
  // An equals sign goes before a colon: "a:b=c = d" has the key "a:b", and "height:576" is split
  // at the colon for want of anything else. A semicolon starts no comment, so ";s" is a key. Text
  // after the closing bracket is ignored, and blanks inside the brackets belong to the name.
  ASSERT_EQ(load("# comment\r\n ! comment\n\t\r\n[video] ignored\r\n  width = 720 \r\nheight:576\na:b=c = d\n;s=1\n"
                 "width=1\nlong=" +
                 longValue + "\n[ two ]\n[video]\nlate=1"),
            OV_OK);
  EXPECT_EQ(errors, AnyVector());
  EXPECT_EQ(ini.sections(), AnyVector("video", " two ", "video"));
  EXPECT_STREQ(ini.section(1), " two ");
  EXPECT_ASSERTION(ini.section(3), "Invalid section index");
  // "width" occurs twice: getValue gives the first, 720, while getSectionItems below ends up with
  // the last, 1.
  EXPECT_EQ(ini.getValue("video", "width"), Any("720"));
  // Sections of the same name are not merged; the lookup stops at the first "video", which has no
  // "late".
  EXPECT_TRUE(ini.getValue("video", "late").isNull());

  AnyDict items("stale", 1);
  EXPECT_EQ(ini.getSectionItems("video", &items), OV_OK);
  EXPECT_EQ(items, AnyDict("width", "1", "height", "576", "a:b", "c = d", ";s", "1", "long", longValue));
  EXPECT_EQ(ini.getSectionItems("Video", &items), OV_ERR_FAILED);
  // The dictionary is emptied even when the section is not found; names are compared with regard
  // to case.
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(ini.getSectionItems(" two ", &items), OV_OK);
}

TEST_F(IniParser, ListsEveryFaultyLineAndReadsOn) {
  EXPECT_EQ(load("a=1\n#" + std::string(1500, 'x') + "\n[s]\n[]x\n[open\nwords\n = 1\nkey =\nk=v\n"), OV_ERR_SYNTAX);
  EXPECT_EQ(errors, AnyVector("line 1: data outside section", "line 4: unterminated or empty section",
                              "line 5: unterminated or empty section", "line 6: can't parse line",
                              "line 7: key too short", "line 8: value too short"));
  EXPECT_EQ(ini.getValue("s", "k"), Any("v"));

  EXPECT_EQ(ini.load(dir.path(), &errors), OV_ERR_FILE_READ);
  EXPECT_EQ(errors, AnyVector("Failed to open file"));
  // A failed load leaves nothing of the file read before.
  EXPECT_EQ(ini.nrSections(), 0);
  // This file opens, but reading its first bytes fails, which tells the two errors apart.
  EXPECT_EQ(ini.load("/proc/self/mem", &errors), OV_ERR_FILE_READ);
  EXPECT_EQ(errors, AnyVector("line 1: read failed"));
  // A line of two characters is listed yet does not make the load fail.
  EXPECT_EQ(load("a=\n"), OV_OK);
  EXPECT_EQ(errors, AnyVector("line 1: line too short"));
}

// Old Macintosh files end their lines in CR alone, and Notepad begins UTF-8 with a byte-order mark.
TEST_F(IniParser, TakesEveryLineEndAndSkipsAByteOrderMark) {
  const std::string lines[] = {"[s]", "a=1", "b = 2", "[t]", "c=3"};
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
      std::string text = mark;
      for (const std::string& line : lines) text += line + end;
      SCOPED_TRACE(testing::PrintToString(text));
      ASSERT_EQ(load(text), OV_OK);
      EXPECT_EQ(errors, AnyVector());
      EXPECT_EQ(ini.sections(), AnyVector("s", "t"));
      AnyDict items;
      EXPECT_EQ(ini.getSectionItems("s", &items), OV_OK);
      EXPECT_EQ(items, AnyDict("a", "1", "b", "2"));
      EXPECT_EQ(ini.getValue("t", "c"), Any("3"));
    }
  }
  // Line numbers count a CR LF pair once, and a mixture of ends each on its own.
  EXPECT_EQ(load("[s]\r\nk=v\rwords\n\r\nx\r"), OV_ERR_SYNTAX);
  EXPECT_EQ(errors, AnyVector("line 3: can't parse line", "line 5: line too short"));
  // The mark counts only at the start of the file.
  EXPECT_EQ(load("[s]\n\xEF\xBB\xBFk=v\n"), OV_OK);
  EXPECT_EQ(ini.getValue("s", "\xEF\xBB\xBFk"), Any("v"));
}

TEST_F(IniParser, KeysInAnyOrderGiveTheirItemsInAboutTheSameTime) {
  constexpr int kKeys = 100000;
  std::string ordered = "[s]\n", reversed = "[s]\n";
  // Six digits with leading zeros make the order of the text the same as that of the numbers.
  AnyDict expected;
  for (int i = 0; i < kKeys; ++i) {
    ordered += ovFormat("k%06d=%d\n", i, i);
    reversed += ovFormat("k%06d=%d\n", kKeys - 1 - i, kKeys - 1 - i);
    expected.set(ovFormat("k%06d", i), std::to_string(i));
  }
  const auto itemsTime = [&](const std::string& text) {
    EXPECT_EQ(load(text), OV_OK);
    // Loading stays outside the measurement, and taking the fastest of three runs dampens
    // disturbance from other processes.
    return fastestOf(3, [&] {
      AnyDict items;
      EXPECT_EQ(ini.getSectionItems("s", &items), OV_OK);
      EXPECT_TRUE(items == expected);
    });
  };
  const std::chrono::nanoseconds orderedTime = itemsTime(ordered);
  EXPECT_LT(itemsTime(reversed), 3 * orderedTime);
}

// A lookup scanned its section, and a section the list of them: looking up each of n took the square of n.
TEST_F(IniParser, LookingUpEveryKeyOrSectionTakesTimeInProportionToTheFile) {
  // Keys run backwards, so k000000 comes last in its section. It then occurs twice more with the
  // value "later", once in the same section and once in a second "s", and neither may win.
  const auto keysFile = [](int n) {
    std::string text = "[s]\n";
    for (int i = 0; i < n; ++i) text += ovFormat("k%06d=%d\n", n - 1 - i, n - 1 - i);
    return text + "k000000=later\n[s]\nk000000=later\n";
  };
  const auto sectionsFile = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += ovFormat("[s%06d]\nk=%d\n", n - 1 - i, n - 1 - i);
    return text + "[s000000]\nk=later\n";
  };
  const auto lookUpAll = [&](const std::string& text, int n, bool bySection) {
    EXPECT_EQ(load(text), OV_OK);
    int found = 0;
    const std::chrono::nanoseconds time = fastestOf(3, [&] {
      // Reset in each run, or the count would add up over the repetitions.
      found = 0;
      for (int i = 0; i < n; ++i) {
        const std::string name = ovFormat(bySection ? "s%06d" : "k%06d", i);
        const Any& value = bySection ? ini.getValue(name.c_str(), "k") : ini.getValue("s", name.c_str());
        found += value == std::to_string(i).c_str();
      }
    });
    EXPECT_EQ(found, n);  // The first of equal keys and sections.
    return time;
  };
  constexpr int kEntries = 20000;
  for (const bool bySection : {false, true}) {
    const auto& file = bySection ? sectionsFile : keysFile;
    const std::chrono::nanoseconds tenthTime = lookUpAll(file(kEntries / 10), kEntries / 10, bySection);
    // Ten times the lookups in a file ten times the size; in the square, a hundred times as long.
    EXPECT_LT(lookUpAll(file(kEntries), kEntries, bySection), 30 * tenthTime) << (bySection ? "sections" : "keys");
  }
}

TEST_F(IniParser, ReadsNumbersInAnyLocale) {
  const CommaLocale locale;
  ASSERT_EQ(load("[s]\nint=-12px\nbig=5000000000\nratio=0.1\nword=none\n"), OV_OK);
  EXPECT_EQ(ini.getInt32Value("s", "int", 0), -12);
  EXPECT_EQ(ini.getInt64Value("s", "big", 0), 5000000000);
  // The value passes through a float, so it equals 0.1f widened to double. The default further
  // down is returned as the double it was.
  EXPECT_EQ(ini.getFloatValue("s", "ratio", 0), double{0.1f});
  EXPECT_EQ(ini.getInt32Value("s", "missing", 8), 8);
  EXPECT_EQ(ini.getFloatValue("missing", "ratio", 0.1), 0.1);
  // A missing key gives the default, but a value without any number is an assertion.
  EXPECT_ASSERTION(ini.getInt32Value("s", "word", 0), "Couldn't read int value");
  EXPECT_ASSERTION(ini.getInt64Value("s", "word", 0), "Couldn't read int64_t value");
  EXPECT_ASSERTION(ini.getFloatValue("s", "word", 0), "Couldn't read double value");
}

}  // namespace
