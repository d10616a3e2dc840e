/*
 * Checks how XmlParser and XmlNode read, edit and save XML, mostly by writing a file into a
 * temporary folder, parsing it and comparing the tree, or by saving a tree and reading the bytes
 * back. The fixture holds a single parser whose tree belongs to the latest parse, so a test must
 * take what it needs from one tree before it parses again. Some tests measure time or peak memory
 * and compare it with a second measurement from the same run, not with a fixed figure. The failure
 * tests first put a good tree or file in place, to show what an error does to it.
 */
#include <gmock/gmock.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/base/status.h"
#include "core/xml/xml_parser.h"
#include "tests/support/assertions.h"
#include "tests/support/cpu_time.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

// Has no line end of its own, because saves to a file are expected to follow it with "\r\n" and
// those to stdout with "\n".
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

std::string streamed(const std::function<int(std::FILE*)>& write) {
  const TempDir dir;
  std::FILE* file = std::fopen((dir / "out").c_str(), "wb");
  EXPECT_EQ(write(file), OV_OK);
  // Closing flushes what stdio still buffers; read any earlier, the file could lack its end.
  std::fclose(file);
  return readFile(dir / "out");
}

std::string compact(const XmlNode& node) {
  return streamed([&](std::FILE* file) { return node.writeWithoutIndent(file); });
}

// The root counts as a level: nested(2) gives "<a><a></a></a>". Depth 1000 is the deepest that the
// tests expect to parse, and 1001 is refused.
std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

class XmlDocument : public testing::Test {
 protected:
  // Throws instead of using an assertion, since without a tree there is nothing for the returned
  // reference to refer to. Each call overwrites in.xml, which counts when a test lists the folder.
  XmlNode& parse(std::string_view text) {
    if (parser.parseFile(dir.write("in.xml", text)) != OV_OK) throw std::runtime_error("not parsed");
    return *parser.topLevel();
  }

  TempDir dir;
  XmlParser parser;
  // Must stay below `dir`, from which it is built, as members are initialised in the order of
  // their declaration. Nothing creates the file until a test saves to it.
  const std::string out = dir / "out.xml";
};

TEST_F(XmlDocument, ParsesNamesAttributesAndEveryPieceOfText) {
  const XmlNode& root = parse("<!-- c --><a x='1' y='é'>t&amp;<b/><![CDATA[<u>]]><ü>€</ü><b n='2'/></a>");
  EXPECT_STREQ(root.name(), "a");
  EXPECT_EQ(root.attrs(), AnyDict("x", "1", "y", u"é"));
  // The text around the children is joined in order: "t&amp;" gives "t&", and the CDATA section
  // adds "<u>" without its being taken for a tag.
  EXPECT_EQ(root.rawData(), Any("t&<u>"));
  ASSERT_EQ(root.nrChildren(), 3);
  // Two children are called "b"; a search by name gives the first. An unknown name gives null,
  // whereas an index past the last child, as 3 is here, asserts.
  EXPECT_EQ(root.child("b"), root.child(0));
  EXPECT_EQ(root.child("c"), nullptr);
  EXPECT_EQ(root.child(0)->rawData(), Any(""));
  EXPECT_EQ(root.child(1)->name(), nullptr);
  EXPECT_EQ(root.child(1)->rawData(), Any(u"€"));
  EXPECT_ASSERTION(root.child(3));

  // The single byte E9 is é in ISO-8859-1 but malformed as UTF-8, so this passes only if the
  // declared encoding is heeded.
  EXPECT_EQ(parse("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>").rawData(), Any(u"é"));
}

TEST_F(XmlDocument, ReadsFilesThatEndAtAndBesideABlockBoundary) {
  for (size_t size : {63999, 128000, 128001}) {
    // The tags take 3 + 4 = 7 bytes, so the file is exactly `size` bytes long: one short of 64000,
    // exactly twice 64000, and one more than that.
    const std::string text(size - 7, 'x');
    EXPECT_TRUE(parse("<a>" + text + "</a>").data() == text) << size;
  }
}

