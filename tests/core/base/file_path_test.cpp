/*
 * Covers the path functions of OvFile that work on text alone, so none of the paths here has to
 * exist. Tables pair an input with its expected parts, and narrow and wide strings go through the
 * same cases. Values that are not text are tried last, since some functions assert on them and
 * others answer quietly.
 */
#include <gmock/gmock.h>

#include <string>

#include "core/base/file.h"
#include "core/value/any_vector.h"
#include "tests/support/assertions.h"
#include "tests/support/values.h"

namespace {

TEST(FilePath, SplitsNarrowAndWidePathsAlike) {
  const struct {
    const char *path, *folder, *name, *base, *ext, *stripped, *asWav;
  } cases[] = {
      {"/a/b.c.TXT", "/a/", "b.c.TXT", "b.c", "TXT", "/a/b.c", "/a/b.c.wav"},
      {"a\\b/é.txt", "a\\b\\", "é.txt", "é", "txt", "a\\b/é", "a\\b\\é.wav"},
      {"/x.y", "/", "x.y", "x", "y", "/x", "/x.wav"},
      {"a.d/b", "a.d/", "b", "b", "", "a.d/b", "a.d/b.wav"},
      {"a:b.mp4", "", "a:b.mp4", "a:b", "mp4", "a:b", "a:b.wav"},
      {"dir/", "dir/", "", "", "", "dir/", "dir/.wav"},
      {".cfg", "", ".cfg", "", "cfg", "", ".wav"},
      {"a.", "", "a.", "a", "", "a.", "a.wav"},
      {".", "", ".", "", "", ".", ".wav"},
      {"", "", "", "", "", "", ".wav"},
  };
  for (const auto& expected : cases) {
    // Both members convert the same literal, so each row runs once as narrow and once as wide
    // text.
    for (const auto inWidth : {&Any::toString, &Any::toWString}) {
      SCOPED_TRACE(expected.path);
      const auto text = [&](const char* narrow) { return (Any(narrow).*inWidth)(); };
      const Any path = text(expected.path);
      EXPECT_EQ(OvFile::getPath(path), text(expected.folder));
      EXPECT_EQ(OvFile::getFilename(path), text(expected.name));
      EXPECT_EQ(OvFile::getBasename(path), text(expected.base));
      EXPECT_EQ(OvFile::getExt(path), text(expected.ext));
      EXPECT_EQ(OvFile::stripExt(path), text(expected.stripped));
      EXPECT_EQ(OvFile::changeExt(path, "wav"), text(expected.asWav));
    }
  }
  EXPECT_EQ(OvFile::getExt(u"a/b.TXT", true), "txt");
}

TEST(FilePath, JoinsWithTheFirstSeparatorMet) {
  const struct {
    AnyVector parts;
    Any path;
  } cases[] = {
      {{"a", "b"}, "a/b"},
      {{"C:\\dir\\", "\\sub\\", "f.txt"}, "C:\\dir\\sub\\f.txt"},
      {{"a/b", "c\\d"}, "a/b/c/d"},
      {{"/", "b"}, "/b"},
      {{"/", ""}, "/"},
      {{"/a", "//", 7, "/etc"}, "/a/etc"},
      {{"", "x", "y"}, "x/y"},
      {{"é", u"b"}, u"é/b"},
      {{"", ""}, Any()},
      {AnyVector(Any(7)), 7},
      {{}, ""},
  };
  for (const auto& [parts, path] : cases) EXPECT_EQ(OvFile::joinPath(parts), path);

  EXPECT_EQ(OvFile::joinExt("a.", u"b"), "a.b");
  EXPECT_EQ(OvFile::joinExt(u"a", "b"), u"a.b");
  EXPECT_EQ(OvFile::joinExt("", "b"), ".b");
}

TEST(FilePath, ChangesSeparatorsWithoutCutting) {
  const std::string longName(5000, 'x');
  EXPECT_EQ(OvFile::osFname("a\\" + longName + "\\b"), Any("a/" + longName + "/b"));

  Any path = u"a/b\\c";
  // The result tells whether anything was replaced, hence false for the same call a second time.
  EXPECT_TRUE(OvFile::setSeparator(path, '\\'));
  EXPECT_EQ(path, u"a\\b\\c");
  EXPECT_FALSE(OvFile::setSeparator(path, '\\'));
  // Source and destination may be the same value. Here the result has forward slashes.
  OvFile::winFname(path, path);
  EXPECT_EQ(path, u"a/b/c");
}

// A drive is one letter, a colon and then a separator, so "C:x" and "ab:/c" stay relative.
TEST(FilePath, AColonMakesAPathAbsoluteOnlyAsADrive) {
  for (const char* path : {"/", "\\x", "C:\\x", "c:/x"}) EXPECT_TRUE(OvFile::isAbsolutePath(path)) << path;
  for (const char* path : {"a/b", "C:x", "12:30.wav", "ab:/c"}) EXPECT_FALSE(OvFile::isAbsolutePath(path)) << path;
  EXPECT_ASSERTION(OvFile::isAbsolutePath(""));
}

TEST(FilePath, RefusesValuesThatAreNotText) {
  Any number = 7;
  EXPECT_ASSERTION(OvFile::getFilename(number), "OvFile.getFilename: invalid argument type");
  EXPECT_ASSERTION(OvFile::getExt(number), "OvFile.getExt: filename argument must be string");
  EXPECT_ASSERTION(OvFile::joinExt("a", number), "OvFile.joinExt: extension argument must be string");
  EXPECT_ASSERTION(OvFile::joinPath("a", number), "findsep: invalid argument");
  EXPECT_ASSERTION(OvFile::mkpath(number), "OvFile.mkpath: argument must be string");
  // From here on a number is no error: the calls answer with an invalid value or false.
  EXPECT_FALSE(OvFile::getPath(number).isValid());
  EXPECT_FALSE(OvFile::setSeparator(number, '/'));
  EXPECT_FALSE(OvFile::isDir(number));
}

}  // namespace
