/*
 * Opens SRT and .sub subtitle files as decode pipes and checks the summary they publish, the
 * overrides they accept and what a restored pipe keeps. No pictures are decoded: the tests work
 * through the parameters of subtitle stream 0.
 */
#include "core/captions/subtitles.h"
#include "core/codec/factory.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/pipes.h"
#include "tests/support/values.h"

namespace {

using SubtitleImporter = EngineTest;

TEST_F(SubtitleImporter, DescribesAnSrtFile) {
  const std::string file = dir.write("a.srt",
                                     "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:00:05,000 --> 00:00:06,000\nb\n\n"
                                     "3\n00:00:09,000 --> 00:00:10,000\nc\n");
  const CodecPtr<OvDecodePipe> pipe(OvDecFactory::decodePipe(file));
  ASSERT_TRUE(pipe);
  EXPECT_EQ(std::pair(pipe->nrStreams(OV_STREAM_ALL), pipe->nrVideoStreams()), std::pair(1, 0));
  // First and last are start times, so the duration is 9 - 1 = 8 s and leaves out the second in
  // which the last subtitle is shown.
  const AnyDict expected{{"type", 1},
                         {"format", OV_SUBTITLES_SRT},
                         {"count", 3},
                         {"encoding", 0},
                         {"first", seconds(1)},
                         {"last", seconds(9)},
                         {"duration", seconds(8)},
                         {"framerate", OvFramerate::f23p()}};
  EXPECT_EQ(pipe->getParam("subpic"), expected);
  EXPECT_EQ(pipe->getParam("subpic0"), expected);
  EXPECT_EQ(pipe->setOverride(OV_STREAM_SUBPIC, 0, "framerate", OvFramerate()), OV_ERR_FAILED);
  EXPECT_EQ(pipe->readFrame(0), OV_ERR_UNSUPPORTED);
  EXPECT_ASSERTION(pipe->getVideoParam(0, "count"));

  pipe->close();
  pipe->setParam("filename", dir.write("b.srt", "words"));
  // A failed open leaves no stream behind, so asking for one asserts.
  EXPECT_EQ(pipe->open(), OV_ERR_FAILED);
  EXPECT_EQ(pipe->nrSubpicStreams(), 0);
  EXPECT_ASSERTION(pipe->getSubpicParam(0, "count"), "[SubImporter] Not opened");
}

TEST_F(SubtitleImporter, OverridesRetimeASubFileAndSurviveARestore) {
  // The braces hold frame numbers: at 25 frames a second, 25 and 100 are 1 s and 4 s. The damaged
  // line is passed over.
  const std::string file = dir.write("a.sub", "{25}{50}a\n{damaged\n{100}{125}b\n");
  const auto pipe =
      opened<OvDecodePipe>("subimport", {{"filename", file}, {"framerate", OvFramerate::f25p()}, {"encoding", 2}});
  const auto override = [&](const char* name, const Any& value) {
    return pipe->setOverride(OV_STREAM_SUBPIC, 0, name, value);
  };
  const auto summary = [](const OvDecodePipe& p) {
    return AnyVector(p.getSubpicParam(0, "first"), p.getSubpicParam(0, "last"), p.getParam("encoding"));
  };
  EXPECT_EQ(summary(*pipe), AnyVector(seconds(1), seconds(4), 0));

  EXPECT_EQ(override("encoding", 1252), OV_OK);
  EXPECT_EQ(override("framerate", OvFramerate::f50p()), OV_OK);
  // A plain number is no frame rate, and a rate of 0 cannot turn frames into times; the refused
  // values must leave 50 in force.
  for (const Any& unusable : {Any(25.0), Any(OvFramerate(OvRatio(0)))}) {
    EXPECT_EQ(override("framerate", unusable), OV_ERR_INVALID_ARG);
  }
  AnyDict state;
  pipe->store(state);
  const CodecPtr<OvDecodePipe> restored(OvDecFactory::restoreDecoder(file, state));
  ASSERT_TRUE(restored);
  // At 50 the same frames fall at 25 / 50 = 0.5 s and 100 / 50 = 2 s.
  for (const auto* p : {pipe.get(), restored.get()}) EXPECT_EQ(summary(*p), AnyVector(seconds(0.5), seconds(2), 1252));

  // An invalid value takes an override away, which brings back the rate given at opening.
  for (const char* name : {"framerate", "encoding"}) EXPECT_EQ(override(name, Any()), OV_OK);
  EXPECT_EQ(summary(*pipe), AnyVector(seconds(1), seconds(4), 0));
  pipe->close();
  EXPECT_TRUE(pipe->overrides(OV_STREAM_SUBPIC).empty());
}

}  // namespace
