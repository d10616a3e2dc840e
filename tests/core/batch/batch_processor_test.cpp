#include "core/batch/batch_processor.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>

#include "core/arch/thread.h"
#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "tests/core/batch/fixture.h"
#include "tests/support/assertions.h"
#include "tests/support/frames.h"
#include "tests/support/no_new_threads.h"
#include "tests/support/pcm.h"
#include "tests/support/riff.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

// Records a batch as texts such as "task 0 ended -1", and lets a test act inside the callbacks.
class Recorder : public OvBatchProcessCb {
 public:
  int batchStarted() override { return _record("started"); }
  int batchFinished() override { return _record("finished"); }
  int taskStarted(int task) override { return _record(ovFormat("task %d", task)); }
  int taskSkipped(int task) override { return _record(ovFormat("task %d skipped", task)); }
  int segmentStarted(int, int segment) override { return _record(ovFormat("segment %d", segment)); }
  int batchPaused(bool paused) override { return _record(paused ? "paused" : "resumed"); }

  int taskFinished(int task, int status, AnyDict& info) override {
    messages.push_back(info["msg"].utf8());
    return _record(ovFormat("task %d ended %d", task, status));
  }

  int segmentInitStatus(int, int segment, int status) override {
    return _record(ovFormat("segment %d is %d", segment, status));
  }

  int segmentFinished(int, int segment, int status, AnyDict&) override {
    return _record(ovFormat("segment %d ended %d", segment, status));
  }

  int progress(int, int, AnyDict& info) override {
    shares.push_back(info.getDouble("percent"));
    if (hook) hook("progress");
    return OV_OK;
  }

  /// Without those of segments unless `all`.
  std::vector<std::string> events(bool all = false) {
    const std::scoped_lock lock(_mutex);
    std::vector<std::string> chosen = _events;
    std::erase_if(chosen, [&](const std::string& event) { return !all && event.starts_with("segment"); });
    return chosen;
  }

  void waitFor(const std::string& event, int times = 1) {
    std::unique_lock lock(_mutex);
    _recorded.wait(lock, [&] { return std::ranges::count(_events, event) >= times; });
  }

  std::function<void(const std::string& event)> hook;
  std::vector<std::string> messages;
  std::vector<double> shares;

 private:
  int _record(const std::string& event) {
    {
      const std::scoped_lock lock(_mutex);
      _events.push_back(event);
      _recorded.notify_all();
    }
    if (hook) hook(event);
    return OV_OK;
  }

  std::mutex _mutex;
  std::condition_variable _recorded;
  std::vector<std::string> _events;
};

/// Makes a call, such as a stop or a start, on a thread that the calling one starts, as a host's handler or a codec
/// might, and tells whether it returned within five seconds. A call that waits for a job which waits for the caller
/// returns only once the caller has given up; the thread is joined at the end either way.
class CallOnAThread {
 public:
  CallOnAThread() = default;
  CallOnAThread(const CallOnAThread&) = delete;
  CallOnAThread& operator=(const CallOnAThread&) = delete;
  ~CallOnAThread() {
    ov_arch_thread_join(&_thread, -1);
    ov_arch_thread_close(&_thread);
  }

  /// Once.
  bool returnsInTime(std::function<int()> call) {
    _call = std::move(call);
    const auto calls = [](void* self) -> unsigned {
      CallOnAThread& caller = *static_cast<CallOnAThread*>(self);
      EXPECT_EQ(caller._call(), OV_OK);
      caller._returned = true;
      return 0;
    };
    if (ov_arch_thread_create(&_thread, calls, this) != OV_OK) return false;
    ov_arch_thread_join(&_thread, 5000);
    return _returned;
  }

 private:
  std::function<int()> _call;
  OvThreadHandle _thread = nullptr;
  std::atomic<bool> _returned = false;
};

/// Where two sides meet. Neither waits for ever, so that a side that never comes fails the test instead of hanging it.
class Meeting {
 public:
  /// False when the other side has not come within 10 s, which is longer than a call is given on a thread.
  bool arriveAndWait() {
    std::unique_lock lock(_mutex);
    if (++_arrived == kSides) _bothThere.notify_all();
    return _bothThere.wait_for(lock, std::chrono::seconds(10), [&] { return _arrived == kSides; });
  }

