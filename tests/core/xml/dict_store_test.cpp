/*
 * Stores dictionaries as XML, reads them back and compares the results, in the standard form and
 * in the custom form that names elements by their keys. The tests of the fixture share one path in
 * a temporary directory, and className and version receive what the latest restore found, so they
 * are read right after it. Other tests feed hand-written XML to the reader. Those about memory run
 * in a child process and report by exit code.
 */
#include <gmock/gmock.h>

#include <climits>
#include <filesystem>
#include <numeric>

#include "core/base/status.h"
#include "core/xml/xml_parser.h"
#include "core/xml/xml_trans.h"
#include "tests/support/allocations.h"
#include "tests/support/comma_locale.h"
#include "tests/support/cpu_time.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

// Gives one entry for each kind of value under test, many at the edge of their range. The fraction
// .515625 has six decimals, as many as the file keeps, so it comes back exactly. The block holds
// each byte value once, then a long run of FF, a run of two and a single byte.
AnyDict everyKind() {
  std::string bytes(256, '\0');
  std::iota(bytes.begin(), bytes.end(), '\0');
  return {{"int", INT_MIN},
          {"long", LLONG_MAX},
          {"float", -1234.515625},
          {"text", " Grüße\r\n<&> "},
          {"empty", ""},
          {"wide", u"映画 😀"},
          {"wideAscii", u"plain"},
          {"bytes", blockOf(bytes + std::string(1000000, '\xFF') + "aab")},
          {"noBytes", Any(nullptr, 0)},
          {"rate", OvFramerate(OvRatio(30000, 1001), OV_BOTTOM_FIELD_FIRST, true, OV_PULLDOWN_ADVANCED)},
          {"point", OvPoint(-1, 2)},
          {"rect", OvRect(1, 2, 3, 4)},
          {"bitrate", OvBitrate(OV_BITRATE_VBR, 4, 3, 5, 6)},
          {"oddBitrate", OvBitrate(5, 0)},
          {"pair", Pair(7, -8)},
          {"time", MediaTime(-5000000000LL, 1000)},
          {"nothing", Any()},
          {"größe", 1}};
}

class DictStore : public testing::Test {
 protected:
  AnyDict restore() {
    // The stale entry must be gone afterwards: restoring replaces the dictionary instead of adding
    // to it.
    AnyDict dict("stale", 1);
    EXPECT_EQ(XmlParser::restoreDict(path, dict, className, version), OV_OK);
    return dict;
  }
  Any roundTrip(const Any& value) {
    EXPECT_EQ(XmlParser::storeDict(path, AnyDict("v", value), "Root", Any()), OV_OK);
    return restore()["v"];
  }
  Any read(const std::string& element) {
    dir.write("store.xml", "<Root><key>v</key>" + element + "</Root>");
    return restore()["v"];
  }
  /// Through a file, in the custom form.
  Any customRoundTrip(const AnyDict& dict) {
    // A file that does not parse leaves value null, which then fails the caller's comparison.
    XmlNode root;
    XmlTransCustomDict().AnyToXml(dict, &root);
    XmlParser parser;
    Any value;
    EXPECT_EQ(XmlParser::storeXmlTree(path, &root, nullptr), OV_OK);
    if (parser.parseFile(path) == OV_OK) XmlTransCustomDict().XmlToAny(parser.topLevel(), value);
    return value;
  }

  // Members are built in the order of declaration, so dir has to come before path, which is
  // derived from it.
  TempDir dir;
  const std::string path = dir / "store.xml";
  Any className;
  Any version;
};

TEST_F(DictStore, EveryKindSurvivesAtEveryDepth) {
  AnyDict dict = everyKind();
  dict.update({{"__class__", "Preset"}, {"__version__", "3.1"}, {"name", "Süß \"1\"\t"}, {"", 0}, {" a<b ", 2}});
  // The vector is built before set() runs, so it contains dict as it was until here, one level
  // deeper.
  dict.set("list", AnyVector(1, AnyVector(), AnyDict(), AnyVector(dict, "x"), everyKind()));
  ASSERT_EQ(XmlParser::storeDict(Any(path).toWString(), dict, nullptr, Any()), OV_OK);

  const AnyDict restored = restore();
  EXPECT_TRUE(restored == dict);
  // Two details are also read out directly, so the test does not depend on what operator==
  // compares.
  EXPECT_EQ(restored["bitrate"].asBitrate().target, 4);
  EXPECT_TRUE(restored["rate"].asFramerate().df());
  EXPECT_EQ(className, Any("Preset"));
  EXPECT_EQ(version, Any("3.1"));
}

