/*
 * Dumps a decoder's description to an XML file, parses it again and compares the tree as one line
 * of text. The comparison covers element order, attributes and number formats, so a change to any
 * of them in the writer shows up here.
 */
#include "core/codec/media_info.h"

#include "core/codec/decode_pipe.h"
#include "core/value/framerate.h"
#include "core/xml/xml_node.h"
#include "core/xml/xml_parser.h"
#include "tests/support/engine.h"
#include "tests/support/pipes.h"

namespace {

// The tree on one line: name[attribute=value ...](children or text).
std::string outline(const XmlNode& node) {
  std::string text = node.name();
  for (const auto& [key, value] : node.attrs()) text += "[" + key + "=" + value.utf8() + "]";
  // Text is taken only from nodes without children, so text that stands beside child elements does
  // not show in the outline.
  text += "(" + (node.nrChildren() == 0 ? node.rawData().utf8() : "");
  for (const XmlNode* child : node.children()) text += outline(*child);
  return text + ")";
}

class MediaInfo : public EngineTest {
 protected:
  std::string written() const {
    XmlParser parser;
    // A missing or broken file gives a word that matches no expected tree, and topLevel is not
    // touched after a failed parse.
    return parser.parseFile(path) == OV_OK ? outline(*parser.topLevel()) : "unreadable";
  }

  const std::string path = dir / "info.xml";
};

TEST_F(MediaInfo, DescribesTheFileAndEachStream) {
  // The values are chosen for their conversion: 29.97 is written as 30000 over 1001, the half is
  // cut from 3981312000.5, and the audio bitrate of 192 becomes 192000.
  const AnyDict video{{"codec", "v210"},
                      {"duration", 2.5},
                      {"framerate", OvFramerate(29.97, OV_TOP_FIELD_FIRST, false, OV_PULLDOWN_TELECINE_1)},
                      {"frameAspect", 1.25},
                      {"vBitrate", 3981312000.5},
                      {"vbr", 1}};
  const AnyDict audio{{"codec", Any()}, {"duration", 2.25}, {"aBitrate", 192}};
  // Only the last part of the path is written, and its ampersand and umlauts have to survive both
  // writing and parsing.
  const auto decoder = opened<OvDecodePipe>("testdec", {{"filename", u"/clips/Grüße & Co.tst"},
                                                        {"program_stream_flag", 11},
                                                        {"videoStreams", AnyVector(Any(video))},
                                                        {"audioStreams", AnyVector(Any(audio))}});
  ASSERT_EQ(ov_dump_decode_pipe(path, decoder.get()), OV_OK);
  EXPECT_EQ(written(),
            "mediaInfo(fileName(Grüße & Co.tst)containerType(MXF Ikegami)"
            "videoStream[codec=v210](duration(2.500000)"
            "framerate[interlaceMode=top first][pulldown=3:2][rate=30000][scale=1001]()"
            "dimensions[frameAspect=1.250000][height=48][width=64]()bitrate[vbr=true](3981312000))"
            "audioStream[codec=unknown](duration(2.250000)bitrate(192000)channels(2)samplerate(48000)"
            "bitsPerSample(16)))");
  EXPECT_EQ(ov_dump_decode_pipe(dir / "missing/info.xml", decoder.get()), OV_ERR_FILE_WRITE);
}

TEST_F(MediaInfo, SaysSoWhenThereIsNoDecoder) {
  // A missing decoder is an error, but the file is still written and carries the failure as its
  // text.
  EXPECT_EQ(ov_dump_decode_pipe(path, nullptr), OV_ERR_SYNTAX);
  EXPECT_EQ(written(), "mediaInfo(Failed to parse)");
}

}  // namespace
