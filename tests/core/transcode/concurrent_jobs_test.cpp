// Jobs that run side by side in one process: their logs, and their stops.

#include <latch>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/arch/thread.h"
#include "core/base/format.h"
#include "core/base/log_buffer.h"
#include "core/codec/factory.h"
#include "tests/support/job.h"
#include "tests/support/pcm.h"
#include "tests/support/riff.h"

namespace {

class Jobs : public JobTest {
 protected:
  /// A job of the test plug-in that writes `name`, over that many frames of video.
  RecordingTranscoder& addJob(const std::string& name, int frames) {
    Job& job = _jobs.emplace_back();
    job.pipe.reset(OvEncodePipe::create());
    EXPECT_EQ(job.pipe->applyPreset(OV_PROFILE_H264_MAIN), OV_OK);
    EXPECT_EQ(job.pipe->setMuxer(kMuxer.c_str()), OV_OK);
    job.pipe->setFilename(dir / name);
    EXPECT_EQ(job.pipe->addStream(OV_STREAM_VIDEO, kVideoEncoder), 0);
    job.transcoder = std::make_unique<RecordingTranscoder>();
    job.transcoder->setEncoder(job.pipe.get());
    EXPECT_GE(job.transcoder->link(testInput({{"frames", frames}}), OV_STREAM_VIDEO, 0, 0), 0);
    return *job.transcoder;
  }