TEST_F(XmlDocument, ALongAttributeParsesInAboutTheTimeOfAsMuchText) {
  // The file reaches the parser in blocks; a value that spans many of them must not be scanned again with each one.
  // The value is long enough that such scanning outweighs what the library does with each byte, which is many times
  // slower under the thread sanitizer.
  const std::string value(16 << 20, 'x');
  const std::string attribute = dir.write("attribute.xml", "<r a=\"" + value + "\"/>");
  const std::string text = dir.write("text.xml", "<r>" + value + "</r>");
  const auto parseTime = [&](const std::string& path) {
    const std::chrono::nanoseconds start = threadTime();
    EXPECT_EQ(parser.parseFile(path), OV_OK);
    return threadTime() - start;
  };
  // The fastest of a few runs of each, taken in turn, so that a busy machine does not decide.
  auto textTime = std::chrono::nanoseconds::max();
  auto attributeTime = std::chrono::nanoseconds::max();
  for (int run = 0; run < 3; ++run) {
    textTime = std::min(textTime, parseTime(text));
    // Has to come before the attribute file is parsed, which replaces this tree. One look is
    // enough, as the runs all read the same file.
    if (run == 0) {
      EXPECT_EQ(parser.topLevel()->rawData(), Any(value));
    }
    attributeTime = std::min(attributeTime, parseTime(attribute));
  }
  // The attribute file is parsed last in each run, so its tree is the one left after the loop.
  EXPECT_EQ(parser.topLevel()->getAttr("a"), Any(value));
  // A value takes about three times as long as text in every build; scanned again with each block, this one took ten
  // times as long with the thread sanitizer and sixty without.
  EXPECT_LT(attributeTime, 6 * textTime);
}

// Each attribute was inserted at its place among those before it, which for attributes listed against the order of
// the dictionary cost time in proportion to their number each.
TEST_F(XmlDocument, ManyAttributesParseInTimeInProportionToTheirNumber) {
  // Lists the names in descending order, the reverse of the dictionary's. Zeros pad the numbers to
  // six digits so that the order of the text is that of the numbers; unpadded, "a10" would sort
  // before "a2". For n = 3 the names are a000002, a000001, a000000.
  const auto attributesFile = [&](int n) {
    std::string text = "<r";
    for (int i = n - 1; i >= 0; --i) text += ovFormat(" a%06d='%d'", i, i);
    return dir.write(ovFormat("%d.xml", n), text + "/>");
  };
  const auto parseTime = [&](int n) {
    const std::string path = attributesFile(n);
    return fastestOf(3, [&] {
      // A failed ASSERT leaves only this lambda, not the test, so the remaining runs and the
      // comparison of times still take place.
      ASSERT_EQ(parser.parseFile(path), OV_OK);
      const AnyDict& attributes = parser.topLevel()->attrs();
      ASSERT_EQ(attributes.size(), n);
      EXPECT_STREQ(attributes.getKey(0), "a000000");
      EXPECT_EQ(attributes.getVal(n - 1), Any(std::to_string(n - 1)));
    });
  };
  constexpr int kAttributes = 50000;
  const std::chrono::nanoseconds tenthTime = parseTime(kAttributes / 10);
  // In proportion, ten times as long; in the square, a hundred times.
  EXPECT_LT(parseTime(kAttributes), 30 * tenthTime);
}

/// The most memory that the process has held since the last call, in bytes. Then memory that was freed goes back to the
/// system, so that what comes next is counted when it is used.
long long peakMemorySinceLastCall() {
  std::ifstream status("/proc/self/status");
  long long peak = -1;
  for (std::string line; std::getline(status, line);) {
    // Gives -1 when no such line is found. For "VmHWM: 2048 kB", substr(6) drops the label, stoll
    // skips the blanks and stops before "kB", and 2048 * 1024 gives 2097152 bytes.
    if (line.starts_with("VmHWM:")) peak = std::stoll(line.substr(6)) * 1024;
  }
  // Must precede the reset, which starts the new peak at what the process holds at that moment;
  // freed memory not yet returned would hide later use.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";  // Starts the peak anew.
  return peak;
}

