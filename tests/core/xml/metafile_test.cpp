/*
 * Writes metafiles, reads them back and checks how damaged, foreign or oversized content is
 * reported. Audio mixes and mono interleaves have their own form, a registered handler can supply
 * another, and other elements use the standard form of dictionaries and values. The fixture's
 * open() wraps the given elements in the root tag and saves them as mix.qlx, the same file as
 * path, so it replaces whatever a test saved there before.
 */
#include "core/xml/metafile.h"

#include <gmock/gmock.h>

#include "core/base/exception.h"
#include "core/base/status.h"
#include "tests/support/allocations.h"
#include "tests/support/comma_locale.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

using testing::ElementsAre;

/// Keeps a text in the attribute "says".
class NoteHandler : public XmlTrans {
 public:
  void AnyToXml(const Any& value, XmlNode* node) override { node->setAttr("says", value); }
  // Serves a Note nested in a standard value, while one at the top of the metafile goes through
  // XmlToAny and gives the bare text. The results differ, which tells a test which method ran.
  void XmlToDict(const XmlNode* node, AnyDict& dict) override { dict.set("note", node->getAttr("says")); }
  void XmlToAny(const XmlNode* node, Any& value) override {
    // Thrown during open(), this ends as OV_ERR_SYNTAX with the text as the error description.
    if (!node->getAttr("says")) throw OvFileException("nothing said");
    value = node->getAttr("says");
  }
};

class Metafile : public testing::Test {
 protected:
  int open(const std::string& elements) {
    return metafile.open(dir.write("mix.qlx", "<Metafile>" + elements + "</Metafile>"));
  }

  TempDir dir;
  const std::string path = dir / "mix.qlx";
  OvMetafile metafile;
};

// File and weight are parameters because they come back changed: a.wav with the directory of the
// metafile in front, and 1/3 as 0.333. The second source has an absolute path and the weight 0.5,
// which stay as they are. The second channel has neither position nor sources and becomes an empty
// ch.
AnyDict mixSetup(const Any& file, double weight) {
  const AnyDict source("src", file, "stream", 2, "channel", 1, "weight", weight);
  const AnyDict centre("src", u"/media/é.wav", "stream", 0, "channel", 0, "weight", 0.5);
  return {{"__class__", "Interleave"},
          {"name", "AudioMixSetup"},
          {"outChannels", AnyVector(AnyDict("pos", "L", "source", AnyVector(source, centre)),
                                    AnyDict("pos", Any(), "source", AnyVector()))},
          {"decoders", AnyVector(AnyDict("file", file, "dec", "wavdec"))},
          {"filters", AnyVector(AnyDict("file", file, "stream", 2, "filters", AnyDict("delay", 40)))},
          {"startPts", AnyVector(AnyDict("file", file, "stream", 2, "start", MediaTime(3, 25)))}};
}

