// A disk that syncs slowly holds a job up at its end, and a stop that lands then still finds a job that answers.

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <string>
#include <thread>

#include "core/codec/registry.h"
#include "tests/faults/injection.h"
#include "tests/support/files.h"
#include "tests/support/job.h"
#include "tests/support/pcm.h"
#include "tests/support/riff.h"

namespace {

class SlowSync : public JobTest {};

TEST_F(SlowSync, AStopDuringTheSyncOfAWholeOutputIsNoFailure) {
  ov_registry()->setDbgOption("deadlockPeriod", 0.2);
  const OvPcm sound = noisePcm(48000);
  useOutput(OV_PROFILE_RAW, "out.wav", {}, {formatOf(sound)});
  linkStreams(wavInput(sound));

  // The first sync once the job has ended its work takes three times as long as a stop waits for a codec.
  std::atomic<bool> closing = false;
  transcoder.hook = [&](const std::string& event) {
    if (event == "muxClose") closing = true;
    return 0;
  };
  std::latch syncing(1);
  std::atomic<bool> slowed = false;
  faults::beforeEachCall([&](const char*) {
    if (!closing || slowed.exchange(true)) return;
    syncing.count_down();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  });
  faults::arm(0, 0, "fsync");
  ASSERT_EQ(transcoder.transcode(false), OV_OK);
  syncing.wait();
  const int stopped = transcoder.stop();
  faults::disarm();
  faults::beforeEachCall(nullptr);

  EXPECT_EQ(stopped, OV_OK);
  EXPECT_FALSE(transcoder.isTranscoding());
  EXPECT_EQ(transcoder.errorCode(), OV_OK);
  EXPECT_THAT(transcoder.events(), testing::ElementsAre("muxClose", "done 1"));
  EXPECT_EQ(readFile(dir / "out.wav"), wavOf(sound));
}

}  // namespace
