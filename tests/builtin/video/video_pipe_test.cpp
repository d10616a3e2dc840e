/*
 * Drives a video processing pipe with scripted test filters and checks which frames come out,
 * which filters saw them and which status codes surface. The fixture owns one pipe and builds its
 * chain; a test then opens the pipe, pulls frames from a test decoder and compares the results
 * with events recorded by the shared test control. The chain has to be complete before the pipe is
 * opened, because an open pipe refuses changes.
 */
#include "tests/plugin/signal.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/log_capture.h"
#include "tests/support/pipes.h"

namespace {

using testing::ElementsAre;

class VideoPipe : public EngineTest {
 protected:
  // Adds a test filter whose events carry that name.
  OvVideoFilter* add(const char* name, const AnyDict& params = AnyDict()) {
    // A name is registered just once, so a second add("a") puts another instance of the same
    // module into the chain.
    if (!ov_registry()->module(name)) addModule(name, "testvfilter");
    // Ownership passes to the pipe, which destroys the filter on removal; the returned pointer is
    // valid only as long as the filter stays in the chain.
    OvVideoFilter* filter = configured<OvVideoFilter>(name, params).release();
    EXPECT_EQ(pipe->insertFilter(filter, -1), OV_OK);
    return filter;
  }

  void addInPlace(const char* name, AnyDict params = AnyDict()) {
    params.set("inPlace", 1);
    add(name, params);
  }

  void addConverter(double in, double out, int pulldown = 0) {
    add("frconvert", {{"inFramerate", in}, {"outFramerate", out}, {"pulldown", pulldown}});
  }

  // Pulls a stream of that rate through the pipe, and returns the source of each frame that comes out.
  std::vector<int> drain(double rate, int frames) {
    const auto decoder = testDecoder({{"framerate", OvFramerate(rate)}, {"frames", frames}});
    std::vector<int> sources;
    int status = OV_OK;
    // The pop sits in the loop's step, so a frame is released only after its pixel has been read.
    for (; (status = pipe->process(decoder.get(), 0)) == OV_OK; pipe->pop()) {
      // The first byte of the plane, less that of frame 0, serves as the index of the source
      // frame.
      sources.push_back(*pipe->getFramePtr()->plane() - testPixel(0));
    }
    EXPECT_EQ(status, OV_ERR_END_OF_STREAM);
    return sources;
  }

