/*
 * Checks a decoder that joins several video files into one stream, with one view of each frame
 * taken from each file. The views come from an XML description or from a list that the host sets.
 * The fixture writes media whose pixel values tell file and frame apart, and each test then opens
 * a description and compares the values of the views. Rules set through control() make a file's
 * decoder fail, which shows how its errors reach the caller. Reopening the same input after its
 * description was rewritten shows that no state is left from the open before.
 */
#include <memory>
#include <string>
#include <vector>

#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "core/codec/factory.h"
#include "core/xml/metafile.h"
#include "tests/plugin/signal.h"
#include "tests/support/frames.h"
#include "tests/support/job.h"
#include "tests/support/log_capture.h"
#include "tests/support/packages.h"
#include "tests/support/pipes.h"
#include "tests/support/values.h"

namespace {

using testing::ElementsAre;

class MultiViewImporter : public JobTest {
 protected:
  // A picture's value is its file's origin plus its frame number, so frame 1 of left.mxf reads as
  // 1 and frame 1 of short.mxf as 101. Files without an origin count from 0.
  MultiViewImporter() {
    writeMedia(dir, "left.mxf", {AnyDict("frames", 3)});
    writeMedia(dir, "right.mxf", {AnyDict("frames", 3, "origin", 50)});
    writeMedia(dir, "short.mxf", {AnyDict("frames", 2, "origin", 100)});
  }