TEST_F(XmlDocument, EveryKindOfEventEndsABlocksGrowth) {
  // A long run of small tokens costs the memory of the longest, whatever their kind.
  const struct {
    const char* what;
    std::string token;
  } cases[] = {{"comments", "<!--c-->"}, {"processing instructions", "<?p d?>"}, {"empty sections", "<![CDATA[]]>"}};
  for (const auto& [what, token] : cases) {
    std::string text = "<r>";
    text.reserve((48 << 20) + 64);
    while (text.size() < (48 << 20)) text += token;
    const std::string path = dir.write("events.xml", text + "</r>");
    text = {};
    // Called twice on purpose: the first call discards the peak left from building the text, and
    // the second returns a peak counted from there, which is the baseline.
    peakMemorySinceLastCall();
    const long long before = peakMemorySinceLastCall();
    EXPECT_EQ(parser.parseFile(path), OV_OK) << what;
    parser = XmlParser();
    // The file is 48 MiB long, so a parser that kept the whole run of tokens in memory would far
    // exceed these 8 MiB.
    EXPECT_LT(peakMemorySinceLastCall() - before, 8 << 20) << what;
  }
  // So does a document type that declares an entity again and again, which only the first declaration defines.
  std::string declarations = "<!DOCTYPE r [";
  while (declarations.size() < (48 << 20)) declarations += "<!ENTITY e 'v'><!-- c -->";
  const std::string path = dir.write("events.xml", declarations + "]><r/>");
  declarations = {};
  peakMemorySinceLastCall();
  const long long before = peakMemorySinceLastCall();
  EXPECT_EQ(parser.parseFile(path), OV_OK);
  EXPECT_LT(peakMemorySinceLastCall() - before, 8 << 20);
  EXPECT_TRUE(parse("<!DOCTYPE r [<!ENTITY e 'v'><!ENTITY e 'w'>]><r>&e;&amp;</r>").data() == std::string("v&"));
}

TEST_F(XmlDocument, ABadFileGivesItsLineAndLeavesNoTree) {
  const struct {
    std::string text;
    const char* problem;
  } cases[] = {
      {"", "no element found at line 1"},
      {"<a>\n<b>\n<c", "unclosed token at line 3"},
      {"<a>\n<b></a>", "mismatched tag at line 2"},
      {"<a/>\njunk", "junk after document element at line 2"},
      {"<?xml version='1.0' encoding='KOI8-R'?><a/>", "unknown encoding at line 1"},
      {nested(1001), "elements nested too deeply at line 1"},
      {nested(200000), "elements nested too deeply at line 1"},
  };
  for (const auto& [text, problem] : cases) {
    // Leaves a tree in the parser, so that the null below shows that the failed parse dropped it.
    // It also shows that depth 1000 still passes, next to the refused 1001.
    parse(nested(1000));
    const LogCapture log;
    // The "%s" in the name would garble the logged message if the path were ever used as a format
    // string.
    const std::string path = dir.write("100%s.xml", text);
    EXPECT_EQ(parser.parseFile(path), OV_ERR_SYNTAX);
    EXPECT_EQ(parser.topLevel(), nullptr);
    EXPECT_THAT(log.lines(OV_LOG_ERROR), ElementsAre("Error in xml file " + path + " " + problem));
  }
}

TEST_F(XmlDocument, AFileThatCannotBeReadIsNoSyntaxError) {
  const LogCapture log;
  // The last one opens, but its first page cannot be read.
  for (const std::string& path : {dir / "missing.xml", dir.path(), std::string("/proc/self/mem")}) {
    parse("<a/>");
    EXPECT_EQ(parser.parseFile(path), OV_ERR_FILE_READ) << path;
    EXPECT_EQ(parser.topLevel(), nullptr);
  }
  EXPECT_TRUE(log.contains("Can not open file " + dir / "missing.xml", OV_LOG_ERROR));
}

