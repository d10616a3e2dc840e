/*
 * Runs the test video and audio filters through the parameter, store and restore code of their
 * bases. Each test gets a fresh pair of codecs from the fixture, so a value set in one test does
 * not reach the next. The stored states are compared as whole dictionaries, so a key added to
 * either base's store must be added here as well.
 */
#include "core/codec/audio_filter.h"
#include "core/codec/video_filter.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

class Filters : public EngineTest {
 protected:
  CodecPtr<OvVideoFilter> video = createCodec<OvVideoFilter>("testvfilter");
  CodecPtr<OvAudioFilter> audio = createCodec<OvAudioFilter>("testafilter");
};

TEST_F(Filters, TheFrameRangeIsFittedToTheInputOnlyWhenItsLengthArrives) {
  // With in 10, out 20 and a total of 15, the last frame is 14, so out alone is corrected. With in
  // 15 the start lies past the end too and goes back to 0, which makes two corrections. An unset
  // end stays unset.
  const struct {
    Any in, out;
    int total;
    Any fittedIn, fittedOut;
    int corrections;
  } cases[] = {{10, 20, 21, 10, 20, 0},           {10, 20, 15, 10, 14, 1}, {15, 20, 15, 0, 14, 2},
               {30, 20, 100, 30, 99, 1},          {30, 20, 25, 0, 24, 2},  {Any(), 20, 5, Any(), 4, 1},
               {Any(), Any(), 5, Any(), Any(), 0}};
  for (const auto& [in, out, total, fittedIn, fittedOut, corrections] : cases) {
    const LogCapture log;
    video->setParam("_inFrames", in);
    video->setParam("_outFrames", out);
    // The end reads back unchanged even when it lies before the start, as with 30 and 20, because
    // the fitting waits for _totalFrames.
    EXPECT_EQ(video->getParam("_outFrames"), out);
    EXPECT_EQ(video->setParam("_totalFrames", total), OV_OK);
    EXPECT_EQ(video->getParam("_inFrames"), fittedIn);
    EXPECT_EQ(video->getParam("_outFrames"), fittedOut);
    EXPECT_EQ(log.count("Correct invalid parameter testvfilter::"), corrections);
    EXPECT_EQ(log.contains("has to be greater"), in == 30);
    EXPECT_EQ(log.contains("invalid parameter value 20 for \"_outFrames\""), in == 30);
  }
}

TEST_F(Filters, StoreTheirPlaceInTheChainBesideTheirOwnKeys) {
  AnyDict state("own", 1);
  video->store(state);
  EXPECT_EQ(state, AnyDict("own", 1, "name", "testvfilter", "_on", 1, "_position", 0, "_front", 0, "_inFrames", Any(),
                           "_outFrames", Any()));
  EXPECT_EQ(video->getParam("info"), Any(AnyDict("name", "testvfilter")));

  state.clear();
  audio->store(state);
  EXPECT_EQ(state, AnyDict("name", "testafilter", "_on", 1, "_position", 0, "_front", 0));
  EXPECT_EQ(audio->getParam("info"), Any(AnyDict("name", "testafilter")));
}

TEST_F(Filters, RestoreOnlyIntegersFromAStateOfTheirName) {
  for (OvCodec* filter : std::initializer_list<OvCodec*>{video.get(), audio.get()}) {
    EXPECT_EQ(filter->restore(AnyDict("name", "other", "_on", 0)), OV_ERR_FAILED);
    EXPECT_EQ(filter->getParam("_on"), Any(1));
    // 2.0 is a double, so _position keeps its 0, while _on from the same state is taken and the
    // restore still succeeds.
    EXPECT_EQ(filter->restore(AnyDict("name", filter->name(), "_on", 0, "_position", 2.0)), OV_OK);
    EXPECT_EQ(filter->getParam("_on"), Any(0));
    EXPECT_EQ(filter->getParam("_position"), Any(0));
  }
}

TEST_F(Filters, TheBasesRejectWhatIsNotTheirs) {
  EXPECT_EQ(video->setParam("_previewMode", 1), OV_OK);
  // The qualified call bypasses the virtual dispatch and reaches the base directly: the video base
  // throws on an unknown key, the audio base keeps the value.
  EXPECT_THROW(video->OvVideoFilter::setParam("vf_base_x", 1), OvParamException);
  EXPECT_THROW(audio->setParam("_inFrames", 1), OvParamException);
  EXPECT_EQ(audio->OvAudioFilter::setParam("vf_base_x", 7), OV_OK);
  EXPECT_EQ(audio->getParam("vf_base_x"), Any(7));
  OvFrame frame;
  EXPECT_ASSERTION(video->apply(frame), "Apply not implemented");
}

}  // namespace
