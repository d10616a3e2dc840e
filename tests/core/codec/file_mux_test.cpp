/*
 * Runs remux jobs through OvFileMux and compares the output file with the expected container
 * bytes. A job works on a thread of its own, and the second argument of remux makes the call wait
 * for it. The return value tells only whether the job could be started; its outcome arrives
 * through cbDone, which the recording subclass collects together with the progress. Stopping,
 * failing and refused outputs are all judged by these two and by what is left on disk.
 */
#include "core/codec/file_mux.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "core/base/log_level.h"
#include "core/codec/plugin_names.h"
#include "tests/support/engine.h"
#include "tests/support/log_capture.h"
#include "tests/support/no_new_threads.h"
#include "tests/support/remux.h"
#include "tests/support/streams.h"
#include "tests/support/values.h"

using testing::ElementsAre;

namespace {

constexpr size_t kInputBytes = 1000000;

struct RecordingRemuxer : OvFileMux {
  // Stopping here ends the job while the vectors and the hook still exist. The base class
  // destructor would run after they are gone, with callbacks still arriving.
  ~RecordingRemuxer() override { stop(); }
  void cbProgress(int permille) override {
    progress.push_back(permille);
    // Runs after the value is recorded, so a hook that stops the job or throws still leaves its
    // progress behind.
    if (afterProgress) afterProgress();
  }
  void cbDone(int status) override { done.push_back(status); }