 private:
  static constexpr int kSides = 2;
  std::mutex _mutex;
  std::condition_variable _bothThere;
  int _arrived = 0;
};

/// A hook that acts at the first `event` only, once both sides have got there; with `bothActed`, it returns once both
/// have acted.
std::function<void(const std::string&)> onceBothAt(const std::string& event, std::latch& bothThere,
                                                   std::function<void()> act, Meeting* bothActed = nullptr) {
  return [=, &bothThere, first = true](const std::string& happened) mutable {
    if (happened != event || !std::exchange(first, false)) return;
    bothThere.arrive_and_wait();
    act();
    if (bothActed) {
      EXPECT_TRUE(bothActed->arriveAndWait());
    }
  };
}

class BatchProcessor : public BatchTest {
 protected:
  void queue(const std::vector<OvTaskState>& tasks) {
    OvBatchList list;
    for (const OvTaskState& task : tasks) list.append(task);
    ASSERT_EQ(processor.init(list), OV_OK);
  }

  void run(const std::vector<OvTaskState>& tasks) {
    queue(tasks);
    ASSERT_EQ(processor.start(true, &recorder), OV_OK);
  }

  // Each with an output of its own, since a task may not replace what an earlier one wrote.
  void queueTwoTasks() {
    useTestOutput();
    const OvTaskState task = taskOf(clip("a.tst"));
    OvTaskState second = task;
    second.setOutputFilename(dir / "second.x");
    queue({task, second});
  }

  Recorder recorder;
  OvBatchProcessor processor;
};

TEST_F(BatchProcessor, ATaskFromAFileGivesTheSameBytesAsTheTaskItself) {
  const OvPcm sound = noisePcm(22050, {.channels = 1, .sampleRate = 44100});
  useOutput(OV_PROFILE_RAW, "out.raw",
            {{{"type", OV_FCC_UYVY}, {"width", 48}, {"height", 32}, {"framerate", OvFramerate::f29p()}}},
            {{{"samplerate", 48000}, {"channels", 2}, {"bitsPerSample", 24}}});
  linkStreams(rawInput(noiseClip(12, OV_FCC_I420, 64, 48, OvFramerate::f25p())), between(0.08, 0.4));
  linkStreams(wavInput(sound), between(0.1, 0.42));
  OvBatchList list;
  list.append(savedTask());
  ASSERT_EQ(list.save(dir / "queue.xml"), OV_OK);
  ASSERT_EQ(transcoder.transcode(true), OV_OK);
  for (const std::string ext : {"raw", "wav"}) std::filesystem::rename(dir / "out." + ext, dir / "direct." + ext);
  ASSERT_EQ(readFile(dir / "direct.raw").size(), 9u * 48 * 32 * 2);

  OvBatchList loaded;
  ASSERT_EQ(loaded.load(dir / "queue.xml"), OV_OK);
  EXPECT_FALSE(processor.isInitialized());
  processor.init(loaded);
  EXPECT_TRUE(processor.isInitialized());
  loaded.clear();
  ASSERT_EQ(processor.start(true, nullptr), OV_OK);
  for (const std::string ext : {"raw", "wav"}) {
    EXPECT_TRUE(sameBytes(readFile(dir / "out." + ext), readFile(dir / "direct." + ext))) << ext;
  }
}