TEST_F(XmlDocument, APipeIsRefusedAtOnce) {
  const LogCapture log;
  EXPECT_EQ(openOfPipe(dir / "fifo", [&] { return parser.parseFile(dir / "fifo"); }), OV_ERR_FILE_READ);
  EXPECT_TRUE(log.contains("Can not open file " + dir / "fifo" + ": it is a pipe", OV_LOG_ERROR));
  // This device never ends, so a parser that began to read it would not come back.
  EXPECT_EQ(parser.parseFile("/dev/zero"), OV_ERR_FILE_READ);
  EXPECT_TRUE(log.contains("Can not open file /dev/zero: it is not a regular file", OV_LOG_ERROR));
}

TEST_F(XmlDocument, WritesTheIndentedAndTheCompactForm) {
  const XmlNode& root = parse("<a z='1' k='v'> t <b> x\ny </b><ü><in/></ü><c/></a>");
  // Level 1 indents the root by two spaces and its children by four. Attributes come out in key
  // order, and the <ü> element, whose name() is null, is left out together with its child. The
  // root's text " t " follows the children untrimmed, then the two spaces before the end tag.
  EXPECT_EQ(streamed([&](std::FILE* file) { return root.write(file, 1); }),
            "  <a k=\"v\" z=\"1\">\n    <b> x\ny </b>\n    <c/>\n t   </a>\n");
  const std::string expected = "<a k=\"v\" z=\"1\"><b>x\ny</b><c/>t</a>";
  EXPECT_EQ(compact(root), expected);
  // The size is that of the compact form in bytes, here 15 + 10 + 4 + 1 + 4 = 34.
  EXPECT_EQ(root.nodeSize(), expected.size());
  // The same <ü> element that is skipped within its parent is an error when it is itself the node
  // to write.
  EXPECT_EQ(root.child(1)->write(stdout, 0), OV_ERR_FAILED);

  // The false asks for the compact form, which trims the text; a line feed within it reaches the
  // file as "\r\n".
  ASSERT_EQ(XmlParser::storeXmlTree(out, root.child("b"), "b", false), OV_OK);
  EXPECT_EQ(readFile(out), kDeclaration + "\r\n<!DOCTYPE b>\r\n<b>x\r\ny</b>");
  testing::internal::CaptureStdout();
  // The name "stdout" stands for the standard output, which the save must leave open; the text put
  // after it proves that.
  EXPECT_EQ(XmlParser::storeXmlTree("stdout", root.child("c"), nullptr), OV_OK);
  std::fputs("still open", stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kDeclaration + "\n<c/>\nstill open");
}

TEST_F(XmlDocument, TextsComeBackUnchangedUnlessXmlCannotHoldThem) {
  const struct {
    const char* written;
    const char* read;
  } cases[] = {
      {"<\"a\" & 'b'>]]>", "<\"a\" & 'b'>]]>"},
      {" a\r\nb\rc\nd\te ", " a\r\nb\rc\nd\te "},
      {"é€😀\x7F", "é€😀\x7F"},
      {"a\x01z\x1F", "a\uFFFDz\uFFFD"},
      {"caf\xE9.mov", "caf\uFFFD.mov"},
      {"cut \xC3", "cut \uFFFD"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "\uFFFD\uFFFD"},
  };
  for (const auto& [written, read] : cases) {
    XmlNode node("a", nullptr, nullptr, written);
    // Text and attribute are both tried because a parser normalises them differently: an unescaped
    // "\r" in text would be read as "\n", and an unescaped tab or line end in an attribute as a
    // space.
    node.setAttr("v", written);
    // Half of a surrogate pair, which well-formed UTF-8 cannot hold. Only the file's being
    // readable afterwards is checked.
    node.setAttr("lone", Any(u"\xD800"));
    ASSERT_EQ(XmlParser::storeXmlTree(out, &node, nullptr), OV_OK);
    ASSERT_EQ(parser.parseFile(out), OV_OK) << written;
    EXPECT_STREQ(parser.topLevel()->data(), read);
    EXPECT_EQ(parser.topLevel()->getAttr("v").utf8(), read);
  }
}

