// What a host may do once a stop has given up on a job that a codec holds up: tear down in any order. The job goes on
// to its end without calling back, the codecs that it uses outlive their owner's release, and its plug-in stays loaded.

#include <atomic>
#include <latch>
#include <memory>
#include <thread>

#include "core/codec/library.h"
#include "core/codec/registry.h"
#include "tests/support/job.h"
#include "tests/support/log_capture.h"

namespace {

using testing::Contains;

// Its callbacks use what its destructor frees, so that one after that destructor has stopped the job reaches null.
class Host final : public OvTranscoder {
 public:
  explicit Host(std::latch& gone) : _gone(gone) {}
  ~Host() override {
    stop();
    _calls.reset();
    _gone.count_down();
  }

  int cbProgress(double) override { return _count(); }
  int cbProcess() override { return _count(); }
  int cbMuxClose(OvMuxer*) override { return _count(); }
  int cbDone(int) override { return _count(); }
  int calls() const { return *_calls; }

 private:
  int _count() {
    ++*_calls;
    return 0;
  }

  std::unique_ptr<std::atomic<int>> _calls = std::make_unique<std::atomic<int>>(0);
  std::latch& _gone;
};

enum class First { Codecs, Transcoder, Library };

class GivenUpJob : public JobTest, public testing::WithParamInterface<First> {};

TEST_P(GivenUpJob, LeavesEveryOrderOfTeardownSafe) {
  ov_registry()->setDbgOption("deadlockPeriod", 0.2);
  // Of the plug-in, which outlives the registry's list of plug-ins.
  TestControl& plugin = control();
  useTestOutput();
  OvDecodePipe* input = testInput({{"frames", INT32_MAX}});
  std::latch gone(1);
  auto host = std::make_unique<Host>(gone);
  host->setEncoder(pipe.get());
  host->link(input, OV_STREAM_VIDEO, 0, 0);
  host->link(input, OV_STREAM_AUDIO, 0, 0);
  // A few rounds first, so that the callbacks have run.
  const auto writing = plugin.block(kVideoEncoder + ".writeFrame", 3);
  ASSERT_EQ(host->transcode(false), OV_OK);
  writing->waitUntilReached();
  ASSERT_GT(host->calls(), 0);

  if (GetParam() == First::Transcoder) {
    // Its destructor's stop gives up, and the members go before the job comes back. Nor does the job call the
    // callbacks of the base that is left, whose cbDone would say so.
    const LogCapture log;
    std::thread codec([&] {
      gone.wait();
      writing->release();
    });
    host.reset();
    codec.join();
    EXPECT_FALSE(log.contains("Transcoding finished"));
  } else {
    EXPECT_EQ(host->stop(), OV_ERR_FAILED);
    const int calls = host->calls();
    if (GetParam() == First::Codecs) {
      inputs.clear();
      pipe.reset();
    } else {
      cleanup_wrapper();
      EXPECT_THAT(userMessages(OV_LOG_WARNING),
                  Contains("[Registry] test stays loaded, for a job that a stop gave up on may still use it"));
    }
    writing->release();
    while (host->isTranscoding()) std::this_thread::yield();
    EXPECT_EQ(host->calls(), calls);
    EXPECT_EQ(host->errorCode(), OV_ERR_FAILED);
    host.reset();
  }
  EXPECT_EQ(plugin.count(kVideoEncoder + ".writeFrame"), 4);
  plugin.clearRule(kVideoEncoder + ".writeFrame");
}

std::string orderName(const testing::TestParamInfo<First>& info) {
  constexpr const char* kNames[] = {"CodecsFirst", "TranscoderFirst", "LibraryFirst"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Each, GivenUpJob, testing::Values(First::Codecs, First::Transcoder, First::Library),
                         orderName);

}  // namespace