TEST_F(BatchProcessor, SegmentsJoinExactlyAndAreReported) {
  useTestOutput();
  OvDecodePipe* twice = clip("a.tst");
  OvDecodePipe* other =
      clip("b.tst", {{{"width", 32}, {"height", 32}, {"framerate", OvFramerate::f50p()}, {"frames", 6}}},
           {{{"channels", 1}, {"bitsPerSample", 24}, {"samples", 2000LL}}});
  ProcessParams swapped = between(0, 0.08);
  swapped.setAudioChannelMap({AnyDict("channel", 1), AnyDict("channel", 0)});
  ProcessParams unfit = between(0.08, 0.12);
  unfit.setAudioChannelMap({AnyDict("channel", 2), AnyDict("channel", 0)});
  OvTaskState task = joined(
      {taskOf(twice, between(0.24, 0.36)), taskOf(twice), taskOf(other), taskOf(twice, swapped), taskOf(twice, unfit)});
  task.setSegmentEnabled(1, false);
  run({task});

  EXPECT_THAT(encodedFrames(), ElementsAre(6, 7, 8, 0, 2, 4, 0, 1, 2));
  EXPECT_TRUE(sameBytes(
      control().samples(kAudioEncoder),
      signal(11520, 5760) + signal(0, 2000, {0, 0}) + silence(3760) + signal(0, 3840, {1, 0}) + signal(3840, 1920)));
  EXPECT_THAT(
      recorder.events(true),
      ElementsAre("started", "task 0", "segment 0 is 0", "segment 1 is 1", "segment 2 is 0", "segment 3 is 0",
                  "segment 4 is 0", "segment 0", "segment 0 ended 0", "segment 2", "segment 2 ended 0", "segment 3",
                  "segment 3 ended 0", "segment 4", "segment 4 ended 0", "task 0 ended 0", "finished"));
}

// Segments that are already in the format that the encoder selected reach it unchanged, as in a task of one segment.
TEST_F(BatchProcessor, SegmentsInTheFormatThatTheEncoderSelectedJoinUnchanged) {
  for (const uint32_t fourcc : {OV_FCC_I420, OV_FCC_Y216}) {
    SCOPED_TRACE(ovFourCCText(fourcc));
    const std::vector<OvFrame> frames = noiseClip(10, fourcc, 64, 48, OvFramerate::f25p());
    useOutput(OV_PROFILE_RAW, "out.raw", {{{"type", fourcc}, {"width", 64}, {"height", 48}}}, {});
    OvDecodePipe* input = rawInput(frames, "in" + ovFourCCText(fourcc) + ".yuv");
    Recorder events;
    queue({joined({taskOf(input, between(0, 0.08)), taskOf(input, between(0.2, 0.28))})});
    ASSERT_EQ(processor.start(true, &events), OV_OK);
    EXPECT_THAT(events.events(), ElementsAre("started", "task 0", "task 0 ended 0", "finished"));
    EXPECT_TRUE(sameBytes(readFile(dir / "out.raw"), frameBytes(frames[0]) + frameBytes(frames[1]) +
                                                         frameBytes(frames[5]) + frameBytes(frames[6])));
  }
}

TEST_F(BatchProcessor, WavFilesJoinIntoOne) {
  const OvPcm parts[] = {noisePcm(3001, {}, 1), noisePcm(17, {}, 2), noisePcm(5000, {}, 3)};
  useOutput(OV_PROFILE_RAW, "out.wav", {}, {formatOf(parts[0])});
  run({joined({taskOf(wavInput(parts[0], "a.wav")), taskOf(wavInput(parts[1], "b.wav")),
               taskOf(wavInput(parts[2], "c.wav"))})});
  EXPECT_TRUE(
      sameBytes(readWav(dir / "out.wav").samples, pcmBytes(parts[0]) + pcmBytes(parts[1]) + pcmBytes(parts[2])));
}

TEST_F(BatchProcessor, BothPassesSeeEverySegment) {
  control().answer(kVideoEncoder, "twoPassPossible", 1);
  useTestOutput({{{"twoPass", 1}}});
  OvDecodePipe* input = clip("a.tst");
  run({joined({taskOf(input, between(0.2, 0.28)), taskOf(input, between(0.04, 0.08))})});
  EXPECT_THAT(encodedFrames(), ElementsAre(5, 6, 1, 5, 6, 1));
  EXPECT_TRUE(sameBytes(control().samples(kAudioEncoder), signal(9600, 3840) + signal(1920, 1920)));
}

TEST_F(BatchProcessor, ALongInputReportsEveryHundredFrames) {
  useTestOutput({AnyDict()}, {});
  run({taskOf(clip("a.tst", {{{"frames", 1001}}}))});
  ASSERT_THAT(recorder.shares.size(), testing::AnyOf(10u, 11u));
  EXPECT_NEAR(recorder.shares[5] - recorder.shares[4], 0.1, 0.001);
}

