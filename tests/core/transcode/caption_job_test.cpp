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
    std::string& words = carried.emplace_back();
    for (int i = 0; i < pairs.count(); ++i) words += ovFormat("%02x%02x", pairs.at(i)->d1, pairs.at(i)->d2);
  }
  EXPECT_THAT(carried, testing::ElementsAre("942c", "", "c1c2942f"));
}

TEST_F(CaptionJob, TheTimecodeCountsFromTheInPointAndSubtitlesKeepTheInputsTime) {
  dir.write("in.srt", "1\n00:00:00,230 --> 00:00:00,250\nHello\n");
  FiltersState filters;
  const auto add = [&](const char* name, const AnyDict& params) {
    AnyDict state;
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
    if (i == 1) expected = withText(expected, subtitleOf("Hello"), defaultFonts(32));
    EXPECT_TRUE(avi.video->chunks[i] == frameBytes(expected)) << i;
  }
}

}  // namespace
