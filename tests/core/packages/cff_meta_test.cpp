/*
 * Reads chapters and image tracks from metadata files and converts chapter times to frame numbers.
 * One object takes several files in turn, so the later checks look at what a failed or an empty
 * parse leaves of the first.
 */
#include "core/packages/cff_meta.h"

#include <gtest/gtest.h>

#include "tests/support/comma_locale.h"
#include "tests/support/packages.h"
#include "tests/support/values.h"

namespace {

TEST(CffMeta, ReadsChaptersAndImages) {
  std::string chapters = "<c/>";
  // Three of these entries become chapter points. The trailing 0 in the results shows that they
  // are not sorted by time.
  for (const char* time : {"10.0", "nan", "10.01", "inf", "1e300", "00:10:00"}) {
    chapters += xmlElement("c", xmlElement("mddece:EntryTimecode", time));
  }
  const std::string width = "<md:Width>4</md:Width>";
  const std::string rest =
      "<md:Height>3</md:Height><md:Encoding>png</md:Encoding><md:TrackReference>u</md:TrackReference>";
  // The first entry has the same four elements as the last, but with the width at the end, and the
  // second has a width alone. The last one is the track that is reported.
  const std::string images = xmlElement("mddece:RequiredImages", rest + width) +
                             xmlElement("mddece:RequiredImages", width) +
                             xmlElement("mddece:OptionalImages", width + rest);
  const TempDir dir;
  const CommaLocale locale;
  OvCffMeta meta;
  ASSERT_EQ(meta.parse(dir.write("a.xml", xmlElement("m", xmlElement("mddece:Chapters", chapters) + images))), OV_OK);
  // Frames are rounded up: 10.01 s at 25 is 250.25 and becomes 251, while at 29.97 both 299.7 and
  // 300 give 300.
  EXPECT_EQ(meta.chapterPointsFrameNr(0, OvFramerate::f25p()), AnyVector(250, 251, 0));
  EXPECT_EQ(meta.chapterPointsFrameNr(0, OvFramerate::f29p()), AnyVector(300, 300, 0));
  EXPECT_EQ(meta.chapterPointsFrameNr(0, OvFramerate(OvRatio(0, 1))), AnyVector(0, 0, 0));
  EXPECT_EQ(meta.imageTracks(),
            AnyVector(Any(AnyDict("Width", 4, "Height", 3, "Encoding", "png", "URI", "u", "required", 0))));

  EXPECT_EQ(meta.parse(dir.write("b.xml", "<m>")), OV_ERR_SYNTAX);
  // The failed parse added no entry, whereas the empty but well-formed file below adds one with no
  // chapters.
  EXPECT_EQ(meta.chapterPoints(1), nullptr);
  ASSERT_EQ(meta.parse(dir.write("c.xml", "<m/>")), OV_OK);
  EXPECT_EQ(meta.chapterPoints(0)->size(), 3);
  EXPECT_TRUE(meta.chapterPoints(1)->empty());
  EXPECT_TRUE(meta.imageTracks().empty());
  EXPECT_EQ(meta.nrStreams(OV_STREAM_ALL), 4);
}

}  // namespace
