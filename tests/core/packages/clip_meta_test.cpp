/*
 * Parses small P2 clip descriptions into a dictionary and compares it as a whole, then reads and
 * changes the start timecode held in that same dictionary. A separate test covers the raw block of
 * dark data, which is passed as a pointer and a size.
 */
#include "core/packages/clip_meta.h"

#include <gtest/gtest.h>

#include "tests/support/packages.h"
#include "tests/support/values.h"

namespace {

TEST(ClipMeta, ReadsTheDescriptionOfAP2Clip) {
  const TempDir dir;
  // Wraps the content in the two outer elements, so the tests below state just what varies.
  const auto parse = [&](const std::string& content) {
    return OvMeta::parseP2(dir.write("c.xml", xmlElement("P2Main", xmlElement("ClipContent", content))));
  };
  // Covers the odd shapes: an element that is not carried over (Other), an empty News that stays
  // as an empty dictionary, an empty Voice that is dropped, and a memo without an id, which gets a
  // null MemoID.
  const std::string metadata =
      "<ClipMetadata><UserClipName>Take</UserClipName><Device><SerialNo.>7</SerialNo.><Other/></Device><News/>"
      "<Shoot><Location><Altitude>3</Altitude></Location></Shoot><MemoList>"
      "<Memo MemoID='1'><Text>t</Text><Voice/></Memo><Memo><Voice><VoiceFormat>WAV</VoiceFormat></Voice></Memo>"
      "</MemoList></ClipMetadata>";
  OvMeta meta =
      parse(metadata + "<EssenceList><Video><StartTimecode>10:00:00:05</StartTimecode></Video></EssenceList>");
  const AnyDict expected{{"valid", 1},
                         {"format", "P2"},
                         {"UserClipName", "Take"},
                         {"Device", AnyDict("SerialNo.", "7")},
                         {"News", AnyDict()},
                         {"Shoot", AnyDict("Location", AnyDict("Altitude", "3"))},
                         {"MemoList", AnyVector(AnyDict("MemoID", "1", "Text", "t"),
                                                AnyDict("MemoID", Any(), "Voice", AnyDict("VoiceFormat", "WAV")))},
                         {"video", AnyVector(Any(AnyDict("StartTimecode", "10:00:00:05")))}};
  EXPECT_EQ(AnyDict(meta), expected);

  EXPECT_EQ(meta.startTimecode(OV_STREAM_VIDEO, 0), OvTimecode(10, 0, 0, 5));
  EXPECT_EQ(meta.startTimecode(OV_STREAM_AUDIO, 0), OvTimecode());
  // The flag selects the drop-frame notation, which writes semicolons between the fields. The new
  // value lands in the dictionary, where the path of the video entry finds it.
  EXPECT_EQ(meta.setStartTimecode(OvTimecode(1, 2, 3, 4), true, OV_STREAM_VIDEO, 0), OV_OK);
  EXPECT_EQ(*meta.descendant("video.0.StartTimecode"), "01;02;03;04");
  // There is a single video entry, so index 1 has nothing to change.
  EXPECT_EQ(meta.setStartTimecode(OvTimecode(), true, OV_STREAM_VIDEO, 1), OV_ERR_FAILED);

  // Without an essence list the description counts as invalid and its metadata is not kept, the
  // same result as for broken XML.
  EXPECT_EQ(AnyDict(parse(metadata)), AnyDict("valid", 0));
  EXPECT_EQ(AnyDict(parse("<")), AnyDict("valid", 0));
}

TEST(ClipMeta, KeepsACopyOfDarkData) {
  unsigned char bytes[] = {1, 0, 3};
  OvMeta meta;
  meta.setSonyXmlDarkRaw(bytes, 3);
  // Changing the buffer after the call shows that the data was copied, and the zero in the middle
  // that its length comes from the size. Setting a size of 0 clears the data again.
  bytes[2] = 0;
  int size = 0;
  EXPECT_EQ(meta.sonyXmlDarkRaw(&size)[2], 3);
  EXPECT_EQ(size, 3);
  meta.setSonyXmlDarkRaw(bytes, 0);
  EXPECT_EQ(meta.sonyXmlDarkRaw(&size), nullptr);
  EXPECT_EQ(size, 0);
}

}  // namespace