  // Returns the path it wrote. Another call with the same name replaces the description, so an
  // input that already has this filename meets the new text at its next open().
  std::string describe(const std::string& views, const std::string& name = "views.mvf") {
    return dir.write(name, xmlElement("Metafile", xmlElement("MultiView", xmlElement("views", views))));
  }
};

TEST_F(MultiViewImporter, AJobScalesTheViewsThatTheEncoderTakes) {
  // The encoder takes two views and the description has three, so short.mxf must not reach it. The
  // output size is half the 64 x 48 of the media, which brings in the scaling.
  useTestOutput({AnyDict("nrViews", 2, "width", 32, "height", 24)}, {});
  linkStreams(
      keepInput(openSelected(describe("<view src='left.mxf'/><view src='right.mxf'/><view src='short.mxf'/>"))));
  ASSERT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();
  const std::vector<OvFrame> views = control().frames(kVideoEncoder);
  // Three frames of two views each.
  ASSERT_EQ(views.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    // The encoder gets the views of a frame one after the other: picture 5 is frame 5 / 2 = 2 of
    // view 5 % 2 = 1, right.mxf, with the value 2 + 50 = 52.
    const int value = testPixel(i / 2 + 50 * (i % 2));
    EXPECT_TRUE(samePixels(views[i], flatFrame(OV_FCC_I420, 32, 24, {value, value, value}))) << i;
  }
}

TEST_F(MultiViewImporter, AViewThatHasEndedIsBlack) {
  const LogCapture log;
  // Two views are left of the four children: the empty view is dropped, and the unknown tag is
  // logged and passed over. The first view names its file twice, and the filename element wins
  // over src with one warning.
  const auto input =
      openSelected(describe("<view src='x'><filename>left.mxf</filename></view><view/><eye/>"
                            "<view src='short.mxf'><decoder name='testmxf'/></view>"));
  EXPECT_EQ(log.count("overriding 'src' atribute"), 1);
  EXPECT_TRUE(log.contains("invalid child 'eye' tag in node 'views'"));
  EXPECT_EQ(input->getVideoParam(0, "nrViews"), 2);
  EXPECT_FALSE(input->getParam("audio0").isValid());
  EXPECT_FALSE(input->getParam("video1/width").isValid());
  EXPECT_EQ(input->getParam("_inputFiles").size(), 2);
  // Frame 1 is the last one of short.mxf, while left.mxf still has frame 2. The next read
  // therefore gives a picture for the first view and black, luma 0 and chroma 128, for the second.
  // The stream ends with its longest view.
  ASSERT_EQ(input->seekToFrame(1, 0), OV_OK);
  EXPECT_THAT(readViews(*input), ElementsAre(1, 101));
  ASSERT_EQ(input->readFrame(0), OV_OK);
  EXPECT_TRUE(samePixels(*input->getFramePtr(0)->nextView, flatFrame(OV_FCC_I420, 64, 48, {0, 128, 128})));
  EXPECT_EQ(input->readFrame(0), OV_ERR_END_OF_STREAM);
  // The same call gave the end of the stream just before, so a failing view outweighs the end. The
  // failed read also withdraws the frame.
  control().fail("testmxf.readFrame", OV_ERR_FILE_READ, 1);
  EXPECT_EQ(input->readFrame(0), OV_ERR_FAILED);
  EXPECT_EQ(input->getFramePtr(0), nullptr);
  // The rule would otherwise also fail the reads of the next description.
  control().clearRule("testmxf.readFrame");

  // The input is used again without being closed. One stream that starts at 50 shows that the
  // views of the first description are gone.
  input->setParam("filename", describe("<view src='right.mxf'/>", "other.qlx"));
  ASSERT_EQ(input->open(), OV_OK);
  EXPECT_EQ(input->nrVideoStreams(), 1);
  EXPECT_THAT(readViews(*input), ElementsAre(50));
}

TEST_F(MultiViewImporter, ViewsThatTheHostGivesAreSavedAsADescription) {
  // The second view carries settings for its decoder, which have to survive being saved and loaded
  // along with the filenames.
  const AnyVector views(AnyDict("filename", dir / "right.mxf"),
                        AnyDict("filename", dir / "left.mxf", "decoder", AnyDict("name", "testmxf", "quality", 3)));
  const auto input = opened<OvDecodePipe>("mvmetadec", AnyDict("views", views));
  EXPECT_EQ(input->getParam("fileInfo"),
            AnyVector("<Multi-View Input>", "- View #1: " + dir / "right.mxf", "- View #2: " + dir / "left.mxf"));
  ASSERT_EQ(OvMetafile().saveDecoder(input.get(), dir / "saved.qlx"), OV_OK);
  const auto saved = openSelected(dir / "saved.qlx");
  EXPECT_EQ(saved->getParam("store"), AnyDict("views", views));
  EXPECT_EQ(saved->getParam("isMeta"), 0);
  // The order of the list is the order of the views: right.mxf starts at 50 and left.mxf at 0.
  EXPECT_THAT(readViews(*saved), ElementsAre(50, 0));
  // A list with an element that is no dictionary, here the number 1, is refused with a status.
  EXPECT_EQ(input->setParam("views", AnyVector(AnyDict(), 1)), OV_ERR_INVALID_PARAM);
}

TEST_F(MultiViewImporter, TakesOnTheFirstReadFailureOfAViewAsItsOwn) {
  const auto input = openSelected(describe("<view src='left.mxf'/><view src='right.mxf'/>"));
  ASSERT_TRUE(input);
  EXPECT_THAT(readViews(*input), ElementsAre(0, 50));
  control().fail("testmxf.readFrame", OV_ERR_FILE_READ);
  // The call itself returns the general failure code; the code and the text of the view's decoder
  // are found in errorCode() and errorDesc().
  EXPECT_EQ(input->readFrame(0), OV_ERR_FAILED);
  EXPECT_EQ(input->errorCode(), OV_ERR_FILE_READ);
  EXPECT_STREQ(input->errorDesc(), "readFrame was told to fail");
}

// The settings of a view's decoder come from the file, and what they say is refused, never raised to the host.
TEST_F(MultiViewImporter, RefusesDecoderSettingsThatCannotBeUsed) {
  // Two UYVY frames of 64 x 64 pixels at 2 bytes each, 16384 bytes in all.
  dir.write("frames.raw", std::string(64 * 64 * 2 * 2, 'x'));
  // The decoder element is left open so that a case can add keys before it closes it. A key given
  // twice takes its later value, so the added FOURCC or width replaces the good one.
  const std::string raw =
      "<view src='frames.raw'><decoder name='rawdec'><key>width</key><i32>64</i32><key>height</key>"
      "<i32>64</i32><key>FOURCC</key><str>UYVY</str>";
  // An empty reason marks the case that has to open.
  const struct {
    std::string view;
    std::string reason;
  } cases[] = {
      {raw + "</decoder></view>", ""},
      {raw + "<key>FOURCC</key><str>ZZZZ</str></decoder></view>", "Unknown pixel format 'ZZZZ'"},
      {raw + "<key>width</key><str>wide</str></decoder></view>", "The value of 'width' is not a number"},
      {"<view src='none'><decoder name='testgen'><key>streams</key><dict><key>vids</key><vec><dict><key>width</key>"
       "<i32>64</i32><key>height</key><i32>64</i32><key>frames</key><i32>2</i32></dict></vec></dict></decoder></view>",
       "testgen: framerate not set"}};
  for (const auto& [view, reason] : cases) {
    SCOPED_TRACE(view);
    // The matchers below expect exactly one error, so messages of the case before must be gone.
    ov_log()->clear();
    const CodecPtr<OvDecodePipe> input(OvDecFactory::decodePipe(describe(view)));
    EXPECT_EQ(input != nullptr, reason.empty());
    if (reason.empty()) continue;
    EXPECT_THAT(userMessages(OV_LOG_ERROR), ElementsAre(testing::EndsWith(reason)));
    EXPECT_THAT(userMessages(OV_LOG_ERROR), ElementsAre(testing::StartsWith("Failed to open file '")));
  }
}

TEST_F(MultiViewImporter, SaysWhyADescriptionDoesNotOpen) {
  // This file has a sound stream and no video, so it can't serve as a view.
  writeMedia(dir, "sound.mxf", {}, {AnyDict()});
  // Together with the case that views back.mvf this closes a circle: views.mvf names back.mvf,
  // which names views.mvf.
  describe("<view src='./views.mvf'/>", "back.mvf");
  // Kept to compare at the end: one case names left.mxf as the file of a 'filesink' decoder, and
  // the file has to come through unchanged.
  const std::string left = readFile(dir / "left.mxf");
  const struct {
    const char* second;
    std::string message;
  } cases[] = {
      {"<view src='gone.mxf'/>", "Failed to open " + dir / "gone.mxf"},
      {"<view src='gone.mxf'><decoder name='testmxf'/></view>", "Cannot find file '" + dir / "gone.mxf'."},
      {"<view src='sound.mxf'/>", "Failed to open " + dir / "sound.mxf"},
      {"<view src='back.mvf'/>", "Failed to open " + dir / "back.mvf"},
      {"<view><decoder name='testmxf'/></view>", "Failed to open "},
      {"<view src='left.mxf'><decoder name='filesink'/></view>", "Failed to create instance of decoder 'filesink'."}};
  // A description without any view is a syntax error, unlike the cases below, whose views are well
  // formed but can't be opened.
  const auto input = configured<OvDecodePipe>("mvmetadec", AnyDict("filename", describe("")));
  EXPECT_EQ(input->open(), OV_ERR_SYNTAX);
  for (const auto& [second, message] : cases) {
    // The filename stays as it is; open() reads the text that was just written under it.
    describe(std::string("<view src='left.mxf'/>") + second);
    EXPECT_EQ(input->open(), OV_ERR_FAILED);
    EXPECT_EQ(input->errorDesc(), message);
    // No decoder may outlive a failed open, not even that of left.mxf, which is a good file.
    EXPECT_TRUE(ov_registry()->module("testmxf")->codecList().empty());
  }
  EXPECT_THAT(userMessages(OV_LOG_ERROR), testing::Contains(testing::EndsWith("views.mvf includes itself")));
  EXPECT_EQ(readFile(dir / "left.mxf"), left);
}

TEST_F(MultiViewImporter, AViewThatHoldsNoWholeFrameIsRefused) {
  // The file exists and has a video stream, but of 0 frames. The error names the file, since the
  // description itself is sound.
  const std::string empty = writeMedia(dir, "empty.mxf", {AnyDict("frames", 0)});
  const auto input = configured<OvDecodePipe>(
      "mvmetadec", AnyDict("filename", describe("<view src='left.mxf'/><view src='empty.mxf'/>")));
  EXPECT_EQ(input->open(), OV_ERR_FAILED);
  EXPECT_EQ(input->errorDesc(), empty + " holds no whole frame");
  EXPECT_THAT(userMessages(OV_LOG_ERROR), testing::Contains(empty + " holds no whole frame"));
  EXPECT_TRUE(ov_registry()->module("testmxf")->codecList().empty());
}

TEST_F(MultiViewImporter, DescriptionsOfAnyKindOpenOneAnotherOnlyToALimit) {
  // Each folder holds a playlist whose picture is a description that views the next folder's playlist, so the kinds
  // alternate; the last description views a media file.
  constexpr int kLimit = 32;
  std::vector<std::unique_ptr<TempDir>> packages;
  for (int i = 0; i < kLimit / 2; ++i) packages.push_back(std::make_unique<TempDir>(dir.path()));
  std::string next = dir / "left.mxf";
  // Built from the innermost folder outwards, since each description needs the path of the
  // playlist below it.
  for (auto package = packages.rbegin(); package != packages.rend(); ++package) {
    (*package)->write(
        "v.mvf", xmlElement("Metafile", xmlElement("MultiView", xmlElement("views", "<view src='" + next + "'/>"))));
    next = writeComposition(**package, {{{"MainPicture", "v.mvf", 3}}});
  }
  // A chain of exactly 32 still opens, down to frame 0 of left.mxf.
  const auto deepest = openSelected(next);
  ASSERT_TRUE(deepest);
  EXPECT_THAT(readViews(*deepest), ElementsAre(0));

  // One more description on top puts the innermost v.mvf at depth 33, past the limit.
  const std::string top = describe("<view src='" + next + "'/>", "top.mvf");
  EXPECT_FALSE(openSelected(top));
  EXPECT_THAT(userMessages(OV_LOG_ERROR),
              testing::Contains(testing::HasSubstr("v.mvf lies more than 32 descriptions deep")));
}

}  // namespace