TEST_F(Metafile, AnAudioMixIsWrittenInItsOwnFormAndReadWithResolvedNames) {
  const CommaLocale locale;
  metafile.addElement(OV_METAFILE_AUDIO_INTERLEAVE, mixSetup("a.wav", 1.0 / 3));
  ASSERT_EQ(metafile.save(path), OV_OK);
  EXPECT_EQ(readFile(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
            "<Metafile>\r\n"
            "  <AudioInterleave>\r\n"
            "    <channels>\r\n"
            "      <ch pos=\"L\">\r\n"
            "        <src channel=\"1\" file=\"a.wav\" gain=\"0.333\" stream=\"2\"/>\r\n"
            "        <src channel=\"0\" file=\"/media/é.wav\" gain=\"0.500\" stream=\"0\"/>\r\n"
            "      </ch>\r\n"
            "      <ch/>\r\n"
            "    </channels>\r\n"
            "    <decoders>\r\n"
            "      <dec decoder=\"wavdec\" file=\"a.wav\"/>\r\n"
            "    </decoders>\r\n"
            "    <filters>\r\n"
            "      <stream file=\"a.wav\" streamNr=\"2\">\r\n"
            "        <filters>\r\n"
            "          <key>delay</key>\r\n"
            "          <i32>40</i32>\r\n"
            "        </filters>\r\n"
            "      </stream>\r\n"
            "    </filters>\r\n"
            "    <startPts>\r\n"
            "      <stream file=\"a.wav\" streamNr=\"2\">\r\n"
            "        <mediatime scale=\"25\" ticks=\"3\"/>\r\n"
            "      </stream>\r\n"
            "    </startPts>\r\n"
            "  </AudioInterleave>\r\n"
            "</Metafile>\r\n");
  // The names Interleave and AudioMixSetup do not appear in the file; the reader supplies them.
  EXPECT_EQ(OvMetafile(path).element(OV_METAFILE_AUDIO_INTERLEAVE), Any(mixSetup(dir / "a.wav", 0.333)));
}

TEST_F(Metafile, DamagedPartsOfAMixAreReportedAndSkipped) {
  const LogCapture log;
  ASSERT_EQ(open("<AudioInterleave>"
                 "<channels><ö/><ch><src file='' channel='1'/><x/><src file='/a.wav' channel='1'/></ch></channels>"
                 "<decoders><dec file='' decoder='d'/><dec file='a'/></decoders>"
                 "<filters><stream file='' streamNr='0'><filters/></stream></filters>"
                 "<startPts><stream file='a' streamNr='0'/><stream file='a' streamNr='0'><i32/></stream></startPts>"
                 "</AudioInterleave>"),
            OV_OK);
  // The damaged source stays as an empty dictionary, so the one after it keeps its position.
  // Attributes that are missing give stream 0, weight 1.0 and a null position. Without a valid
  // decoder the decoders entry is absent, whereas filters and startPts remain as empty vectors.
  const AnyVector sources(AnyDict(), AnyDict("src", "/a.wav", "channel", 1, "stream", 0, "weight", 1.0));
  EXPECT_EQ(metafile.element(0).asDict(), (AnyDict{{"__class__", "Interleave"},
                                                   {"name", "AudioMixSetup"},
                                                   {"outChannels", AnyVector(AnyDict("pos", Any(), "source", sources))},
                                                   {"filters", AnyVector()},
                                                   {"startPts", AnyVector()}}));
  // The warnings follow the order of the document. The second stream of startPts does have a
  // child, but it is not a media time.
  EXPECT_THAT(
      log.lines(OV_LOG_WARNING),
      ElementsAre("Interleave: unknown tag ö", "Interleave: invalid channel node", "Interleave: unknown tag x",
                  "Interleave: invalid dec node", "Interleave: invalid dec node", "Interleave: invalid filters node",
                  "Interleave: invalid startPts node", "Interleave: invalid startPts node, media time not set"));
}

TEST_F(Metafile, ReadsMonoInterleave) {
  const LogCapture log;
  // The unknown tags x and y are skipped, while a bare ch leaves an empty dictionary in the list.
  // The name l.wav is not resolved against the directory here, as it would be in an audio mix.
  ASSERT_EQ(open("<MonoInterleave><x/><channels><ch src='l.wav' pos='L'/><y/><ch/></channels></MonoInterleave>"
                 "<MonoInterleave><channels/></MonoInterleave><MonoInterleave/>"),
            OV_OK);
  EXPECT_EQ(metafile.element(0).asDict(), AnyDict("__class__", "MonoInterleave", "channels",
                                                  AnyVector(AnyDict("src", "l.wav", "pos", "L"), AnyDict())));
  EXPECT_EQ(metafile.element(1), Any(AnyDict()));
  EXPECT_THAT(log.lines(OV_LOG_WARNING),
              ElementsAre("MonoInterleave: unknown tag x", "MonoInterleave: invalid tag y in channel definition",
                          "MonoInterleave: invalid channel node", "MonoInterleave: no channel definitions found",
                          "MonoInterleave: invalid definition -> 'channels' not found"));
}

TEST_F(Metafile, OtherElementsTakeTheStandardForm) {
  // Elements may share a name; looking it up gives the first of them.
  metafile.addElement("Größe", AnyDict("__class__", "Size", "a", 1));
  metafile.addElement("Größe", AnyDict("a", 2));
  // A plain number is written under the tag of its type, so the name count is lost and the element
  // is called i32 after reading.
  metafile.addElement("count", 3);
  ASSERT_EQ(metafile.save(path), OV_OK);
  const OvMetafile read(path);
  EXPECT_EQ(read.nrElements(), 3);
  EXPECT_EQ(read.element("Größe"), metafile.element(0));
  EXPECT_FALSE(read.contains("count"));
  EXPECT_STREQ(read.elementName(2), "i32");
  EXPECT_EQ(read.element(2), Any(3));
  EXPECT_EQ(read.elementName(3), nullptr);
  EXPECT_TRUE(read.element("count").isNull());

  const std::string saved = readFile(path);
  // A name with a blank can not be a tag. The save fails as a whole and leaves the earlier file as
  // it was.
  metafile.addElement("two words", AnyDict());
  EXPECT_EQ(metafile.save(path), OV_ERR_FILE_WRITE);
  EXPECT_EQ(readFile(path), saved);
}

TEST_F(Metafile, AHandlerTranslatesItsElementsWhileItIsRegistered) {
  NoteHandler handler;
  // The registration takes a pointer, so handler has to stay alive until it is unregistered.
  OvMetafile::registerHandler("Note", &handler);
  metafile.addElement("Note", "hello");
  ASSERT_EQ(metafile.save(path), OV_OK);
  EXPECT_THAT(readFile(path), testing::HasSubstr("<Note says=\"hello\"/>"));
  EXPECT_EQ(OvMetafile(path).element("Note"), Any("hello"));

  ASSERT_EQ(open("<vec><Note says='inside'><key/></Note></vec>"), OV_OK);
  EXPECT_EQ(metafile.element(0).asVector()[0].asDict()["note"], Any("inside"));
  EXPECT_EQ(open("<Note/>"), OV_ERR_SYNTAX);
  EXPECT_STREQ(metafile.errorDesc(), "nothing said");

  // The file now holds the bare Note of the last open(). Without the handler it reads as a
  // dictionary whose class is the tag.
  OvMetafile::unregisterHandler("Note");
  EXPECT_EQ(OvMetafile(path).element("Note"), Any(AnyDict("__class__", "Note")));
}

TEST_F(Metafile, AFileThatIsNoMetafileLeavesNoElements) {
  // The root Metafile2 is accepted, so the tag is not compared exactly, but its keyed content
  // gives no elements.
  const struct {
    std::string file;
    int status;
    const char* description;
  } cases[] = {
      {dir.write("other.xml", "<Meta/>"), OV_ERR_SYNTAX, "Invalid metafile syntax - missing <Metafile> tag."},
      {dir / "missing.qlx", OV_ERR_FILE_READ, ""},
      {dir.write("cut.qlx", "<Metafile><i32/>"), OV_ERR_SYNTAX, ""},
      {dir.write("longer.qlx", "<Metafile2><key>names</key><vec><str>a</str></vec></Metafile2>"), OV_OK, ""},
  };
  for (const auto& [file, status, description] : cases) {
    // A good file with one element comes first, so a count of 0 shows that the next open()
    // discards earlier elements even when it fails. The cases have other file names because this
    // call rewrites mix.qlx.
    ASSERT_EQ(open("<i32/>"), OV_OK);
    EXPECT_EQ(metafile.open(file), status);
    EXPECT_EQ(metafile.errorCode(), status);
    EXPECT_STREQ(metafile.errorDesc(), description);
    EXPECT_EQ(metafile.nrElements(), 0);
  }
}

// A count of a few bytes stands for up to 2 GiB, and a metafile comes from outside: blocks that would take more than
// the file warrants are refused before anything is allocated, and so is what does not fit in memory.
TEST_F(Metafile, BlocksOfBytesTakeNoMoreThanTheFileWarrants) {
  // The file is written before the limit applies. Exit code 0 means opened, 1 refused with no
  // elements kept, and 2 anything else.
  const auto opensWithin = [&](const std::string& elements, long addressSpace) {
    const std::string file = dir.write("blocks.qlx", "<Metafile>" + elements + "</Metafile>");
    limitAddressSpace(addressSpace);
    OvMetafile opened;
    const int status = opened.open(file);
    std::_Exit(status == OV_OK ? 0 : status == OV_ERR_SYNTAX && opened.nrElements() == 0 ? 1 : 2);
  };
  constexpr long kGiB = 1L << 30;
  const std::string huge = "<gen>2147483647x 00 </gen>";
  EXPECT_EXIT(opensWithin(huge + huge, kGiB), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(opensWithin("<vec>" + huge + "</vec>", kGiB), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(opensWithin("<gen>16777216x 00 </gen><gen>16777216x 01 </gen>", kGiB), testing::ExitedWithCode(0), "");
  // A sanitizer reserves more than any limit, and so no allocation fails under one.
  if (AllocationLimit::works()) {
    // At 60000000 bytes the block is below 64 MiB, which is 67108864, so here it is the allocation
    // within 16 MiB that fails. That has to end as a syntax error and not as an exception that
    // leaves open().
    EXPECT_EXIT(opensWithin("<gen>60000000x 00 </gen>", 16L << 20), testing::ExitedWithCode(1), "");
  }

  // The valid first block is not kept either: a refused file leaves no elements at all.
  ASSERT_EQ(open("<gen>3x 0A </gen>" + huge), OV_ERR_SYNTAX);
  EXPECT_THAT(metafile.errorDesc(), testing::HasSubstr("blocks of bytes"));
  EXPECT_EQ(metafile.nrElements(), 0);
}

}  // namespace
