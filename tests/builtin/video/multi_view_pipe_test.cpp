/*
 * Sends two linked views through one video pipe and checks that each passes a filter chain of its
 * own. The fixture describes a 16x16 I420 job with one test filter and links two noise frames, so
 * that writing `left` hands over both. The tests count the opened filters, compare the views that
 * come out, and make filter calls fail to see which failures return as error codes and which end
 * in an assertion.
 */
#include "core/base/fourcc.h"
#include "core/transcode/process_util.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/pipes.h"

namespace {

class MultiViewPipe : public EngineTest {
 protected:
  MultiViewPipe() {
    job.inWidth = job.inHeight = job.outWidth = job.outHeight = 16;
    job.inFourCC = job.outFourCC = OV_FCC_I420;
    job.filters.ensureVector("customFilters").append(AnyDict("name", "testvfilter", "_on", 1));
    OvFrame_linkViews({&left, &right});
  }

  CodecPtr<OvVProcessPipe> twoViews() { return CodecPtr<OvVProcessPipe>(OvProcessUtil::createVideoPipeMV(job, 2)); }

  VideoJobDescription job;
  // Another seed than `left`, so that swapped views would not pass.
  OvFrame left = noiseFrame(OV_FCC_I420, 16, 16, 1);
  OvFrame right = noiseFrame(OV_FCC_I420, 16, 16, 2);
};

TEST_F(MultiViewPipe, EachViewPassesFiltersOfItsOwn) {
  const auto pipe = twoViews();
  EXPECT_EQ(control().count("testvfilter.open"), 2);
  EXPECT_EQ(pipe->process(nullptr, 0), OV_ERR_NEED_INPUT);
  // `right` is not the first view of its chain, and a chain has to be written from its first.
  EXPECT_ASSERTION(pipe->writeFrame(&right));
  ASSERT_EQ(pipe->writeFrame(&left), OV_OK);
  ASSERT_EQ(pipe->process(nullptr, 0), OV_OK);
  const OvFrame* out = pipe->getFramePtr();
  ASSERT_EQ(OvFrame_nrViews(out), 2);
  EXPECT_TRUE(samePixels(*out, left));
  EXPECT_TRUE(samePixels(*out->nextView, right));
  pipe->pop();
  EXPECT_EQ(pipe->framesReady(), 0);
  EXPECT_ASSERTION(pipe->clearFilters(), "clearFilters: illegal state");

  control().fail("testvfilter.writeFrame", OV_ERR_FILE_WRITE, 1);
  EXPECT_EQ(pipe->writeFrame(&left), OV_ERR_FILE_WRITE);
  control().fail("testvfilter.close", OV_ERR_FILE_WRITE, 1);
  EXPECT_EQ(pipe->close(), OV_ERR_FILE_WRITE);
}

TEST_F(MultiViewPipe, DoesNotOpenWithoutAPipeForEachView) {
  control().fail("testvfilter.open", OV_ERR_FAILED, 1);
  EXPECT_ASSERTION(twoViews());
  EXPECT_ASSERTION(twoViews());

  job.filters.clear();
  const auto pipe = configured<OvVProcessPipe>("mvprocess", AnyDict("nrViews", 2));
  EXPECT_EQ(pipe->setParam("nrViews", 9), OV_ERR_INVALID_VALUE);
  EXPECT_ASSERTION(pipe->open());
  pipe->setParam("jobDescription", Any::pointer(&job));
  // Even with a job, open fails after the refused 9. It succeeds once a valid number is set, and
  // 2.0 counts as one.
  EXPECT_EQ(pipe->open(), OV_ERR_STATE);
  pipe->setParam("nrViews", 2.0);
  EXPECT_EQ(pipe->open(), OV_OK);
}

}  // namespace