  std::function<void()> afterProgress;
  std::vector<int> progress;
  std::vector<int> done;
};

class FileMux : public EngineTest {
 protected:
  const std::string output = dir / "out.tst";
  const std::string joined = patternRemuxJoined(kInputBytes);
  OvFileMuxConfig config = patternRemux(dir, output, kInputBytes);
  RecordingRemuxer remuxer;
};

TEST_F(FileMux, WritesTheContainerAndEstimatesProgressByTheMuxer) {
  // The same test muxer under the name of the old transport stream muxer: the bytes are equal, and
  // only the estimate of the overhead differs.
  addModule(OV_PLUGIN_TS_OLD_MUXER, "testmux");
  // Written 4096 bytes at a time, the callbacks come after 802816 and 1606208 of 2000000 times the overhead.
  const struct {
    const char* muxer;
    std::vector<int> progress;
  } cases[] = {{"testmux", {364, 730}}, {OV_PLUGIN_TS_OLD_MUXER, {223, 446}}};
  // With an overhead of 1.1 the first value is 802816 / 2200000, or 364 per mille. With 1.8 it is
  // 802816 / 3600000, or 223.
  for (const auto& [muxer, progress] : cases) {
    RecordingRemuxer fresh;
    config.setMuxerState({{"name", muxer}});
    EXPECT_EQ(fresh.remux(config, true), OV_OK);
    EXPECT_THAT(fresh.done, ElementsAre(OV_OK));
    EXPECT_EQ(fresh.progress, progress);
    EXPECT_TRUE(readFile(output) == joined);
  }
}

TEST_F(FileMux, RunsOnItsOwnCopyOfTheJobAndRefusesASecondOne) {
  const auto gate = control().block("testmux.remux");
  ASSERT_EQ(remuxer.remux(config, false), OV_OK);
  // Emptied while the job is running; the complete output at the end proves that the job has its
  // own copy.
  config.clear();
  gate->waitUntilReached();
  EXPECT_EQ(remuxer.remux(config, false), OV_ERR_STATE);
  gate->release();
  while (remuxer.running()) std::this_thread::yield();
  EXPECT_THAT(remuxer.done, ElementsAre(OV_OK));
  EXPECT_TRUE(readFile(output) == joined);
}

TEST_F(FileMux, StopsAtAnyMomentAndRunsAgain) {
  // Here stop is called from inside a callback of the job, so it must not wait for the job to end.
  remuxer.afterProgress = [&] { remuxer.stop(); };
  remuxer.remux(config, true);
  EXPECT_THAT(remuxer.done, ElementsAre(OV_ERR_FAILED));

  remuxer.afterProgress = nullptr;
  for (int round = 0; round < 20; ++round) {
    remuxer.done.clear();
    ASSERT_EQ(remuxer.remux(config, false), OV_OK);
    // The pause grows from 0 to 7600 microseconds, so that the stops fall at different stages of
    // the job.
    std::this_thread::sleep_for(std::chrono::microseconds(400 * round));
    remuxer.stop();
    ASSERT_FALSE(remuxer.running());
    // Once stop has returned, the end has been reported, and exactly once.
    ASSERT_EQ(remuxer.done.size(), 1u);
    // A stopped job may end either way, but it may report success only if the output is complete.
    EXPECT_TRUE(remuxer.done[0] != OV_OK || readFile(output) == joined);
  }
  remuxer.remux(config, true);
  EXPECT_EQ(remuxer.done.back(), OV_OK);
}

TEST_F(FileMux, ReportsAMuxerOrThreadThatCannotBeMade) {
  const LogCapture log;
  // An empty name makes the state invalid. An unknown module and one that is no muxer both count
  // as an invalid name, hence one message of the first kind and two of the second.
  for (const Any& name : {Any(), Any("missing"), Any("filesink")}) {
    config.setMuxerState({{"name", name}});
    EXPECT_EQ(remuxer.remux(config, true), OV_ERR_FAILED);
  }
  EXPECT_EQ(log.count("[OvFileMux] invalid muxer state", OV_LOG_ERROR), 1);
  EXPECT_EQ(log.count("[OvFileMux] invalid muxer name", OV_LOG_ERROR), 2);

  config.setMuxerState({{"name", "testmux"}});
  const NoNewThreads noThreads;
  EXPECT_EQ(remuxer.remux(config, false), OV_ERR_FAILED);
  EXPECT_FALSE(remuxer.running());
  // Three bad names and the refused thread: cbDone is called even for jobs that never started.
  EXPECT_EQ(remuxer.done, std::vector<int>(4, OV_ERR_FAILED));
}

TEST_F(FileMux, FailuresOnTheThreadReachTheHost) {
  // These jobs all start, so their failures can show only in cbDone.
  const auto result = [&] {
    EXPECT_EQ(remuxer.remux(config, true), OV_OK);
    return remuxer.done.back();
  };
  {
    // One byte less than needed, so that only the very end of the output fails to be written.
    const FileSizeLimit limit(joined.size() - 1);
    EXPECT_EQ(result(), OV_ERR_FILE_WRITE);
  }
  // An exception out of the host's own callback must end as a status and not leave the thread.
  remuxer.afterProgress = [] { throw 1; };
  EXPECT_EQ(result(), OV_ERR_FAILED);
  remuxer.afterProgress = nullptr;

  control().fail("testmux.remux", OV_ERR_SYNTAX, 1);
  EXPECT_EQ(result(), OV_ERR_SYNTAX);
  control().raise("testmux.remux");
  EXPECT_EQ(result(), OV_ERR_FAILED);
  control().clearRule("testmux.remux");

  config.filename = dir / "missing/out.tst";
  EXPECT_EQ(result(), OV_ERR_FAILED);
  // Names one of the inputs in another spelling, so comparing the path strings would not notice
  // it. The job is refused and the input keeps its full size.
  config.filename = dir / "./in2.es";
  EXPECT_EQ(result(), OV_ERR_FILE_WRITE);
  EXPECT_EQ(readFile(dir / "in2.es").size(), kInputBytes);
}

// None of the built-in muxers can remux: the file that the job names is left as it was, or never made.
TEST_F(FileMux, AMuxerThatCannotRemuxLeavesTheOutputAsItWasAndSaysWhy) {
  for (const char* muxer : {"rawavimux", "rawmux", "nullmux", "memmux"}) {
    for (const bool existed : {true, false}) {
      SCOPED_TRACE(std::string(muxer) + (existed ? ", over a file" : ", without one"));
      // Removes what the previous round left, so that each round decides for itself whether a file
      // exists.
      std::filesystem::remove(output);
      if (existed) dir.write("out.tst", "a take of before");
      config.setMuxerState({{"name", muxer}});
      const LogCapture log;
      RecordingRemuxer fresh;

      EXPECT_EQ(fresh.remux(config, true), OV_OK);
      EXPECT_THAT(fresh.done, ElementsAre(OV_ERR_FAILED));
      // The muxer's own reason, in the messages that the host sees.
      EXPECT_THAT(log.lines(OV_LOG_ERROR), testing::Contains(testing::AllOf(
                                               testing::StartsWith("[OvFileMux] "),
                                               testing::EndsWith("cannot put elementary streams into a container"))));
      EXPECT_EQ(std::filesystem::exists(output), existed);
      EXPECT_EQ(existed ? readFile(output) : "", existed ? "a take of before" : "");
    }
  }
}

// The output is held before the muxer runs, and one that cannot be written is refused with its reason.
TEST_F(FileMux, AnOutputThatCannotBeWrittenIsRefusedBeforeTheMuxerReadsAnInput) {
  const std::string before = dir.write("out.tst", "a take of before");
  // An F_OFD_SETLK lock belongs to this open file description and not to the process. It therefore
  // conflicts with a lock taken by the muxer in the same process, as one held by another program
  // would.
  const int held = open(output.c_str(), O_RDWR | O_CLOEXEC);
  // Zeroed, so that start and length are 0, which covers the file to its end however long it
  // grows. The l_pid field must also be 0 for this kind of lock.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &whole), 0);
  {
    const LogCapture log;
    EXPECT_EQ(remuxer.remux(config, true), OV_OK);
    EXPECT_EQ(log.count("Output file '" + output + "' is being written by another process", OV_LOG_ERROR), 1);
  }
  // Closing the descriptor releases the lock.
  close(held);
  EXPECT_EQ(readFile(output), "a take of before");

  config.filename = dir / "folder";
  std::filesystem::create_directory(dir / "folder");
  const LogCapture log;
  EXPECT_EQ(remuxer.remux(config, true), OV_OK);
  EXPECT_EQ(log.count("output file " + dir / "folder" + " cannot be written: " + std::strerror(EISDIR), OV_LOG_ERROR),
            1);
  EXPECT_THAT(remuxer.done, ElementsAre(OV_ERR_FILE_WRITE, OV_ERR_FILE_WRITE));
  // Both jobs were refused before the muxer was called, so no input was read in vain.
  EXPECT_EQ(control().count("testmux.remux"), 0);
}

TEST_F(FileMux, AFullDiskStopsTheMuxerBeforeItsEnd) {
  // Ten more copies of the first stream make the output far larger than the limit, which is
  // reached early. Progress that stays below 600 shows that the muxer stopped there and did not
  // run on to its end.
  for (int i = 0; i < 10; ++i) config.addStream(config.at(0));
  const FileSizeLimit limit(kInputBytes);
  EXPECT_EQ(remuxer.remux(config, true), OV_OK);
  EXPECT_THAT(remuxer.done, ElementsAre(OV_ERR_FILE_WRITE));
  EXPECT_THAT(remuxer.progress, testing::Each(testing::Lt(600)));
}

TEST_F(FileMux, TheConfigurationIsStoredWithoutTheMuxer) {
  // Marks the middle stream, so that it can be recognised once its neighbours are removed.
  config.at(1).pid = 481;
  AnyDict state;
  config.store(state);
  OvFileMuxConfig restored;
  ASSERT_EQ(restored.restore(state), OV_OK);
  EXPECT_EQ(restored.filename, config.filename);
  EXPECT_TRUE(restored.muxerState().empty());
  restored.removeStream(2);
  restored.removeStream(0);
  ASSERT_EQ(restored.nrStreams(), 1);
  EXPECT_EQ(restored.at(0).pid, 481);

  // The state of something else is refused, and the stream held before is dropped as well.
  EXPECT_EQ(restored.restore({{"name", "muxStream"}}), OV_ERR_FAILED);
  EXPECT_EQ(restored.nrStreams(), 0);
}

}  // namespace