  CodecPtr<OvVProcessPipe> pipe{OvVProcessPipe::create()};
  OvFrame frame = patternFrame(OV_FCC_I420, 16, 8);
};

TEST_F(VideoPipe, AnEmptyChainHandsOnCopies) {
  ASSERT_EQ(pipe->open(), OV_OK);
  frame.frameNumber = 3;
  frame.setTimestamp(99);
  const std::vector<OvFrame> out = filterFrame(*pipe, frame);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(samePixels(out[0], frame));
  EXPECT_EQ(out[0].getTimestamp(), 99);
  EXPECT_EQ(std::pair(pipe->totalIn(), pipe->totalOut()), std::pair(1, 0));
  // Without a decoder an empty chain reports a failure, whereas a chain with filters asks for
  // input.
  EXPECT_EQ(pipe->process(nullptr, 0), OV_ERR_FAILED);
}

TEST_F(VideoPipe, TheChainChangesOnlyWhileClosedAndWorksOnlyWhileOpen) {
  add("a");
  const OvVideoFilter* second = add("a");
  // Position 0 puts the filter in front and -1 appends, hence the order testvfilter, a, a.
  pipe->insertFilter(configured<OvVideoFilter>("testvfilter").release(), 0);
  EXPECT_EQ(filterNames(pipe.get()), "testvfilter a a");
  // The index counts filters of that name from zero, so 1 finds the second "a" although it stands
  // at position 2 of the chain.
  EXPECT_EQ(pipe->filterByName("a", 1), second);
  EXPECT_FALSE(pipe->filterByName("a", 2) || pipe->filterByName("a", -1) || pipe->filter(3) || pipe->filter(-1));
  EXPECT_ASSERTION(pipe->removeFilter(3), "unknown pos");
  EXPECT_EQ(pipe->writeFrame(&frame), OV_ERR_STATE);
  EXPECT_EQ(pipe->pop(), OV_ERR_STATE);
  EXPECT_FALSE(pipe->framesReady() || pipe->getFramePtr());

  pipe->open();
  const auto refused = configured<OvVideoFilter>("a");
  // A refused filter still belongs to the caller, so it is passed with get() and not release().
  EXPECT_EQ(pipe->insertFilter(refused.get(), -1), OV_ERR_STATE);
  EXPECT_EQ(pipe->removeFilter(0), OV_ERR_STATE);
  EXPECT_EQ(pipe->clearFilters(), OV_ERR_STATE);
  pipe->close();
  EXPECT_EQ(pipe->removeFilter(0), OV_OK);
  EXPECT_EQ(control().count("testvfilter.destroy"), 1);

  AnyDict state;
  pipe->store(state);
  EXPECT_EQ(*state.descendant("filters.1.name"), "a");
  EXPECT_EQ(pipe->restore(state), OV_ERR_FAILED);
}

TEST_F(VideoPipe, InPlaceFiltersShareAFrameUnlessItIsRepeated) {
  addInPlace("a");
  addInPlace("b");
  // Halving the rate keeps the sources 0 and 2, and the later step from 12.5 to 37.5 triples them:
  // 0, 0, 0, 2, 2, 2.
  addConverter(25, 12.5);
  addInPlace("c");
  addConverter(12.5, 37.5);
  addInPlace("d");
  add("e");
  const LogCapture log;
  ASSERT_EQ(pipe->open(), OV_OK);
  // A colon joins filters that work on the same frame, an arrow marks a handover. d gets a frame
  // of its own because the converter before it repeats frames, and drawing on a repeated one would
  // add up.
  EXPECT_TRUE(log.contains("VideoProcessingPipe: a:b->frconvert:c->frconvert->d->e"));

  EXPECT_EQ(pipe->process(nullptr, 0), OV_ERR_NEED_INPUT);
  OvFrame uninitialised;
  // Such a frame is accepted but not counted: the total below is the decoder's 4.
  EXPECT_EQ(pipe->writeFrame(&uninitialised), OV_OK);
  EXPECT_THAT(drain(25, 4), ElementsAre(0, 0, 0, 2, 2, 2));
  EXPECT_EQ(std::pair(pipe->totalIn(), pipe->totalOut()), std::pair(4, 6));
  EXPECT_EQ(control().arguments("b.apply"), AnyVector(0, 1, 2, 3));
  // Frames are renumbered behind a converter, so c sees 0 and 1 for the sources 0 and 2.
  EXPECT_EQ(control().arguments("c.apply"), AnyVector(0, 1));
  EXPECT_EQ(control().count("d.writeFrame"), 6);
}

TEST_F(VideoPipe, FiltersActOnlyWhileOnAndInsideTheirRange) {
  for (const bool groupIsLast : {true, false}) {
    pipe.reset(OvVProcessPipe::create());
    // Records pile up across rounds, so the second one would otherwise count the events of the
    // first.
    control().clearRecords();
    // The pulldown delivers the frames 2 and 3, and 7 and 8, together.
    addConverter(24, 30, 1);
    // Both ends of the range are included. This one ends at 2 and the next begins at 8, so each
    // border splits a pair that is delivered together.
    addInPlace("early", {{"_inFrames", 1}, {"_outFrames", 2}});
    addInPlace("late", {{"_inFrames", 8}, {"_outFrames", 9}});
    // A start without an end sets no limit, so the filter acts on all 11 frames.
    addInPlace("unbounded", {{"_inFrames", 10}});
    addInPlace("off", {{"_on", 0}});
    if (!groupIsLast) add("last");
    pipe->open();
    // Four frames become five: the first 8 give 10, and the ninth makes 11.
    EXPECT_EQ(drain(24, 9).size(), 11u);
    EXPECT_EQ(control().arguments("early.apply"), AnyVector(1, 2));
    EXPECT_EQ(control().arguments("late.apply"), AnyVector(8, 9));
    EXPECT_EQ(control().count("unbounded.apply"), 11);
    EXPECT_EQ(control().count("off.apply"), 0);
  }
}

TEST_F(VideoPipe, TheHeadOfAGroupIsSwitchedOffOutsideItsRange) {
  const OvVideoFilter* head = add("head", {{"_on", 5}, {"_inFrames", 1}, {"_outFrames", 2}});
  std::vector<int> seen;
  control().on("head.writeFrame", [&](const OvCodec& codec, const Any&) {
    // The filter sees 0 in its own "_on" outside the range and its configured 5 on frames 1 and 2.
    seen.push_back(codec.getParam("_on").asInt32());
    return OV_OK;
  });
  pipe->open();
  drain(25, 4);
  EXPECT_THAT(seen, ElementsAre(0, 5, 5, 0));
  control().raise("head.writeFrame");
  EXPECT_THROW(pipe->writeFrame(&frame), OvFileException);
  // The configured value must be back even when writeFrame leaves by an exception.
  EXPECT_EQ(head->getParam("_on"), Any(5));
}

TEST_F(VideoPipe, AFailureComesOutAsItsOwnCode) {
  add("first");
  addConverter(24, 30, 1);
  addInPlace("a");
  addInPlace("b");
  add("last");
  // Runs the pipe from a fresh open until something other than OV_OK comes out. The event succeeds
  // skip times before it fails, so 3 hits the fourth call.
  const auto failureOf = [&](const char* event, int status, int skip) {
    pipe->close();
    pipe->filterByName("last")->pop();
    pipe->filterByName("frconvert")->setParam("pulldown", 1);
    pipe->open();
    control().fail(event, status, skip);
    const auto decoder = testDecoder({{"framerate", OvFramerate(24.0)}});
    int result = OV_OK;
    while ((result = pipe->process(decoder.get(), 0)) == OV_OK) pipe->pop();
    control().clearRule(event);
    return result;
  };
  EXPECT_EQ(failureOf("testdec.readFrame", OV_ERR_FILE_READ, 1), OV_ERR_FILE_READ);
  EXPECT_EQ(failureOf("first.writeFrame", OV_ERR_UNSUPPORTED, 0), OV_ERR_UNSUPPORTED);
  // The fourth frame is drawn on when its group is popped.
  EXPECT_EQ(failureOf("a.apply", OV_ERR_FAILED, 3), OV_ERR_FAILED);
  EXPECT_EQ(failureOf("last.writeFrame", OV_ERR_FILE_WRITE, 0), OV_ERR_FILE_WRITE);
  EXPECT_EQ(pipe->filterByName("frconvert")->framesReady(), 0);

  // Combined bit by bit, these two would spell the end of the input.
  control().clearRecords();
  control().fail("b.apply", OV_ERR_INVALID_VALUE);
  EXPECT_EQ(failureOf("a.apply", OV_ERR_FILE_WRITE, 0), OV_ERR_FILE_WRITE);
  // b still ran on the frame that a had failed on, yet the earlier failure is the one reported.
  EXPECT_EQ(control().count("b.apply"), 1);

  control().fail("last.close", OV_ERR_FILE_WRITE);
  EXPECT_EQ(pipe->close(), OV_ERR_FILE_WRITE);
}

TEST_F(VideoPipe, AFailedOpenCanBeTriedAgain) {
  addConverter(25, 50);
  add("last");
  // The converter stands before the failing filter, so a failed open must leave the chain in a
  // state from which it can be opened again.
  control().fail("last.open", OV_ERR_FILE_READ);
  EXPECT_EQ(pipe->open(), OV_ERR_FILE_READ);
  control().raise("last.open");
  EXPECT_THROW(pipe->open(), OvFileException);
  control().clearRule("last.open");
  EXPECT_EQ(pipe->open(), OV_OK);
  EXPECT_EQ(pipe->open(), OV_OK);
  EXPECT_THAT(drain(25, 2), ElementsAre(0, 0, 1, 1));
  pipe.reset();
  // Neither failed attempt led to a close of this filter; the one counted comes from destroying
  // the open pipe.
  EXPECT_EQ(control().count("last.close"), 1);
}

}  // namespace
