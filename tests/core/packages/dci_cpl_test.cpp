/*
 * Writes small cinema packages to a temporary folder, each a composition playlist plus an asset
 * map, and reads them back through OvDciCpl. A read turns the playlist into reels with assets and
 * ties each asset to a path in the package folder. Two kinds of failure are kept apart: an
 * unusable asset is logged and left out while the read succeeds, whereas a broken playlist or
 * asset map makes the whole read fail. Much of the code concerns which file names and symbolic
 * links may be followed.
 */
#include "core/packages/dci_cpl.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "tests/support/assertions.h"
#include "tests/support/log_capture.h"
#include "tests/support/packages.h"

namespace {

using testing::HasSubstr;

TEST(DciCpl, ReadsAPlaylistAndPrintsItsCopy) {
  const TempDir dir;
  // The first asset gives a URL of another folder and is matched by its last part, ignoring case,
  // with the V.MXF written below. The second has blanks around its name, which are trimmed. The
  // subtitle does not become an asset, so two of the three remain.
  const std::string path = writeComposition(
      dir,
      {{{"s:MainStereoscopicPicture", "file:///media/v.mxf", 100,
         "<EntryPoint>25</EntryPoint><FrameRate>50 1</FrameRate>"},
        {"MainSound", " é.mxf ", 100, cplRange(10, 50) + "<Language>de</Language>"},
        {"MainSubtitle", "s.xml", 100}}},
      "<ContentTitleText>Été</ContentTitleText><RatingList><R><Agency>A</Agency><Label>12</Label></R><R><Label/></R>"
      "</RatingList><ContentVersion><Id>short</Id><LabelText>v2</LabelText></ContentVersion>",
      "AssetMap.XML");
  dir.write("V.MXF", "");
  OvDciCpl copy;
  {
    // The playlist that was read is destroyed at the end of this block, so the checks below show
    // that the copy does not depend on it.
    OvDciCpl cpl;
    ASSERT_EQ(cpl.read(path), OV_OK);
    copy = cpl;
  }
  EXPECT_EQ(copy.contentTitleText, u"Été");
  ASSERT_EQ(copy.reels.size(), 1);
  const OvDciList<OvDciCplAsset>& assets = copy.reels[0]->assets;
  ASSERT_EQ(assets.size(), 2);
  EXPECT_EQ(assets[0]->filename.utf8(), dir / "V.MXF");
  EXPECT_EQ(assets[0]->frameRate, OvFramerate::f50p());
  // Positions count in units of the edit rate, 25 per second, and not of the frame rate of 50:
  // entry point 25 is 1.0 s, and the 75 units left of 100 are 3.0 s. The second asset states a
  // duration of 50 units, hence 2.0 s.
  EXPECT_EQ(assets[0]->getStartPt().seconds(), 1.0);
  EXPECT_EQ(assets[0]->getDuration().seconds(), 3.0);
  EXPECT_EQ(assets[1]->getDuration().seconds(), 2.0);

  const std::string text = copy.dbgPrintf().utf8();
  EXPECT_THAT(text, HasSubstr("\nId:0a0b0c0d-0001-0002-0003-000000000001\nAnnotation text:N/A\n"
                              "Icon Id:00000000-0000-0000-0000-000000000000\n"));
  // One rating is counted, although the list has two: the entry with an empty label and no agency
  // is left out.
  EXPECT_THAT(text, HasSubstr("label text:v2\nNr ratings:1\n    Agency:A\n    label:12\nNr reels:1\nReel:0\n"));
  EXPECT_THAT(text, HasSubstr("\n    VIDEO(stereoscopic)\n"));
  EXPECT_THAT(text, testing::EndsWith("        Language:de\n        Edit rate:25p\n"
                                      "        Intrinsic duration:4.000000s (100 units)\n"
                                      "        Duration:2.000000s (50 units)\n"
                                      "        Entry point:0.400000s (10 units)\n        Filename:" +
                                      dir / "é.mxf"));

  // Entry point and duration must stay within the intrinsic duration: 2.5 s + 2.0 s exceeds the
  // 4.0 s of this asset.
  assets[1]->entryPoint = MediaTime(2.5, OV_TIMESCALE);
  EXPECT_ASSERTION(assets[1]->getDuration());
}

TEST(DciCpl, LeavesOutAssetsThatAreUnusableOrOutsideTheFolder) {
  // Relative and absolute paths are refused in either slash style, and so are URLs whose last part
  // is ".." or empty. For the edit rate, 201 is refused here while the second reel below uses 200.
  const struct {
    CplAsset asset;
    const char* message;
  } cases[] = {{{"MainSound", "../a.mxf", 1}, "no match in asset file"},
               {{"MainSound", "..\\..\\a.mxf", 1}, "no match in asset file"},
               {{"MainSound", "/etc/a.mxf", 1}, "no match in asset file"},
               {{"MainSound", "file:///x/..", 1}, "no match in asset file"},
               {{"MainSound", "file:///x/", 1}, "no match in asset file"},
               {{"MainSound", "a.mxf", 0}, "Intrinsic duration invalid"},
               {{"MainSound", "a.mxf", 9, cplRange(-1, 1)}, "Entry point invalid"},
               {{"MainSound", "a.mxf", 9, cplRange(0, 0)}, "] Duration invalid"},
               {{"MainSound", "a.mxf", 9, "", "24"}, "Edit rate 24 invalid"},
               {{"MainSound", "a.mxf", 9, "", "24 0"}, "Edit rate 24 0 invalid"},
               {{"MainSound", "a.mxf", 9, "", "201 1"}, "Edit rate 201 1 invalid"}};
  for (const auto& [asset, message] : cases) {
    SCOPED_TRACE(asset.path + ": " + message);
    const TempDir dir;
    const LogCapture log;
    OvDciCpl cpl;
    // The faulty asset is alone in the first reel and a good one fills the second. The read
    // succeeds with one reel, because a reel left without assets is not kept.
    EXPECT_EQ(cpl.read(writeComposition(dir, {{asset}, {{"MainSound", "b.mxf", 9, "", "200 1"}}})), OV_OK);
    EXPECT_EQ(cpl.reels.size(), 1);
    EXPECT_TRUE(log.contains(message));
  }
}

TEST(DciCpl, RefusesAnAssetThatALinkTakesOutOfThePackage) {
  const TempDir outer;
  const std::string outside = outer.write("outside.mxf", "");
  const std::string pkg = outer / "pkg";
  // This folder lies inside the outer one, so that a relative link with a single ".." can reach
  // the outside file.
  const TempDir dir(outer.path());
  const std::string inside = dir.write("sub/inside.mxf", "");
  std::filesystem::create_symlink(outside, dir / "out.mxf");
  std::filesystem::create_symlink("../" + std::filesystem::path(outside).filename().string(), dir / "up.mxf");
  // The target does not exist, but its place is outside the package, and that alone decides: this
  // link counts as the third warning.
  std::filesystem::create_symlink(outer / "missing.mxf", dir / "dangling.mxf");
  std::filesystem::create_symlink("sub/inside.mxf", dir / "in.mxf");
  // Links to files of the package that are missing are missing files, not ones outside.
  std::filesystem::create_symlink("sub/gone.mxf", dir / "lost.mxf");
  std::filesystem::create_symlink(dir / "none/gone.mxf", dir / "lostToo.mxf");
  std::filesystem::create_directory_symlink(dir.path(), pkg);

  const LogCapture log;
  OvDciCpl cpl;
  ASSERT_EQ(cpl.read(writeComposition(dir, {{{"MainSound", "out.mxf", 9},
                                             {"MainSound", "up.mxf", 9},
                                             {"MainSound", "dangling.mxf", 9},
                                             {"MainSound", "in.mxf", 9},
                                             {"MainSound", "absent.mxf", 9},
                                             {"MainSound", "lost.mxf", 9},
                                             {"MainSound", "lostToo.mxf", 9}}})),
            OV_OK);
  EXPECT_EQ(log.count("leaves the package", OV_LOG_WARNING), 3);
  EXPECT_TRUE(log.contains("its file dangling.mxf leaves the package"));
  EXPECT_FALSE(log.contains("no match in asset file"));
  ASSERT_EQ(cpl.reels.size(), 1);
  ASSERT_EQ(cpl.reels[0]->assets.size(), 4);
  // The stored name is that of the link within the package, not of the file it points to. The
  // other three name missing files and are kept as well.
  EXPECT_EQ(cpl.reels[0]->assets[0]->filename.utf8(), dir / "in.mxf");
  EXPECT_EQ(cpl.reels[0]->assets[1]->filename.utf8(), dir / "absent.mxf");
  EXPECT_EQ(cpl.reels[0]->assets[2]->filename.utf8(), dir / "lost.mxf");
  EXPECT_EQ(cpl.reels[0]->assets[3]->filename.utf8(), dir / "lostToo.mxf");

  // A package reached through a link of its own is still one folder.
  OvDciCpl throughLink;
  // Here the folder itself is a link. Its path must be resolved too before files are compared with
  // it, or each asset would seem to lie elsewhere.
  ASSERT_EQ(throughLink.read(pkg + "/cpl.xml"), OV_OK);
  ASSERT_EQ(throughLink.reels.size(), 1);
  EXPECT_EQ(throughLink.reels[0]->assets.size(), 4);
}

TEST(DciCpl, RefusesWhatIsNoPackage) {
  const struct {
    const char *file, *content, *message;
  } cases[] = {{"cpl.xml", "<a>", "failed to parse cpl"},
               {"cpl.xml", "<c:CompositionPlaylist/>", "not a composition playlist"},
               {"cpl.xml", "<CompositionPlaylist><Id>1</Id><ReelList/></CompositionPlaylist>", nullptr},
               {"ASSETMAP", "<AssetMap>", "failed to parse asset map"},
               {"ASSETMAP", "<Other/>", "not an asset map"}};
  for (const auto& [file, content, message] : cases) {
    const TempDir dir;
    // Starts from a complete package and then replaces or adds one file. Where file names are
    // case-sensitive, ASSETMAP is a second map beside assetmap, and it is the one that is read.
    const std::string path = writeComposition(dir, {}, "", "assetmap");
    dir.write(file, content);
    const LogCapture log;
    EXPECT_EQ(OvDciCpl().read(path), OV_ERR_SYNTAX) << content;
    // A null message means that the case fixes just the returned code.
    EXPECT_TRUE(!message || log.contains(message, OV_LOG_ERROR)) << content;
  }
  const TempDir dir;
  EXPECT_EQ(OvDciCpl().read(writeComposition(dir, {}, "", "other.xml")), OV_ERR_SYNTAX);
}

}  // namespace