TEST_F(XmlDocument, AFailedSaveLeavesThePreviousFile) {
  dir.write("out.xml", "previous");
  const XmlNode unnamed;
  const XmlNode large("a", nullptr, nullptr, std::string(300, 'x').c_str());
  XmlNode tooDeep("top");
  // The copied tree is 1000 levels deep, so under "top" it reaches 1001, one more than can be read
  // back.
  tooDeep.addChild(new XmlNode(parse(nested(1000))));

  const LogCapture log;
  EXPECT_EQ(XmlParser::storeXmlTree(out, nullptr, nullptr), OV_ERR_FILE_WRITE);
  EXPECT_EQ(XmlParser::storeXmlTree(out, &unnamed, nullptr), OV_ERR_FILE_WRITE);
  EXPECT_EQ(XmlParser::storeXmlTree(out, &tooDeep, nullptr), OV_ERR_FILE_WRITE);
  int status;
  {
    // The block lifts the limit before the checks below, so that it affects only this save.
    const FileSizeLimit fullDisk(100);
    status = XmlParser::storeXmlTree(out, &large, nullptr);
  }
  EXPECT_EQ(status, OV_ERR_FILE_WRITE);
  EXPECT_EQ(log.count(out, OV_LOG_ERROR), 4);
  EXPECT_EQ(readFile(out), "previous");
  // The two entries are out.xml and the in.xml that parse() wrote; a third would be a leftover of
  // a failed save.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);

  EXPECT_EQ(XmlParser::storeXmlTree(dir / "no/out.xml", &large, nullptr), OV_ERR_FILE_WRITE);
  EXPECT_TRUE(log.contains("Can not open '" + dir / "no/out.xml" + "' for writing", OV_LOG_ERROR));
  // Without "top" the same tree is 1000 levels deep and is saved, so it was the depth alone that
  // was refused.
  EXPECT_EQ(XmlParser::storeXmlTree(out, tooDeep.child(0), nullptr), OV_OK);
}

TEST_F(XmlDocument, ASaveRefusesWhatCouldNotBeReadBack) {
  const struct {
    const char* element;
    const char* key;
    const char* doctype;
    const char* reason;
  } cases[] = {
      {"1bad", "k", nullptr, "invalid element name '1bad'"},
      {"a b", "k", nullptr, "invalid element name 'a b'"},
      {"a<b", "k", nullptr, "invalid element name 'a<b'"},
      {"-x", "k", nullptr, "invalid element name '-x'"},
      {"b", "1k", nullptr, "invalid attribute name '1k'"},
      {"b", "a b", nullptr, "invalid attribute name 'a b'"},
      {"b", "k", "bad doctype>", "invalid document type 'bad doctype>'"},
  };
  dir.write("out.xml", "previous");
  for (const auto& [element, key, doctype, reason] : cases) {
    // The faulty node is a grandchild, so that the whole tree is looked at.
    XmlNode root("top");
    XmlNode* node = new XmlNode(nullptr, nullptr, new XmlNode("mid", nullptr, &root));
    node->setName(element);
    node->setAttr(key, "v");
    const LogCapture log;
    EXPECT_EQ(XmlParser::storeXmlTree(out, &root, doctype), OV_ERR_FILE_WRITE) << reason;
    EXPECT_TRUE(log.contains("Can not write '" + out + "': " + reason, OV_LOG_ERROR)) << reason;
    EXPECT_EQ(readFile(out), "previous");
  }

  // What a parser takes is written: names with a prefix, a dot or a letter beyond ASCII, an external document type.
  XmlNode root("x:top");
  root.setAttr("_k.1", "v");
  (new XmlNode(nullptr, nullptr, &root))->setName("\xC3\xA9t\xC3\xA9-2");
  // No top.dtd exists in the folder, so the parse below also shows that the external document type
  // need not be found.
  ASSERT_EQ(XmlParser::storeXmlTree(out, &root, "x:top SYSTEM \"top.dtd\""), OV_OK);
  ASSERT_EQ(parser.parseFile(out), OV_OK);
  EXPECT_STREQ(parser.topLevel()->name(), "x:top");
  EXPECT_EQ(parser.topLevel()->getAttr("_k.1"), Any("v"));
  EXPECT_EQ(parser.topLevel()->nrChildren(), 1);
}