 private:
  struct Job {
    CodecPtr<OvEncodePipe> pipe;
    std::unique_ptr<RecordingTranscoder> transcoder;  // Goes first.
  };
  std::vector<Job> _jobs;
};

// As a codec would, from a thread of its own.
void logFromAThreadOfItsOwn(int job) {
  OvThreadHandle thread = nullptr;
  const auto logs = [](void* number) -> unsigned {
    ov_log()->info("thread of job %d", *static_cast<int*>(number));
    return 0;
  };
  ASSERT_EQ(ov_arch_thread_create(&thread, logs, &job), 0);
  ov_arch_thread_join(&thread, -1);
  ov_arch_thread_close(&thread);
}

TEST_F(Jobs, EachLogHoldsTheMessagesOfItsJobAndTheHostsFileThoseOfAll) {
  const std::string hostLog = dir / "host.log";
  ASSERT_EQ(ov_log()->setLogFile(Any(hostLog)), OV_OK);
  constexpr int kJobs = 3;
  // Each job waits in its first report until all have begun, so that they run side by side.
  std::latch running(kJobs);
  std::vector<RecordingTranscoder*> jobs;
  for (int n = 0; n < kJobs; ++n) {
    RecordingTranscoder& job = *jobs.emplace_back(&addJob("out" + std::to_string(n) + ".tst", 4));
    job.setParam("writeLogfile", 1);
    job.setParam("progress", AnyDict("each", 1));
    job.hook = [&running, n, first = true](const std::string& event) mutable {
      if (event != "progress") return 0;
      if (std::exchange(first, false)) running.arrive_and_wait();
      ov_log()->info("message of job %d", n);
      logFromAThreadOfItsOwn(n);
      return 0;
    };
  }
  for (RecordingTranscoder* job : jobs) ASSERT_EQ(job->transcode(false), OV_OK);
  for (RecordingTranscoder* job : jobs) {
    job->waitFor("done 0");
    job->stop();
  }
  ov_log()->info("afterwards");
  ov_log()->setLogFile(Any());

  // The host's file has them all, interleaved as they came.
  std::multiset<std::string> all;
  std::istringstream hostLines(readFile(hostLog));
  for (std::string line; std::getline(hostLines, line);) all.insert(line);
  EXPECT_THAT(readFile(hostLog), testing::EndsWith("afterwards\n"));
  for (int n = 0; n < kJobs; ++n) {
    const size_t reports = jobs[n]->progress().size();
    std::string expected;
    for (size_t i = 0; i < reports; ++i) expected += ovFormat("message of job %d\nthread of job %d\n", n, n);
    EXPECT_EQ(readFile(dir / ("out" + std::to_string(n) + ".tst.log")), expected) << n;
    EXPECT_EQ(all.count(ovFormat("message of job %d", n)), reports);
    EXPECT_EQ(all.count(ovFormat("thread of job %d", n)), reports);
  }
}

// The decoder tells that its file ends early when the host opens it, before there is a job; the job that reads the file
// to its end has it in its log too, and the host is told once.
TEST_F(Jobs, TheLogOfAJobWhoseInputEndsEarlySaysSo) {
  // A second of stereo at 48 kHz, 16 bits, after a header of 44 bytes, cut after half of it.
  const OvPcm sound = noisePcm(48000);
  dir.write("cut.wav", wavOf(sound).substr(0, 44 + 24000 * 4));
  OvDecodePipe* input = keepInput(CodecPtr<OvDecodePipe>(OvDecFactory::decodePipe(Any(dir / "cut.wav"))));
  ASSERT_NE(input, nullptr);
  const std::string warning = dir / "cut.wav ends early: 24000 of its 48000 sample frames are missing (0.50 of 1.00 s)";
  ASSERT_THAT(userMessages(OV_LOG_WARNING), testing::ElementsAre(warning));
  useOutput(OV_PROFILE_RAW, "out.wav", {}, {formatOf(sound)});
  linkStreams(input);
  transcoder.setParam("writeLogfile", 1);
  for (const bool sync : {true, false}) {
    SCOPED_TRACE(sync);
    ASSERT_EQ(transcoder.transcode(sync), OV_OK);
    transcoder.waitFor("done 0");
    transcoder.stop();
    EXPECT_EQ(readFile(dir / "out.wav.log"), warning + "\n");
    EXPECT_THAT(userMessages(OV_LOG_WARNING), testing::ElementsAre(warning));
    ASSERT_EQ(input->seekToSample(0, 0), OV_OK);
    transcoder.clearRecords();
  }
}

TEST_F(Jobs, TwoThatStopEachOtherFromTheirCallbacksBothEnd) {
  RecordingTranscoder& first = addJob("first.tst", INT32_MAX);
  RecordingTranscoder& second = addJob("second.tst", INT32_MAX);
  // Each stops the other once both run, and does not wait for it.
  std::latch running(2);
  const auto stopping = [&running](RecordingTranscoder& other) {
    return [&running, &other, first = true](const std::string& event) mutable {
      if (event != "process") return 0;
      if (std::exchange(first, false)) running.arrive_and_wait();
      return other.stop();
    };
  };
  first.hook = stopping(second);
  second.hook = stopping(first);
  ASSERT_EQ(first.transcode(false), OV_OK);
  ASSERT_EQ(second.transcode(false), OV_OK);
  first.waitFor("done 1");
  second.waitFor("done 1");
  EXPECT_EQ(first.stop(), OV_OK);
  EXPECT_EQ(second.stop(), OV_OK);
}

// A thread that a job's callback or codec starts, and that outlives the job, works for no job afterwards: its stop of
// another job waits for that job's end, as the stop of any thread outside every job does.
TEST_F(Jobs, AThreadThatOutlivesItsJobIsNoLongerOneOfItsThreads) {
  RecordingTranscoder& first = addJob("first.tst", 2);
  RecordingTranscoder& second = addJob("second.tst", INT32_MAX);
  struct Later {
    std::latch go{1};
    RecordingTranscoder* other = nullptr;
    bool otherEnded = false;
  } later{.other = &second};
  const auto stopsTheOther = [](void* argument) -> unsigned {
    Later& later = *static_cast<Later*>(argument);
    later.go.wait();
    later.other->stop();
    later.otherEnded = !later.other->isTranscoding();
    return 0;
  };
  OvThreadHandle thread = nullptr;
  first.hook = [&](const std::string& event) {
    if (event == "done 0") {
      EXPECT_EQ(ov_arch_thread_create(&thread, stopsTheOther, &later), 0);
    }
    return 0;
  };
  ASSERT_EQ(first.transcode(true), OV_OK);
  ASSERT_NE(thread, nullptr);
  std::latch running(1);
  second.hook = [&running, first = true](const std::string& event) mutable {
    if (event == "process" && std::exchange(first, false)) running.count_down();
    return 0;
  };
  ASSERT_EQ(second.transcode(false), OV_OK);
  running.wait();
  later.go.count_down();
  ov_arch_thread_join(&thread, -1);
  ov_arch_thread_close(&thread);
  EXPECT_TRUE(later.otherEnded);
  EXPECT_THAT(second.events(), testing::Contains("done 1"));
}

}  // namespace