TEST_F(DictStore, TheFileIsTheSameByteForByteInAnyLocale) {
  const CommaLocale locale;
  // The argument Root names the element, so the entry Other becomes an attribute. The key that
  // starts with # is left out. In the block, 300 equal bytes become a counted run, while the two
  // 0A are written one by one. A bitrate part of 0 gets no attribute, and decimals keep their
  // point although the locale uses a comma.
  const AnyDict dict{{"__class__", "Other"},
                     {"name", "a&b"},
                     {"#transient", 1},
                     {"b", blockOf(std::string(300, '\0') + "\x0A\x0A")},
                     {"d", AnyDict("__class__", "Foo", "__version__", "1", "f", 0.5)},
                     {"v", AnyVector(1, 2LL, 1e-7, "", u"é", Any(), AnyDict(),
                                     OvFramerate(OvRatio(25, 1), OV_TOP_FIELD_FIRST), OvPoint(1, 2), OvRect(1, 2, 3, 4),
                                     OvBitrate(OV_BITRATE_CBR, 4000000, 0, 8000000), Pair(5, 6), MediaTime(-5, 1000))}};
  ASSERT_EQ(XmlParser::storeDict(path, dict, "Root", 3), OV_OK);
  EXPECT_EQ(readFile(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
            "<!DOCTYPE Root>\r\n"
            "<Root class=\"Other\" name=\"a&amp;b\" version=\"3\">\r\n"
            "  <key>b</key>\r\n"
            "  <gen>300x 00 0A 0A </gen>\r\n"
            "  <key>d</key>\r\n"
            "  <Foo version=\"1\">\r\n"
            "    <key>f</key>\r\n"
            "    <fl>0.500000</fl>\r\n"
            "  </Foo>\r\n"
            "  <key>v</key>\r\n"
            "  <vec>\r\n"
            "    <i32>1</i32>\r\n"
            "    <i64>2</i64>\r\n"
            "    <fl>0.000000</fl>\r\n"
            "    <str/>\r\n"
            "    <wstr>é</wstr>\r\n"
            "    <inv/>\r\n"
            "    <dict/>\r\n"
            "    <framerate denom=\"1\" df=\"0\" interlaced=\"1\" num=\"25\" pulldown=\"0\"/>\r\n"
            "    <pt x=\"1\" y=\"2\"/>\r\n"
            "    <rect bottom=\"4\" left=\"1\" right=\"3\" top=\"2\"/>\r\n"
            "    <bitrate max=\"8000000\" target=\"4000000\" type=\"cbr\"/>\r\n"
            "    <pair first=\"5\" second=\"6\"/>\r\n"
            "    <mediatime scale=\"1000\" ticks=\"-5\"/>\r\n"
            "  </vec>\r\n"
            "</Root>\r\n");
  // The whole dictionary can not be equal, since 1e-7 was written as 0.000000 and #transient not
  // at all. At the top the tag gives the class: Root, not the Other of the attribute.
  const AnyDict restored = restore();
  EXPECT_EQ(restored["d"], dict["d"]);
  EXPECT_EQ(restored["__class__"], Any("Root"));
}

TEST_F(DictStore, AwkwardClassesNamesAndVersionsSurvive) {
  // Some of these names are also the tags of values, and others are no XML names. Written bare as
  // a tag, str would read back as a text and "a b" would not parse as a name. The second trip adds
  // an ordinary key, since a dictionary with nothing but reserved entries is a case of its own.
  for (const char* name : {"Foo", "str", "vec", "dict", "inv", "key", "ent", "a b", "1st", "", "Größe", "a→b"}) {
    AnyDict dict("__class__", name, "name", "x", "__version__", "2.0β");
    EXPECT_EQ(roundTrip(dict), Any(dict));
    dict.set("a", 1);
    EXPECT_EQ(roundTrip(dict), Any(dict));
  }
  // Reserved entries that are not text have to keep their type, which a plain attribute would
  // lose.
  const AnyDict notText("__class__", 1, "name", AnyVector(1, 2), "__version__", 2.5);
  EXPECT_EQ(roundTrip(notText), Any(notText));
}

TEST_F(DictStore, TheVersionComesFromTheArgumentOrTheDictionary) {
  const struct {
    // An argument wins over the entry, but 0 counts as none. With neither, the version is 2.0.
    // Numbers arrive as text, so 2.5 becomes "2.500000".
    Any argument, entry, expected;
  } cases[] = {{"7", "1", "7"}, {2.5, "1", "2.500000"}, {0, "1", "1"}, {"", 4LL, "4"}, {Any(), Any(), "2.0"}};
  for (const auto& [argument, entry, expected] : cases) {
    ASSERT_EQ(XmlParser::storeDict(path, AnyDict("__version__", entry, "a", 1), "Root", argument), OV_OK);
    restore();
    EXPECT_EQ(version, expected);
  }
}

TEST_F(DictStore, FailuresGiveTheirCodes) {
  // Neither call has a usable element name: the first has no class at all, and a name can not
  // contain a blank. The first restore case below relies on path not having been created.
  EXPECT_EQ(XmlParser::storeDict(path, AnyDict("a", 1), nullptr, Any()), OV_ERR_FAILED);
  EXPECT_EQ(XmlParser::storeDict(path, AnyDict("a", 1), "two words", Any()), OV_ERR_FAILED);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(XmlParser::storeDict(dir / "no/store.xml", AnyDict("a", 1), "Root", Any()), OV_ERR_FILE_WRITE);

  const struct {
    std::string file;
    int status;
    Any className, version;
  } cases[] = {{path, OV_ERR_FILE_READ, "untouched", -1},
               {dir.write("cut.xml", "<Root version='2'><key>a</key><i32>1"), OV_ERR_SYNTAX, "untouched", -1},
               {dir.write("empty.xml", "<Root version='2'/>"), OV_ERR_FAILED, "Root", "2"}};
  for (const auto& expected : cases) {
    AnyDict dict("stale", 1);
    // A file that can not be read or parsed leaves className alone, so it is reset for each case,
    // whereas version is set to -1 by restoreDict itself. A root without content fails too, but
    // its name and version are still reported.
    className = "untouched";
    EXPECT_EQ(XmlParser::restoreDict(expected.file, dict, className, version), expected.status);
    EXPECT_TRUE(dict.empty());
    EXPECT_EQ(className, expected.className);
    EXPECT_EQ(version, expected.version);
  }
}

// A text is saved as it is or not at all: what XML cannot carry fails the save, which names it and leaves the file.
TEST_F(DictStore, ATextThatXmlCannotCarryFailsTheSaveAndAnyOtherComesBackByteForByte) {
  // Refused are broken sequences, unpaired surrogates and characters outside the range of XML 1.0,
  // in narrow and wide texts alike. The accepted rows lie close to the borders of that range,
  // where a check that is off by one would show.
  const struct {
    Any value;
    bool writable;
  } cases[] = {{"lat\351n.wav", false},
               {"a\x01", false},
               {"\xEF\xBF\xBE", false},
               {"\xEF\xBF\xBF", false},
               {"cut \xC3", false},
               {"\xC0\xAF", false},      // An overlong '/'.
               {"\xED\xA0\x80", false},  // A surrogate.
               {"\xF4\x90\x80\x80", false},
               {u"\x01", false},
               {Any(u"\xD800"), false},
               {Any(u"\xDC00x"), false},
               {"\t\n\r \x7F\xEF\xBF\xBD\xEF\xBF\xBC\xF4\x8F\xBF\xBF", true},
               {u"\t\r\n\U0010FFFF\uFFFD\uE000", true},
               {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xF0\x90\x80\x80", true}};
  for (const auto& [value, writable] : cases) {
    SCOPED_TRACE(value.utf8());
    dir.write("store.xml", "previous");
    const AnyDict dict("files", AnyVector(AnyDict("filename", value)));
    const LogCapture log;
    if (writable) {
      ASSERT_EQ(XmlParser::storeDict(path, dict, "Root", Any()), OV_OK);
      // The local keeps the dictionary alive, because restored refers into it.
      const AnyDict dictionary = restore();
      const Any& restored = *dictionary.descendant("files.0.filename");
      EXPECT_EQ(restored.size(), value.size());
      EXPECT_EQ(restored.utf16(), value.utf16());
      EXPECT_EQ(restored.utf8(), value.utf8());
      continue;
    }
    EXPECT_EQ(XmlParser::storeDict(path, dict, "Root", Any()), OV_ERR_FILE_WRITE);
    EXPECT_TRUE(log.contains(
        "Can not write '" + path + "': the text of 'files.0.filename' is not one that XML can carry", OV_LOG_ERROR));
    EXPECT_EQ(readFile(path), "previous");
    // Nor as an attribute.
    EXPECT_EQ(XmlParser::storeDict(dir / "other.xml", AnyDict("name", value), "Root", Any()), OV_ERR_FILE_WRITE);
  }
  dir.write("store.xml", "previous");
  const LogCapture log;
  // A key is checked like a value. The message is matched just up to "d." because what follows is
  // the key that can not be written.
  EXPECT_EQ(XmlParser::storeDict(path, AnyDict("d", AnyDict("lat\351n", 1)), "Root", Any()), OV_ERR_FILE_WRITE);
  EXPECT_TRUE(log.contains("the text of 'd.", OV_LOG_ERROR));
  // Under a key that has no name.
  EXPECT_EQ(XmlParser::storeDict(path, AnyDict("", "lat\351n"), "Root", Any()), OV_ERR_FILE_WRITE);
  EXPECT_EQ(readFile(path), "previous");
}

// A count of a few bytes stands for up to 2 GiB. Blocks of a small file that take more than a floor of 64 MiB together
// are refused before anything is allocated, as one would be that does not fit in memory.
TEST_F(DictStore, BlocksOfBytesTakeNoMoreThanTheFileWarrants) {
  const auto fileOf = [&](int blocks, const std::string& run) {
    std::string text = "<Root>";
    for (int i = 0; i < blocks; ++i) text += "<key>b" + std::to_string(i) + "</key><gen>" + run + "</gen>";
    return dir.write("blocks.xml", text + "</Root>");
  };
  // Runs in the child process of EXPECT_EXIT, so the limit does not reach the other tests. Code 1
  // means refused with a syntax error and an empty dictionary, 2 any other failure. std::_Exit
  // ends the child without running destructors on its copy of the fixture.
  const auto restoresWithin = [&](const std::string& file, long addressSpace) {
    limitAddressSpace(addressSpace);
    AnyDict dict("stale", 1);
    const int status = XmlParser::restoreDict(file, dict, className, version);
    std::_Exit(status == OV_OK ? 0 : status == OV_ERR_SYNTAX && dict.empty() ? 1 : 2);
  };
  constexpr long kGiB = 1L << 30;
  EXPECT_EXIT(restoresWithin(fileOf(8, "2147483647x 00 "), kGiB), testing::ExitedWithCode(1), "");
  // Eight blocks of 16 MiB make 128 MiB, which 1 GiB could hold, so it is the size rule that
  // refuses them and not the allocator. Four make exactly 64 MiB and pass.
  EXPECT_EXIT(restoresWithin(fileOf(8, "16777216x 00 "), kGiB), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(restoresWithin(fileOf(4, "16777216x 00 "), kGiB), testing::ExitedWithCode(0), "");

  // A larger file may hold more, in proportion: 64 bytes for each of its own.
  std::string filler(int64_t{130} << 20 >> 6, ' ');
  // The filler is 130 MiB / 64, about 2 MiB long, and so warrants 130 MiB, enough for the block of
  // 128 MiB.
  dir.write("large.xml", "<Root>" + filler + "<key>b</key><gen>134217728x 00 </gen></Root>");
  EXPECT_EXIT(restoresWithin(dir / "large.xml", 2 * kGiB), testing::ExitedWithCode(0), "");
}

TEST_F(DictStore, LooseAndMalformedElementsReadAsTheirDefaults) {
  // Numbers are read up to the first character that does not fit, so -12px gives -12. In a block,
  // a count needs a byte after it, must be positive and may not take the total past the range of
  // int: 2147483647 and one more byte are refused, as is 4294967297, which would wrap to 1 in 32
  // bits. A point, rectangle or time that lacks an attribute gives null, while a frame rate and a
  // pair fill in defaults. In ent elements the value may stand bare or inside val, and entries
  // without one are dropped.
  const struct {
    const char* element;
    Any expected;
  } cases[] = {
      {"<i32>\n -12px</i32>", -12},
      {"<i64>none</i64>", 0LL},
      {"<gen>\n3x FF\t1a 1FF</gen>", blockOf("\xFF\xFF\xFF\x1A\xFF")},
      {"<gen> </gen>", Any(nullptr, 0)},
      {"<gen>01 3x</gen>", {}},
      {"<gen>3x 3x 01</gen>", {}},
      {"<gen>0x 01</gen>", {}},
      {"<gen>-2x 01 02 03 04</gen>", {}},
      {"<gen>2147483647x 00 01</gen>", {}},
      {"<gen>4294967297x 00</gen>", {}},
      {"<framerate df='1'/>", OvFramerate(OvRatio(25, 1), OV_PROGRESSIVE, true)},
      {"<pt x='1'/>", {}},
      {"<rect top='1' bottom='2' left='3'/>", {}},
      {"<bitrate target='1'/>", {}},
      {"<pair second='2'/>", Pair(0, 2)},
      {"<mediatime ticks='5'/>", {}},
      {"<mediatime ticks='5' scale='0'/>", {}},
      {"<Foo><i32>1</i32></Foo>", {}},
      {"<Foo class='Bar'><key>a</key><i32>1</i32><stray/><key>last</key></Foo>", AnyDict("__class__", "Bar", "a", 1)},
      {"<dict><ent><key>a</key><i32>1</i32></ent><ent><key>short</key></ent><ent><key>none</key><val/></ent>"
       "<ent><key>b</key><val><str>x</str></val></ent></dict>",
       AnyDict("a", 1, "b", "x")},
  };
  const LogCapture log;
  for (const auto& [element, expected] : cases) EXPECT_EQ(read(element), expected) << element;
  // Of the five attributes of a frame rate the element has df alone, which leaves four messages.
  EXPECT_EQ(log.count("[xmlnode] Invalid framerate node, missing", OV_LOG_DEBUG), 4);

  // The dict inside the root is merged into it: its name and entries land at the top, while the
  // class is the tag of the root.
  dir.write("store.xml", "<Old><dict name='n'><key>a</key><i32>1</i32></dict></Old>");
  EXPECT_EQ(restore(), AnyDict("__class__", "Old", "name", "n", "a", 1));
}

// Keys that a file lists out of order take about as long to read as ordered ones; the last of equal keys wins, also
// of those that are equal once cut to the longest key kept.
TEST_F(DictStore, KeysInAnyOrderGiveTheSameDictionaryInAboutTheSameTime) {
  constexpr int kKeys = 100000;
  // Padding to six digits makes the order of the texts the same as that of the numbers, so the
  // reversed file is truly descending.
  const auto keyOf = [](int i) { return ovFormat("k%06d", i); };
  const auto fileOf = [&](bool reversed) {
    std::string text = "<Root>";
    for (int n = 0; n < kKeys; ++n) {
      const int i = reversed ? kKeys - 1 - n : n;
      text += "<key>" + keyOf(i) + "</key><i32>" + std::to_string(i) + "</i32>";
    }
    return dir.write(reversed ? "reversed.xml" : "ordered.xml", text + "</Root>");
  };
  AnyDict expected("__class__", "Root");
  for (int i = 0; i < kKeys; ++i) expected.set(keyOf(i), i);
  const std::string ordered = fileOf(false);
  const std::string reversed = fileOf(true);
  // The comparison is timed as well, but for both files alike. Several runs make it less likely
  // that other load on the machine decides the result.
  const auto restoreTime = [&](const std::string& file) {
    return fastestOf(3, [&] {
      AnyDict dict;
      EXPECT_EQ(XmlParser::restoreDict(file, dict, className, version), OV_OK);
      EXPECT_TRUE(dict == expected);
    });
  };
  const std::chrono::nanoseconds orderedTime = restoreTime(ordered);
  // Inserted one by one at the front, these keys took twenty times as long as ordered ones.
  EXPECT_LT(restoreTime(reversed), 3 * orderedTime);

  // The two long keys share 40 letters and differ in the next character, so becoming one entry
  // means that they are cut at 40 or before. The later value 5 wins, as 3 does for b. The expected
  // dictionary cuts longKey in the same way.
  const std::string longKey(45, 'l');
  dir.write("store.xml", "<Root><key>b</key><i32>1</i32><key>a</key><i32>2</i32><key>b</key><i32>3</i32><key>" +
                             longKey + "</key><i32>4</i32><key>" + longKey.substr(0, 40) +
                             "x</key><i32>5</i32><key>c</key><i32>6</i32></Root>");
  EXPECT_EQ(restore(), AnyDict("__class__", "Root", "a", 2, "b", 3, longKey, 5, "c", 6));
  dir.write("store.xml",
            "<Root><dict><ent><key>b</key><i32>1</i32></ent><ent><key>a</key><i32>2</i32></ent>"
            "<ent><key>b</key><val><i32>3</i32></val></ent></dict></Root>");
  EXPECT_EQ(restore(), AnyDict("__class__", "Root", "a", 2, "b", 3));
}

TEST_F(DictStore, TheDeepestFileThatParsesIsAlsoTranslated) {
  Any value = 1;
  // The root, 998 dictionaries and the number in the innermost one make 1000 elements inside one
  // another. Moving value avoids a copy of the whole chain at each level.
  for (int level = 0; level < 998; ++level) value = AnyDict("v", std::move(value));
  EXPECT_TRUE(roundTrip(value) == value);
}

TEST_F(DictStore, TheCustomFormNamesElementsByTheirKeys) {
  // The keys "#x" and "a b" are left out; the second is no element name. The entry called key must
  // not be taken for the key tag of the standard form. The dictionary sub has no class, so it gets
  // its tag as one when read.
  const AnyDict dict{{"__class__", "Job"}, {"name", "n"}, {"#x", 1},
                     {"a b", 2},           {"key", 3},    {"sub", AnyDict("s", "t")}};
  EXPECT_EQ(customRoundTrip(dict),
            Any(AnyDict("__class__", "Job", "name", "n", "key", 3, "sub", AnyDict("__class__", "sub", "s", "t"))));
  EXPECT_EQ(readFile(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
            "<Job name=\"n\">\r\n"
            "  <key type=\"i32\">3</key>\r\n"
            "  <sub type=\"dict\">\r\n"
            "    <s type=\"str\">t</s>\r\n"
            "  </sub>\r\n"
            "</Job>\r\n");
}

TEST_F(DictStore, TheCustomFormKeepsEveryKindAndReadsTheStandardForm) {
  const AnyDict inner("__class__", "Foo", "name", "x", "__version__", "2.0", "a", 1);
  AnyDict dict = everyKind();
  // A class of its own, such as Foo, has to survive under a tag named by the key, and the class
  // str must not be mistaken for the type of a text.
  dict.update({{"inner", inner},
               {"valueWord", AnyDict("__class__", "str", "a", 1)},
               {"list", AnyVector(inner, AnyVector(inner, AnyDict("a", 1)), OvBitrate(OV_BITRATE_CQT, 0))}});
  const Any restored = customRoundTrip(dict);
  // Going entry by entry names the key that fails; the size then rules out additional entries.
  for (const auto& [key, value] : dict) EXPECT_TRUE(restored.asDict()[key] == value) << key;
  EXPECT_EQ(restored.size(), dict.size());

  XmlNode standard;
  XmlTrans().DictToXml(inner, &standard);
  AnyDict read;
  XmlTransCustomDict().XmlToDict(&standard, read);
  EXPECT_EQ(read, inner);
}

}  // namespace