TEST_F(XmlDocument, SavingFollowsALinkAndKeepsTheMode) {
  const std::string target = dir.write("target.xml", "previous");
  // Mode 0620. The usual umask of 022 takes group write from a new file, so a save that replaced
  // the target without carrying its mode over would be noticed.
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write;
  fs::permissions(target, mode);
  fs::create_symlink(target, out);
  const XmlNode root("a");
  ASSERT_EQ(XmlParser::storeXmlTree(out, &root, nullptr), OV_OK);
  EXPECT_TRUE(fs::is_symlink(out));
  EXPECT_EQ(readFile(target), kDeclaration + "\r\n<a/>\r\n");
  EXPECT_EQ(fs::status(target).permissions(), mode);
}

TEST_F(XmlDocument, EditsTouchNoCopy) {
  XmlNode& root = parse("<md:a><md:b>1</md:b><x:y:z/></md:a>");
  const XmlParser copy(parser);
  // With false only this node's own name loses its prefix; with true the children's do too. A name
  // with two colons, such as x:y:z, stays whole.
  root.stripXMLNamespace(false);
  EXPECT_NE(root.child("md:b"), nullptr);
  root.stripXMLNamespace(true);
  root.insertChild(new XmlNode("first"), 0);
  root.addChild(new XmlNode("last"));
  root.addChild(nullptr);
  // The node belongs to the copy's tree and is no child of this root, so nothing may be removed;
  // adding null likewise changes nothing.
  root.deleteChild(copy.topLevel());
  EXPECT_EQ(compact(root), "<a><first/><b>1</b><x:y:z/><last/></a>");
  root.deleteChild(root.child("first"));
  // The source lies inside the tree that the assignment replaces, so its content must be taken
  // over before the old children go.
  root = *root.child(0);
  EXPECT_EQ(compact(root), "<b>1</b>");
  EXPECT_EQ(compact(*copy.topLevel()), "<md:a><md:b>1</md:b><x:y:z/></md:a>");
}

TEST_F(XmlDocument, ShortenedTextLeavesNoTail) {
  XmlNode& root = parse("<a> é \n<b>--x-- </b></a>");
  root.trimRaw(true);
  EXPECT_STREQ(root.data(), "é");
  // The call before has already trimmed the child to "--x--", as its true reaches the children.
  // This one strips '-' from the front only, hence "x--".
  root.trimRaw(true, AnyVector(int{'-'}), true, false);
  EXPECT_STREQ(root.child(0)->data(), "x--");

  const std::string text(700, 'x');
  root.sprintf("%s", text.c_str());
  // The formatted text is cut to 511 characters here. Further down, once addRawData has grown the
  // text to 703, the same call keeps all 700.
  EXPECT_EQ(root.dataSize(), 511);
  root.sprintf("%d", 12);
  // The 1 limits how much is appended: "12" gains only the "3" of "345".
  root.addRawData("345", 1);
  EXPECT_STREQ(root.data(), "123");
  root.addRawData(text.c_str());
  root.sprintf("%s", text.c_str());
  EXPECT_EQ(root.dataSize(), 700);
}

}  // namespace