TEST_F(BatchProcessor, GoesOnAfterTasksThatFail) {
  useTestOutput();
  const OvTaskState good = taskOf(clip("a.tst"));
  OvTaskState disabled = good;
  disabled.setEnabled(false);
  const OvTaskState missing = joined({good, taskOf(clip("gone.tst"))});
  std::filesystem::remove(dir / "gone.tst");
  OvTaskState overwriting = joined({good, taskOf(clip("b.tst"))});
  overwriting.setOutputFilename(dir / "b.tst");
  OvTaskState unfit = taskOf(clip("c.tst", {AnyDict()}, {{{"samples", 100LL}}}));
  unfit.descendant("streams.0.sources.0")->asDict().set("process", between(0.2, 0.4));
  OvTaskState noSegment = good;
  noSegment.setSegmentEnabled(0, false);
  recorder.hook = [&](const std::string& event) {
    if (event == "task 5") control().raise(kVideoEncoder + ".writeFrame", 3);
    if (event == "task 5 ended -1") {
      control().clearRule(kVideoEncoder + ".writeFrame");
      control().clearRecords();
      throw std::runtime_error("from the host");
    }
  };
  run({disabled, missing, AnyDict("damaged", 1), overwriting, unfit, good, good, noSegment});

  EXPECT_THAT(recorder.events(),
              ElementsAre("started", "task 0 skipped", "task 1", "task 1 ended -1", "task 2", "task 2 ended -1",
                          "task 3", "task 3 ended -1", "task 4", "task 4 ended -1", "task 5", "task 5 ended -1",
                          "task 6", "task 6 ended 0", "task 7", "task 7 ended -1", "finished"));
  EXPECT_THAT(recorder.messages, ElementsAre("Failed to open file '" + dir / "gone.tst" + "' in input segment 1",
                                             HasSubstr("no output streams defined"), "",
                                             HasSubstr("In-point must be before out-point"), "", "", ""));
  EXPECT_EQ(processor.errorCode(), OV_ERR_SYNTAX);
  EXPECT_EQ(readFile(dir / "b.tst"), "clip");
  EXPECT_THAT(encodedFrames(), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
}

// A watch folder names a second output apart; a batch list names its outputs itself, so a task that would replace what
// an earlier one of the run wrote fails, and the earlier output stays.
TEST_F(BatchProcessor, ATaskWhoseOutputAnEarlierTaskWroteFailsAndLeavesItAsItWas) {
  const OvPcm sounds[] = {noisePcm(300, {}, 1), noisePcm(400, {}, 2), noisePcm(500, {}, 3)};
  useOutput(OV_PROFILE_RAW, "out.wav", {}, {formatOf(sounds[0])});
  const OvTaskState first = taskOf(wavInput(sounds[0], "a.wav"));
  OvTaskState other = taskOf(wavInput(sounds[1], "b.wav"));
  other.setOutputFilename(dir / "other.wav");
  // The same file by another spelling.
  OvTaskState again = taskOf(wavInput(sounds[2], "c.wav"));
  again.setOutputFilename(dir / "sub/../out.wav");
  std::filesystem::create_directory(dir / "sub");
  run({first, other, again});

  EXPECT_THAT(recorder.events(), ElementsAre("started", "task 0", "task 0 ended 0", "task 1", "task 1 ended 0",
                                             "task 2", "task 2 ended -1", "finished"));
  EXPECT_EQ(recorder.messages.back(),
            "Task #2 would overwrite " + dir / "sub/../out.wav" + ", which task #0 of this batch wrote");
  EXPECT_EQ(processor.errorCode(), OV_ERR_FILE_WRITE);
  EXPECT_TRUE(sameBytes(readWav(dir / "out.wav").samples, pcmBytes(sounds[0])));
  EXPECT_TRUE(sameBytes(readWav(dir / "other.wav").samples, pcmBytes(sounds[1])));
}

TEST_F(BatchProcessor, ASegmentFilterThatBreaksItsWordFailsTheTaskAndIsNamed) {
  const Any smaller = AnyDict("FOURCC", int(OV_FCC_I420), "width", 32, "height", 24);
  const struct {
    double out;
    Any gives;
    const char* error;
  } cases[] = {
      {0.4, smaller, "Video filter testvfilter gave a frame of I420 32x24, where the stream takes I420 64x48"},
      // A segment of one frame, the last of the batch, which a link would take for the broken end of a file.
      {0.24, smaller, "Video filter testvfilter gave a frame of I420 32x24, where the stream takes I420 64x48"},
      {0.24, "nothing", "Video filter testvfilter said that a frame was ready, but gave none"},
  };
  OvDecodePipe* input = clip("a.tst", {AnyDict()}, {});
  for (const auto& [out, gives, error] : cases) {
    SCOPED_TRACE(error);
    useOutput(OV_PROFILE_RAW, "out.x", {{{"type", OV_FCC_I420}, {"width", 64}, {"height", 48}}}, {});
    ProcessParams breaking = withFilter("testvfilter", {{"settings", AnyDict("gives", gives)}});
    breaking.update(between(0.2, out));
    Recorder events;
    queue({joined({taskOf(input, between(0, 0.08)), taskOf(input, breaking)})});
    ov_log()->clear();
    ASSERT_EQ(processor.start(true, &events), OV_OK);
    EXPECT_THAT(events.events(), ElementsAre("started", "task 0", "task 0 ended -1", "finished"));
    EXPECT_THAT(userMessages(OV_LOG_ERROR), Contains(error));
  }
}

// The check of a task's links sees only the batch decoder: the in-point of each segment's input is its own.
TEST_F(BatchProcessor, ASegmentWhoseInPointLiesOutsideItsInputFailsTheTaskBeforeAnyFileIsWritten) {
  const OvPcm twoSeconds = noisePcm(96000);
  useOutput(OV_PROFILE_RAW, "out.wav", {}, {formatOf(twoSeconds)});
  OvDecodePipe* input = wavInput(twoSeconds);
  const OvTaskState other = taskOf(wavInput(noisePcm(4800, {}, 2), "b.wav"));
  run({joined({taskOf(input, between(5, 6)), other}), joined({other, taskOf(input, between(-0.5, 1))})});

  EXPECT_THAT(recorder.events(),
              ElementsAre("started", "task 0", "task 0 ended -1", "task 1", "task 1 ended -1", "finished"));
  EXPECT_THAT(recorder.messages,
              ElementsAre(HasSubstr("\nSegment 0: The in-point 5.000000 of input audio #0 lies past the end of the "
                                    "input, which lasts 2.000000 seconds"),
                          HasSubstr("\nSegment 1: The in-point -0.500000 of input audio #0 lies before the start of "
                                    "the input")));
  EXPECT_THAT(dir.names(), ElementsAre("b.wav", "in.wav"));
}

TEST_F(BatchProcessor, AudioThatCannotBeReadFailsTheTaskBeforeItsCommandRuns) {
  useTestOutput();
  OvTaskState task = joined({taskOf(clip("a.tst")), taskOf(clip("b.tst"))});
  task.setPostprocessCommand("touch " + dir / "ran");
  control().fail("testdec.readSamples", OV_ERR_FILE_READ, 4);
  run({task});
  EXPECT_THAT(recorder.events(), Contains("task 0 ended -1"));
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

class BatchProcessorInEitherMode : public BatchProcessor, public testing::WithParamInterface<bool> {};

TEST_P(BatchProcessorInEitherMode, StopsFromACallbackAndCanRunAgain) {
  const bool sync = GetParam();
  queueTwoTasks();
  recorder.hook = [&](const std::string& event) {
    if (event != "progress" || encodedFrames().size() != 3) return;
    EXPECT_EQ(std::pair(processor.currentTask(), processor.currentSegment()), std::pair(0, 0));
    EXPECT_ASSERTION(processor.start(true, nullptr), "must not call start()");
    EXPECT_ASSERTION(processor.init({}), "must not call init()");
    if (sync) {
      EXPECT_ASSERTION(processor.pause(), "synchronous mode");
    }
    processor.stop();
  };
  for (int batches = 1; batches <= 2; ++batches) {
    ASSERT_EQ(processor.start(sync, &recorder), OV_OK);
    recorder.waitFor("finished", batches);
  }
  EXPECT_THAT(recorder.events(), ElementsAre("started", "task 0", "task 0 ended 2", "finished", "started", "task 0",
                                             "task 0 ended 0", "task 1", "task 1 ended 0", "finished"));
  EXPECT_EQ(encodedFrames().size(), 23u);
  EXPECT_EQ(processor.currentTask(), -1);
}

INSTANTIATE_TEST_SUITE_P(, BatchProcessorInEitherMode, testing::Bool());

TEST_F(BatchProcessor, PausesWithinATaskAndBetweenTasks) {
  queueTwoTasks();
  recorder.hook = [&](const std::string& event) {
    if (event == "task 0 ended 0") processor.pause();
  };
  const auto gate = control().block(kVideoEncoder + ".writeFrame", 3);
  ASSERT_EQ(processor.start(false, &recorder), OV_OK);
  EXPECT_TRUE(processor.isRunning());
  gate->waitUntilReached();
  processor.pause();
  EXPECT_FALSE(processor.isPaused());
  gate->release();

  for (const auto& [pauses, frames] : {std::pair(1, 4u), std::pair(2, 10u)}) {
    recorder.waitFor("paused", pauses);
    EXPECT_TRUE(processor.isPaused());
    EXPECT_EQ(encodedFrames().size(), frames);
    processor.unpause();
  }
  recorder.waitFor("finished");
  EXPECT_THAT(recorder.events(), ElementsAre("started", "task 0", "paused", "resumed", "task 0 ended 0", "paused",
                                             "resumed", "task 1", "task 1 ended 0", "finished"));
}

TEST_F(BatchProcessor, StopsFromOtherThreadsEndAPauseAndWaitForTheThread) {
  queueTwoTasks();
  bool ended = false;
  recorder.hook = [&](const std::string& event) {
    // It asks again after the stop has withdrawn the request.
    if (event == "segment 0" || event == "resumed") processor.pause();
    if (event == "finished") ended = true;
  };
  ASSERT_EQ(processor.start(false, &recorder), OV_OK);
  recorder.waitFor("paused");
  const auto stop = [&] {
    processor.stop();
    EXPECT_TRUE(ended);
  };
  const std::jthread second(stop);
  stop();
  EXPECT_THAT(recorder.events(), ElementsAre("started", "task 0", "paused", "resumed", "task 0 ended 2", "finished"));
  EXPECT_THAT(readFile(dir / "out.tst"), testing::StartsWith("V0;"));
}

TEST_F(BatchProcessor, EmptyBatchesStartOneAfterTheOtherAndFromTheirOwnEnd) {
  EXPECT_ASSERTION(processor.start(false, nullptr));
  {
    const NoNewThreads noThreads;
    EXPECT_EQ(processor.start(false, &recorder), OV_ERR_FAILED);
    EXPECT_FALSE(processor.isRunning());
  }
  for (int batches = 1; batches <= 50; ++batches) {
    ASSERT_EQ(processor.start(false, &recorder), OV_OK);
    recorder.waitFor("finished", batches);
  }
  processor.stop();

  recorder.hook = [&](const std::string& event) {
    if (event == "finished" && recorder.events().size() < 110) processor.start(false, &recorder);
  };
  ASSERT_EQ(processor.start(false, &recorder), OV_OK);
  recorder.waitFor("finished", 55);
}

// Each stops the other once both are there, between tasks or within one: the first from its callback, the second from
// a thread that its callback starts. Neither waits for the other, and each ends as a batch stopped from its own does.
// Neither goes on before both stops have been asked for, or a batch could end its task before the thread's stop came.
TEST_F(BatchProcessor, TwoThatStopEachOtherFromTheirCallbacksBothEnd) {
  useTestOutput();
  OvBatchList lists[2];
  for (int i = 0; i < 2; ++i) {
    pipe->setFilename(dir / ovFormat("out%d.tst", i));
    const OvTaskState task = taskOf(clip(ovFormat("in%d.tst", i)));
    OvTaskState second = task;
    second.setOutputFilename(dir / ovFormat("second%d.tst", i));
    lists[i].append(task);
    lists[i].append(second);
  }
  for (const std::string at : {"task 0", "progress"}) {
    SCOPED_TRACE(at);
    Recorder recorders[2];
    OvBatchProcessor batches[2];
    CallOnAThread byThread;
    std::latch bothThere(2);
    Meeting bothStopped;
    recorders[0].hook = onceBothAt(
        at, bothThere, [&] { EXPECT_EQ(batches[1].stop(), OV_OK); }, &bothStopped);
    recorders[1].hook = onceBothAt(
        at, bothThere, [&] { EXPECT_TRUE(byThread.returnsInTime([&] { return batches[0].stop(); })); }, &bothStopped);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(batches[i].init(lists[i]), OV_OK);
      ASSERT_EQ(batches[i].start(false, &recorders[i]), OV_OK);
    }
    for (int i = 0; i < 2; ++i) {
      recorders[i].waitFor("finished");
      EXPECT_THAT(recorders[i].events(true), ElementsAre("started", "task 0", "segment 0 is 0", "segment 0",
                                                         "segment 0 ended 2", "task 0 ended 2", "finished"));
      // Closed as it stood: begun, but without the last of the clip's ten frames.
      const std::string output = readFile(dir / ovFormat("out%d.tst", i));
      EXPECT_THAT(output, testing::StartsWith("V0;"));
      EXPECT_THAT(output, testing::Not(HasSubstr("V9;")));
    }
  }
}

// A thread that a batch's callback starts works for the batch: its stop of that batch asks, as the callback's would.
TEST_F(BatchProcessor, AThreadOfItsCallbackStopsItWithoutWaiting) {
  queueTwoTasks();
  CallOnAThread byThread;
  recorder.hook = [&](const std::string& event) {
    if (event == "task 0") {
      EXPECT_TRUE(byThread.returnsInTime([&] { return processor.stop(); }));
    }
  };
  ASSERT_EQ(processor.start(false, &recorder), OV_OK);
  recorder.waitFor("finished");
  EXPECT_THAT(recorder.events(), ElementsAre("started", "task 0", "task 0 ended 2", "finished"));
}

// A job's callback stops a batch while the batch's, between its tasks, stops the job.
TEST_F(BatchProcessor, AJobAndABatchThatStopEachOtherBothEnd) {
  queueTwoTasks();
  transcoder.unlink();
  pipe->setFilename(dir / "job.tst");
  linkStreams(testInput({{"frames", INT32_MAX}}));
  CallOnAThread byThread;
  std::latch bothThere(2);
  transcoder.hook = [&, first = true](const std::string& event) mutable {
    if (event != "process" || !std::exchange(first, false)) return OV_OK;
    bothThere.arrive_and_wait();
    EXPECT_EQ(processor.stop(), OV_OK);
    return OV_OK;
  };
  recorder.hook = [&](const std::string& event) {
    if (event != "task 0") return;
    bothThere.arrive_and_wait();
    EXPECT_TRUE(byThread.returnsInTime([&] { return transcoder.stop(); }));
  };
  ASSERT_EQ(transcoder.transcode(false), OV_OK);
  ASSERT_EQ(processor.start(false, &recorder), OV_OK);
  transcoder.waitFor(ovFormat("done %d", OV_TRANSCODE_STOPPED));
  recorder.waitFor("finished");
  EXPECT_THAT(recorder.events(), ElementsAre("started", "task 0", "task 0 ended 2", "finished"));
}

// Each batch's end starts the other, in either mode, while the other is at its end too: the first from its callback,
// the second from a thread that its callback starts. Neither waits for the other's end: a batch started asynchronously
// runs on the other's thread once its last has ended, and one started synchronously at once.
TEST_F(BatchProcessor, TwoThatStartEachOtherFromTheirEndsBothRunAgain) {
  for (const bool sync : {false, true}) {
    SCOPED_TRACE(sync ? "synchronous" : "asynchronous");
    Recorder recorders[2];
    OvBatchProcessor batches[2];
    CallOnAThread byThread;
    std::latch bothThere(2);
    recorders[0].hook =
        onceBothAt("finished", bothThere, [&] { EXPECT_EQ(batches[1].start(sync, &recorders[1]), OV_OK); });
    recorders[1].hook = onceBothAt("finished", bothThere, [&] {
      EXPECT_TRUE(byThread.returnsInTime([&] { return batches[0].start(sync, &recorders[0]); }));
    });
    for (int i = 0; i < 2; ++i) ASSERT_EQ(batches[i].start(false, &recorders[i]), OV_OK);
    for (Recorder& recorder : recorders) {
      recorder.waitFor("finished", 2);
      EXPECT_THAT(recorder.events(), ElementsAre("started", "finished", "started", "finished"));
    }
  }
}

}  // namespace
