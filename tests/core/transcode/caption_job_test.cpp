// The caption and text modules inside a whole job, which seeks its sources and rebuilds its filters from their states.

#include "core/base/fourcc.h"
#include "core/captions/cc_data.h"
#include "tests/support/frames.h"
#include "tests/support/ink.h"
#include "tests/support/job.h"
#include "tests/support/pipes.h"
#include "tests/support/riff.h"

namespace {

using CaptionJob = JobTest;

// At 25 frames a second the range from 0.2 to 0.32 s holds frames 5, 6 and 7. The caption of frame
// 2 lies before it and must not turn up; those of frames 5 and 7 must arrive with the first and
// third frame.
TEST_F(CaptionJob, SccCaptionsStayWithTheirFramesAfterAnInPoint) {
  dir.write("in.scc", "Scenarist_SCC V1.0\n\n00:00:00:02\t9420\n\n00:00:00:05\t942c\n\n00:00:00:07\tc1c2 942f\n");
  OvDecodePipe* captions =
      keepInput(opened<OvDecodePipe>("sccdec", {{"filename", dir / "in.scc"}, {"framerate", OvFramerate::f25p()}}));
  useTestOutput({{{"width", 32}}}, {});
  linkStreams(testInput(), between(0.2, 0.32));
  ASSERT_EQ(transcoder.linkMeta(captions, OV_STREAM_SUBPIC, 0, 0, 0), OV_OK);
  ASSERT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();

  std::vector<std::string> carried;
  for (const OvFrame& frame : control().frames(kVideoEncoder)) {
    OvCcData pairs;
    if (frame.subpic()) pairs.restore(*frame.subpic());
    // Each frame gets an entry, even without captions, so that a pair on the wrong frame shows up
    // as a shifted list.
    std::string& words = carried.emplace_back();
    for (int i = 0; i < pairs.count(); ++i) words += ovFormat("%02x%02x", pairs.at(i)->d1, pairs.at(i)->d2);
  }
  EXPECT_THAT(carried, testing::ElementsAre("942c", "", "c1c2942f"));
}

TEST_F(CaptionJob, AnOutputThatWritesNoCaptionsSaysSoBeforeAnyFileIsWritten) {
  dir.write("in.scc", "Scenarist_SCC V1.0\n\n00:00:00:02\t9420\n");
  OvDecodePipe* captions =
      keepInput(opened<OvDecodePipe>("sccdec", {{"filename", dir / "in.scc"}, {"framerate", OvFramerate::f25p()}}));
  const std::vector<OvFrame> clip = noiseClip(4, OV_FCC_I420, 64, 48, OvFramerate::f25p());
  useOutput(OV_PROFILE_RAW, "out.yuv", {formatOf(clip[0])}, {});
  linkStreams(rawInput(clip));
  ASSERT_EQ(transcoder.linkMeta(captions, OV_STREAM_SUBPIC, 0, 0, 0), OV_OK);
  EXPECT_EQ(transcoder.transcode(true), OV_ERR_FAILED);
  EXPECT_STREQ(transcoder.errorDesc(), "Can not open transcode link");
  EXPECT_THAT(userMessages(OV_LOG_ERROR), testing::ElementsAre("Video encoder rawvenc can not take the captions of " +
                                                               dir / "in.scc" + ", as it writes none"));
  // The raw input is there but out.yuv is not: the job gave up before it created its output.
  EXPECT_THAT(dir.names(), testing::ElementsAre("in.scc", "in.yuv"));
}

// The range starts at frame 5, so the timecode has to read 0, 1 and 2 on frames 5, 6 and 7. The
// subtitle runs from 0.23 to 0.25 s of the input and so belongs to frame 6 at 0.24 s, which is
// only 0.04 s into the output.
TEST_F(CaptionJob, TheTimecodeCountsFromTheInPointAndSubtitlesKeepTheInputsTime) {
  dir.write("in.srt", "1\n00:00:00,230 --> 00:00:00,250\nHello\n");
  FiltersState filters;
  const auto add = [&](const char* name, const AnyDict& params) {
    AnyDict state;
    // Only the stored state is kept; the filter configured here is gone after this line.
    configured<OvVideoFilter>(name, params)->store(state);
    filters.appendFilter(name, state);
  };
  add("timecode", {{"_on", 1}, {"start", "InPoint"}, {"positionX", 8}, {"positionY", 4}});
  add("subtitle", {{"_on", 1}, {"subtitle_filename", dir / "in.srt"}});
  ProcessParams params = between(0.2, 0.32);
  params.setFilters(filters);

  const std::vector<OvFrame> clip = noiseClip(10, OV_FCC_I420, 320, 200, OvFramerate::f25p());
  useOutput(OV_PROFILE_AVI_RAW, "out.avi", {formatOf(clip[0])}, {});
  linkStreams(rawInput(clip), params);
  ASSERT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();

  const auto avi = readAvi(dir / "out.avi");
  ASSERT_EQ(avi.video->chunks.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    OvFrame expected = withText(clip[5 + i], subtitleOf(ovFormat("00:00:00:0%d*", i), {8, 4}), defaultFonts(17));
    // Drawn after the timecode, in the order in which the filters were added.
    if (i == 1) expected = withText(expected, subtitleOf("Hello"), defaultFonts(32));
    EXPECT_TRUE(avi.video->chunks[i] == frameBytes(expected)) << i;
  }
}

/// The frame with the subtitle drawn as into a frame wide enough for it, whose middle it is.
OvFrame withCutText(const OvFrame& frame, const OvSubtitle& subtitle, const OvTextRenderingOptions& options) {
  constexpr int kMargin = 600;  // Even, so the text keeps its place against the chroma samples.
  OvFrame wide = flatFrame(frame.four_cc(), frame.width() + 2 * kMargin, frame.height(), {0, 0, 0});
  // Source offsets come before target offsets. A frame 320 wide lies at 600 in a picture of 1520,
  // so both have their middle at 760 and a centred row falls where it would in the frame itself.
  wide.clip(frame, 0, 0, kMargin, 0, frame.width(), frame.height());
  wide = withText(wide, subtitle, options);
  OvFrame cut = frame;
  // Only the width was extended, so rows beyond the top or bottom are already cut by the drawing
  // into the wide frame.
  cut.clip(wide, kMargin, 0, 0, 0, frame.width(), frame.height());
  return cut;
}

ProcessParams withSubtitles(const std::string& file, int size) {
  AnyDict state;
  configured<OvVideoFilter>("subtitle", {{"_on", 1}, {"subtitle_filename", file}, {"font_size", size}})->store(state);
  FiltersState filters;
  filters.appendFilter("subtitle", state);
  ProcessParams params;
  params.setFilters(filters);
  return params;
}

TEST_F(CaptionJob, RowsThatDoNotFitAreCutAtTheFramesEdges) {
  const std::string wide =
      "Rows that are far wider than the frame keep their middle, where a centred row has it, 94 chars";
  std::string tall;
  // Twelve rows are too many for the height, and the sixth is also too wide, so this subtitle is
  // cut both ways.
  for (int row = 1; row <= 12; ++row) tall += row == 6 ? wide + "\n" : ovFormat("row %d\n", row);
  dir.write("in.srt", "1\n00:00:00,000 --> 00:00:00,100\n" + wide + "\n\n2\n00:00:00,120 --> 00:00:00,200\n" + tall +
                          "\n3\n00:00:00,240 --> 00:00:00,280\nFits\n");
  const std::vector<OvFrame> clip = noiseClip(8, OV_FCC_I420, 320, 240, OvFramerate::f25p());
  useOutput(OV_PROFILE_AVI_RAW, "out.avi", {formatOf(clip[0])}, {});
  linkStreams(rawInput(clip), withSubtitles(dir / "in.srt", 24));
  ASSERT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();

  // subtitleOf() takes rows separated by a bar, without one at the end.
  std::replace(tall.begin(), tall.end(), '\n', '|');
  tall.pop_back();
  const auto avi = readAvi(dir / "out.avi");
  ASSERT_EQ(avi.video->chunks.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    // Frames are 0.04 s apart. Frames 0 to 2 fall into the first subtitle, 3 to 5 into the second
    // and 6 and 7 into the third. Frames 5 and 7 lie exactly on an end time, 0.20 and 0.28 s, and
    // still show the text.
    const OvSubtitle subtitle = subtitleOf(i < 3 ? wide : i < 6 ? tall : "Fits");
    EXPECT_TRUE(avi.video->chunks[i] == frameBytes(withCutText(clip[i], subtitle, defaultFonts(24)))) << i;
  }
  // Ties the helper to plain drawing: for a row that fits, the detour through the wide frame must
  // make no difference.
  EXPECT_TRUE(avi.video->chunks[6] == frameBytes(withText(clip[6], subtitleOf("Fits"), defaultFonts(24))));
  // Each cut subtitle is on screen for three frames but is reported once, and the one that fits
  // not at all.
  EXPECT_THAT(
      userMessages(OV_LOG_WARNING),
      testing::ElementsAre("[subwriter] Subtitle 1 at 0.000 s does not fit into the frame, and is cut at its edges",
                           "[subwriter] Subtitle 2 at 0.120 s does not fit into the frame, and is cut at its edges"));
}

struct Undrawable {
  uint32_t fourcc;
  int width;
  int height;
};

// JobTest is a fixture already, so only the parameter interface is added; TestWithParam would
// bring in a second testing::Test base.
struct SubtitleJob : JobTest, testing::WithParamInterface<Undrawable> {};

// Text that can not be drawn must not fail the job: the output has to equal the input byte for
// byte, with one warning for each subtitle, however many frames it covers.
TEST_P(SubtitleJob, FramesThatTextCanNotBeDrawnIntoStayAsTheyCame) {
  const auto [fourcc, width, height] = GetParam();
  dir.write("in.srt", "1\n00:00:00,040 --> 00:00:00,160\nOne\n\n2\n00:00:00,240 --> 00:00:00,280\nTwo\n");
  const std::vector<OvFrame> clip = noiseClip(8, fourcc, width, height, OvFramerate::f25p());
  useOutput(OV_PROFILE_RAW, "out.raw", {formatOf(clip[0])}, {});
  linkStreams(rawInput(clip), withSubtitles(dir / "in.srt", 24));
  ASSERT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();

  std::string unchanged;
  for (const OvFrame& frame : clip) unchanged += frameBytes(frame);
  // The name is taken from the muxer's parameter, as the file that was really written, and not put
  // together from the name given above.
  EXPECT_TRUE(readFile(pipe->getParam("muxer/filenames").asVector()[0].utf8()) == unchanged);
  const std::string frames = ovFormat("frames of %s %dx%d", ovFourCCText(fourcc).c_str(), width, height);
  EXPECT_THAT(userMessages(OV_LOG_WARNING),
              testing::ElementsAre(
                  "[subwriter] Subtitle 1 at 0.040 s can not be drawn into " + frames + ", which are left without it",
                  "[subwriter] Subtitle 2 at 0.240 s can not be drawn into " + frames + ", which are left without it"));
}

// Being small is not the only reason: 64 by 47 has room, but an odd height, and 3 by 4 has an odd
// width. A format added here must be one that text can not be drawn into, or both the bytes and
// the warnings will differ.
INSTANTIATE_TEST_SUITE_P(Formats, SubtitleJob,
                         testing::Values(Undrawable{OV_FCC_I420, 2, 2}, Undrawable{OV_FCC_YUY2, 2, 4},
                                         Undrawable{OV_FCC_UYVY, 2, 2}, Undrawable{OV_FCC_I422, 64, 47},
                                         Undrawable{OV_FCC_BGR3, 1, 4}, Undrawable{OV_FCC_I420, 3, 4}));

}  // namespace
