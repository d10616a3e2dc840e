// Every way out of a run. Each leaves the links closed and a transcoder that can run again.

#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <limits>
#include <stdexcept>
#include <thread>

#include "core/arch/thread.h"
#include "core/preset/preset_manager.h"
#include "core/stream/buf_stream.h"
#include "tests/support/assertions.h"
#include "tests/support/job.h"
#include "tests/support/log_capture.h"
#include "tests/support/no_new_threads.h"
#include "tests/support/streams.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// A job of four frames with a filter on each stream and a command that leaves out.done behind. A
// test sets a hook or a control() rule, runs the job, and can end with expectReadyToRunAgain() to
// show that nothing was left over.
class Ending : public JobTest {
 protected:
  Ending() {
    useTestOutput();
    OvDecodePipe* input = testInput({{"frames", 4}});
    transcoder.link(input, OV_STREAM_VIDEO, 0, 0, withFilter("testvfilter"));
    transcoder.link(input, OV_STREAM_AUDIO, 0, 0, withFilter("testafilter"));
    transcoder.task()->setPostprocessCommand("touch %op%ob.done");
  }

  // The text of the video comes first in the file and a zero byte ends it; without one, find()
  // gives npos and the whole file is returned.
  std::string videoWritten() const {
    const std::string file = readFile(dir / "out.tst");
    return file.substr(0, file.find('\0'));
  }
  bool wasAborted() const { return control().count(kMuxer + ".abort") > 0; }
  // Nothing in the fixture removes out.done, so once a run has got as far as the command this
  // stays true for the rest of the test.
  bool wasPostprocessed() const { return std::filesystem::exists(dir / "out.done"); }
  bool isStalled() const {
    Any answer;
    transcoder.getParam("deadlock", answer);
    return answer.isTrue();
  }

  // Call this last, after the run has ended and any rule that would fail the next one is cleared.
  // The hook is dropped because it would act on this run as well. The expected events lack process
  // and progress, which reach the hook but are not recorded.
  void expectReadyToRunAgain() {
    EXPECT_EQ(transcoder.getState(), OvTranscoder::State::Linked);
    EXPECT_EQ(pipe->getState(), OvCodec::State::Initialized);
    for (TransLink* link : transcoder.task()->links()) EXPECT_EQ(link->processPipe(), nullptr);
    transcoder.hook = nullptr;
    transcoder.clearRecords();
    EXPECT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();
    EXPECT_THAT(transcoder.events(), ElementsAre("muxClose", "postprocess", "done 0"));
    EXPECT_EQ(transcoder.errorCode(), OV_OK);
    EXPECT_TRUE(wasPostprocessed());
    EXPECT_THAT(readFile(dir / "out.tst"), HasSubstr("V0;V1;V2;V3;"));
  }

  /// Starts a run on its thread, and returns once that has paused after its first round.
  void startPaused() {
    // The gate holds the run in its first read until pause() has been called, so the pause can't
    // come too late and one frame, V0, is written before it. The start has to come first, as
    // pause() is refused while nothing runs.
    const auto gate = control().block("testdec.readFrame");
    ASSERT_EQ(transcoder.transcode(false), OV_OK);
    transcoder.pause();
    gate->release();
    transcoder.waitFor("paused");
  }
};

struct Failure {
  const char* name;
  std::string event;  // Of the plug-in; or, without a dot, of the transcoder.
  // How many calls succeed first: with 1 the first readFrame works and the second fails.
  int skip;
  int status;  // OV_OK for an exception.
  int code;
  const char* text;
  // Empty when the job ends before it starts; the test concludes from this that the caller gets
  // the error in both modes.
  std::vector<std::string> callbacks;
  bool aborts;
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class FailingJob : public Ending, public testing::WithParamInterface<std::tuple<Failure, bool>> {};

TEST_P(FailingJob, EndsWithItsCode) {
  const auto& [failure, sync] = GetParam();
  const bool throws = failure.status == OV_OK;
  // Plug-in events have a dot and fail through control(); transcoder events have none and can only
  // throw, from the hook.
  if (failure.event.find('.') == std::string::npos) {
    transcoder.hook = [&](const std::string& event) {
      return event == failure.event ? throw std::runtime_error(event) : 0;
    };
  } else if (throws) {
    control().raise(failure.event, failure.skip);
  } else {
    control().fail(failure.event, failure.status, failure.skip);
  }

  const LogCapture log;
  // What fails before the job starts reaches the caller in either mode.
  const bool reachesCaller = sync || failure.callbacks.empty();
  // What a codec throws is the job's failure; what the host's callbacks throw, but cbDone, is the host's.
  const bool ofTheHost = failure.event.find('.') == std::string::npos && failure.event != "done 0";
  // A synchronous run passes the host's own exception on to the caller. In the background nobody
  // could catch it: transcode() has already returned OV_OK, and the exception shows up as the
  // error code, as a codec's does.
  if (reachesCaller && throws && ofTheHost) {
    EXPECT_ANY_THROW(transcoder.transcode(sync));
  } else {
    EXPECT_EQ(transcoder.transcode(sync), reachesCaller ? failure.code : OV_OK);
  }
  if (!reachesCaller) {
    // The last callback comes before the thread is gone, so stop() is needed to wait for its end
    // before the log and the state are read.
    transcoder.waitFor(failure.callbacks.back());
    transcoder.stop();
    EXPECT_TRUE(log.contains("Transcoder thread exiting"));
  }

  EXPECT_EQ(transcoder.events(), failure.callbacks);
  EXPECT_EQ(transcoder.errorCode(), failure.code);
  EXPECT_STREQ(transcoder.errorDesc(), failure.text);
  EXPECT_EQ(wasAborted(), failure.aborts);
  // The command runs after the postprocess callback: when that throws, out.done is missing, while
  // a throw from done 0 comes too late to prevent it.
  EXPECT_EQ(wasPostprocessed(), failure.event == "done 0");
  if (failure.event == "done 0") {
    EXPECT_THAT(userMessages(OV_LOG_WARNING), ElementsAre("Transcoder: cbDone(0) failed: done 0"));
  }
  control().clearRule(failure.event);
  expectReadyToRunAgain();
}

// Each row holds the fields of Failure in order. Failures while opening leave the callbacks empty.
// A link that fails to open or a failed seek is reported as OV_ERR_FAILED although the plug-in
// returned a read error, whereas a failing readFrame keeps its own code.
std::vector<Failure> failures() {
  const std::string video = OV_PLUGIN_H264_ENCODER, audio = OV_PLUGIN_MPEG_AUDIO_ENCODER, muxer = OV_PLUGIN_TS_MUXER;
  constexpr int kThrows = OV_OK, kRead = OV_ERR_FILE_READ, kWrite = OV_ERR_FILE_WRITE, kFailed = OV_ERR_FAILED;
  constexpr auto kProcessing = "Error in processing";
  // There is no postprocess among these, because a job that fails this early skips the command.
  const auto ends = [](int code) { return std::vector<std::string>{"muxClose", "done " + std::to_string(code)}; };
  return {
      {"LinkFails", "testafilter.open", 0, kRead, kFailed, "Can not open transcode link", {}, false},
      {"LinkThrows", "testvfilter.open", 0, kThrows, kFailed, "Can not open transcode link", {}, false},
      {"SeekFails",
       "testdec.seekToSample",
       0,
       kRead,
       kFailed,
       "Seek input audio #0 to 0.000000 failed, aborting",
       {},
       false},
      {"MuxerDoesNotOpen", muxer + ".open", 0, kWrite, kWrite, "open was told to fail", {}, false},
      {"MuxerOpensWithWarnings", muxer + ".open", 0, OV_WARNINGS, kFailed, "open was told to fail", {}, false},
      {"MuxerThrowsAtOpen", muxer + ".open", 0, kThrows, kFailed, "tsmux.open", {}, false},
      {"DecoderFails", "testdec.readFrame", 1, kRead, kRead, kProcessing, ends(kRead), true},
      {"DecoderThrows", "testdec.readSamples", 1, kThrows, kFailed, "testdec.readSamples", ends(kFailed), true},
      {"FilterFailsToClose", "testvfilter.close", 0, kWrite, kWrite, kProcessing, ends(kWrite), false},
      {"VideoEncoderFails", video + ".writeFrame", 3, kWrite, kWrite, kProcessing, ends(kWrite), true},
      {"AudioEncoderFails", audio + ".writePcm", 3, kWrite, kWrite, kProcessing, ends(kWrite), true},
      {"EncoderThrows", video + ".writeFrame", 2, kThrows, kFailed, "h264venc.writeFrame", ends(kFailed), true},
      {"FilterThrows", "testvfilter.writeFrame", 2, kThrows, kFailed, "testvfilter.writeFrame", ends(kFailed), true},
      {"MuxerFailsToClose", muxer + ".close", 0, kWrite, kWrite, kProcessing, ends(kWrite), false},
      {"ProgressThrows", "progress", 0, kThrows, kFailed, "progress", ends(kFailed), true},
      {"MuxCloseThrows", "muxClose", 0, kThrows, kFailed, "muxClose", ends(kFailed), true},
      {"PostprocessThrows",
       "postprocess",
       0,
       kThrows,
       kFailed,
       "postprocess",
       {"muxClose", "postprocess", "done -1"},
       false},
      {"DoneThrows", "done 0", 0, kThrows, OV_OK, "", {"muxClose", "postprocess", "done 0"}, false},
  };
}

INSTANTIATE_TEST_SUITE_P(, FailingJob, testing::Combine(testing::ValuesIn(failures()), testing::Bool()),
                         [](const auto& test) {
                           return get<Failure>(test.param).name +
                                  std::string(get<bool>(test.param) ? "" : "OnItsThread");
                         });

TEST_F(Ending, AMuxerThatThrowsAtCloseFailsTheJob) {
  control().raise(kMuxer + ".close");
  EXPECT_EQ(transcoder.transcode(false), OV_OK);
  transcoder.waitFor("done -1");
  transcoder.stop();
  control().clearRule(kMuxer + ".close");
  expectReadyToRunAgain();
}

TEST_F(Ending, WarningsAreNoFailure) {
  // The second frame is written with a warning, and the count of 4 shows that the rest still
  // follow. A muxer that opens with warnings, by contrast, does fail the job in the table above.
  control().fail(kVideoEncoder + ".writeFrame", OV_WARNINGS, 1);
  control().fail(kAudioEncoder + ".close", OV_WARNINGS);
  EXPECT_EQ(transcoder.transcode(true), OV_OK);
  EXPECT_THAT(transcoder.events(), ElementsAre("muxClose", "postprocess", "done 0"));
  EXPECT_EQ(control().count(kVideoEncoder + ".writeFrame"), 4);
}

TEST_F(Ending, WithoutAnEncodePipeOrAThreadNothingStarts) {
  OvTranscoder bare;
  EXPECT_ASSERTION(bare.transcode(false), "Encoder not set!");
  EXPECT_FALSE(bare.isTranscoding());
  {
    const NoNewThreads noThreads;
    EXPECT_EQ(transcoder.transcode(false), OV_ERR_FAILED);
  }
  EXPECT_STREQ(transcoder.errorDesc(), "Failed to spawn processing thread");
  // The output was already open when the thread failed to start, so it has to be aborted.
  EXPECT_TRUE(wasAborted());
  EXPECT_THAT(transcoder.events(), IsEmpty());
  // The job never ran, so what it began is no output.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.tst"));
  expectReadyToRunAgain();
}

TEST_F(Ending, ACallbackStopsByItsResultOrByStop) {
  // The flag picks the mode as well: the callback's result stops a synchronous run, stop() one in
  // the background. That stop() is called on the run's own thread and so can't wait for it to end.
  for (const bool byResult : {true, false}) {
    transcoder.clearRecords();
    transcoder.hook = [&](const std::string& event) {
      // Acts only after two frames, which is why V0 and V1 are in the file. A requested stop is no
      // failure: the muxer closes without an abort, done gets 1 and the command is skipped.
      if (event != "process" || transcoder.getLink(0)->outProcessed() < 2) return 0;
      return byResult ? 1 : transcoder.stop();
    };
    EXPECT_EQ(transcoder.transcode(byResult), OV_OK);
    transcoder.waitFor("done 1");
    transcoder.stop();
    EXPECT_THAT(transcoder.events(), ElementsAre("muxClose", "done 1"));
    EXPECT_EQ(videoWritten(), "V0;V1;");
    EXPECT_FALSE(wasAborted());
  }
  expectReadyToRunAgain();
}

TEST_F(Ending, APausedRunIsStoppedFromSeveralThreadsAtOnce) {
  const LogCapture log;
  startPaused();
  EXPECT_TRUE(transcoder.isPaused());
  {
    // Whichever thread calls it, stop() may return only when the run is over. The third thread
    // keeps asking for a pause, which must neither hold up the end nor be announced a second time.
    // The threads are joined at the end of the block.
    const auto stop = [&] {
      transcoder.stop();
      EXPECT_FALSE(transcoder.isTranscoding());
    };
    const std::jthread first(stop), second(stop), pauser([&] {
      while (transcoder.isTranscoding()) transcoder.pause();
    });
  }
  EXPECT_TRUE(log.contains("Transcoder thread exiting"));
  EXPECT_THAT(transcoder.events(), ElementsAre("paused", "resumed", "muxClose", "done 1"));
  EXPECT_EQ(videoWritten(), "V0;");
  expectReadyToRunAgain();
}

TEST_F(Ending, ATranscoderThatDoesNotRunIsNeverPaused) {
  const LogCapture log;
  EXPECT_EQ(transcoder.pause(), OV_ERR_STATE);
  EXPECT_TRUE(log.contains("Transcoder: pause() ignored, nothing runs", OV_LOG_WARNING));
  EXPECT_EQ(transcoder.unpause(), OV_OK);
  // Neither a pause from the last callback nor one after the end holds up the next run.
  transcoder.hook = [&](const std::string& event) { return event == "done 0" ? transcoder.pause() : 0; };
  // The second round is the proof: a pause left over from the first would add "paused" to its
  // events and keep it from reaching "done 0".
  for (int run = 0; run < 2; ++run) {
    transcoder.clearRecords();
    EXPECT_EQ(transcoder.transcode(false), OV_OK);
    transcoder.waitFor("done 0");
    transcoder.stop();
    EXPECT_FALSE(transcoder.isPaused());
    EXPECT_EQ(transcoder.pause(), OV_ERR_STATE);
    EXPECT_FALSE(transcoder.isPaused());
    EXPECT_THAT(transcoder.events(), ElementsAre("muxClose", "postprocess", "done 0"));
  }
  expectReadyToRunAgain();
}

TEST_F(Ending, EachPauseIsAnnouncedOnceAndNothingIsRelinkedMeanwhile) {
  int pauses = 0;
  // The test's own unpause() leads to "resumed", where the hook pauses again; the second "paused"
  // is lifted at once from inside its callback. This gives two pairs of events, and the extra
  // pause() by the test adds none.
  transcoder.hook = [&](const std::string& event) {
    if (event == "paused" && ++pauses == 2) transcoder.unpause();
    if (event == "resumed" && pauses == 1) transcoder.pause();
    if (event == "done 0") {
      EXPECT_ASSERTION(transcoder.transcode(true));
    }
    return 0;
  };
  startPaused();
  transcoder.pause();
  OvTask other;
  EXPECT_ASSERTION(transcoder.transcode(&other, false));
  EXPECT_ASSERTION(transcoder.setEncoder(nullptr));
  EXPECT_ASSERTION(transcoder.setDecoder(nullptr));
  EXPECT_ASSERTION(transcoder.link(inputs[0].get(), OV_STREAM_VIDEO, 0, 0));
  EXPECT_ASSERTION(transcoder.linkAll());
  transcoder.unpause();
  transcoder.waitFor("done 0");
  while (transcoder.isTranscoding()) std::this_thread::yield();
  EXPECT_THAT(transcoder.events(),
              ElementsAre("paused", "resumed", "paused", "resumed", "muxClose", "postprocess", "done 0"));
  expectReadyToRunAgain();
}

// A pause that comes again as the run wakes from the last one is still the same pause, and the run says that it goes on
// only when it does.
TEST_F(Ending, AResumeIsAnnouncedOnlyWhileTheRunIsNotPaused) {
  // A single link with a practically endless input, so that the run can't finish within the half
  // second of the loop.
  transcoder.unlink();
  transcoder.link(testInput({{"frames", INT32_MAX}}), OV_STREAM_VIDEO, 0, 0);
  std::latch running(1);
  int resumes = 0;
  int resumesWhilePaused = 0;
  transcoder.hook = [&, first = true](const std::string& event) mutable {
    // The latch starts at 1 and must not be counted below zero, so just the first process event
    // touches it.
    if (event == "process" && std::exchange(first, false)) running.count_down();
    if (event == "resumed") {
      ++resumes;
      resumesWhilePaused += transcoder.isPaused();
    }
    return 0;
  };
  ASSERT_EQ(transcoder.transcode(false), OV_OK);
  running.wait();
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
       std::chrono::steady_clock::now() < end;) {
    transcoder.pause();
    std::this_thread::yield();
    transcoder.unpause();
    transcoder.pause();
    transcoder.unpause();
  }
  // The counters are plain integers written on the run's thread, so they may be read only after
  // stop() has ended it.
  EXPECT_EQ(transcoder.stop(), OV_OK);
  EXPECT_GT(resumes, 0);
  EXPECT_EQ(resumesWhilePaused, 0) << resumes;
  const std::vector<std::string> events = transcoder.events();
  // The last two events, muxClose and done, are left out; the others must alternate, beginning
  // with "paused".
  for (size_t i = 0; i + 2 < events.size(); ++i) EXPECT_EQ(events[i], i % 2 ? "resumed" : "paused") << i;
}

TEST_F(Ending, DestructionStopsTheRunAndDeletesTheTask) {
  // The member dies with the object, so the weak pointer taken below expires only once the
  // transcoder has destroyed the whole derived task.
  struct WatchedTask : OvTask {
    std::shared_ptr<int> life = std::make_shared<int>();
  };
  auto* task = new WatchedTask;
  const std::weak_ptr<int> life = task->life;
  task->setEncoder(pipe.get());
  task->link(testInput({{"frames", INT32_MAX}}), OV_STREAM_VIDEO, 0, 0);
  {
    // The owner goes out of scope in the middle of the run; the single close of the muxer shows
    // that its destructor brought the job to an end.
    RecordingTranscoder owner(task);
    EXPECT_EQ(owner.getState(), OvTranscoder::State::Linked);
    EXPECT_EQ(owner.transcode(false), OV_OK);
  }
  EXPECT_TRUE(life.expired());
  EXPECT_EQ(control().count(kMuxer + ".close"), 1);
}

TEST_F(Ending, TheCommandsResultIsTheJobs) {
  // Exit code 3 becomes the result of transcode() while the callback gets -1. A command of mere
  // blanks counts as none, so it causes no postprocess event.
  const struct {
    const char* command;
    int result;
    std::vector<std::string> events;
  } cases[] = {{"sh -c \"exit 3\"", 3, {"muxClose", "postprocess", "done -1"}},
               {"no-such-program", OV_ERR_FAILED, {"muxClose", "postprocess", "done -1"}},
               {" \t", OV_OK, {"muxClose", "done 0"}}};
  for (const auto& [command, result, events] : cases) {
    transcoder.clearRecords();
    transcoder.task()->setPostprocessCommand(command);
    EXPECT_EQ(transcoder.transcode(true), result);
    EXPECT_EQ(transcoder.events(), events);
    // The third run succeeds and still finds the text of the second: a good run does not reset it.
    EXPECT_STREQ(transcoder.errorDesc(), "Error in post-processing");
  }
}

TEST_F(Ending, TheEncodePipeCanBeLeftOpenForMore) {
  transcoder.setParam("closeEncoder", 0);
  EXPECT_EQ(transcoder.transcode(true), OV_OK);
  EXPECT_THAT(transcoder.events(), ElementsAre("postprocess", "done 0"));
  EXPECT_EQ(pipe->getState(), OvCodec::State::Open);
  transcoder.setParam("closeEncoder", 1);
  EXPECT_EQ(transcoder.transcode(true), OV_OK);
  // The output stayed open between the runs and the numbering went on, so the four frames of the
  // second run follow as V4 to V7 in the same file.
  EXPECT_EQ(videoWritten(), "V0;V1;V2;V3;V4;V5;V6;V7;");
}

TEST_F(Ending, ADiskWithoutRoomFailsTheJobAndForSomeMuxersAtOnce) {
  // The file is open by then, and the new name leads to a file system that never has room.
  transcoder.hook = [&](const std::string&) { return pipe->setFilename("/proc/out.tst"); };
  EXPECT_EQ(transcoder.transcode(true), OV_ERR_FAILED);
  EXPECT_THAT(userMessages(OV_LOG_ERROR), ElementsAre("Encode Error. Target disk full."));
  // All four frames were read before the lack of room ended the job; with the ASF muxer further
  // down, two are enough.
  EXPECT_EQ(control().count("testdec.readFrame"), 4);
  EXPECT_TRUE(wasAborted());

  addModule(OV_PLUGIN_VC1_ENCODER, "testvenc");
  addModule(OV_PLUGIN_ASF_MUXER, "testmux");
  ovPresetMgr()->update();
  useOutput(OV_PROFILE_VC1_MAIN, "out.asf", {{}}, {});
  linkStreams(testInput());
  // The hook is still set and looks up pipe anew on each call, so it redirects this output too.
  // Clearing the records makes the count below cover this run alone.
  control().clearRecords();
  EXPECT_EQ(transcoder.transcode(true), OV_ERR_FAILED);
  EXPECT_EQ(control().count("testdec.readFrame"), 2);
}

TEST_F(Ending, AStopThatGetsNoAnswerGivesUpAfterTheStallPeriodAndFailsTheJob) {
  ov_registry()->setDbgOption("deadlockPeriod", 0.2);
  const auto writing = control().block(kVideoEncoder + ".writeFrame", 1);
  ASSERT_EQ(transcoder.transcode(false), OV_OK);
  writing->waitUntilReached();
  const std::string text = "Transcoder: the job did not stop within 0.2 seconds; its output is incomplete";
  // stop() gives up waiting but can't end the codec's call, so the run stays alive until the gate
  // opens.
  EXPECT_EQ(transcoder.stop(), OV_ERR_FAILED);
  EXPECT_EQ(transcoder.errorCode(), OV_ERR_FAILED);
  EXPECT_EQ(transcoder.errorDesc(), text);
  EXPECT_TRUE(transcoder.isTranscoding());
  // When the codec comes back at last, the job ends as the failure that it was reported as, without a word to the host.
  writing->release();
  // The job ends meanwhile, and leaves the stop's error to be read as it is.
  while (transcoder.isTranscoding()) ASSERT_EQ(transcoder.errorDesc(), text);
  // Nothing runs any more, so this stop succeeds, yet it does not wipe the error of the earlier
  // one.
  EXPECT_EQ(transcoder.stop(), OV_OK);
  EXPECT_EQ(transcoder.errorCode(), OV_ERR_FAILED);
  EXPECT_EQ(transcoder.errorDesc(), text);
  EXPECT_THAT(transcoder.events(), IsEmpty());
  EXPECT_TRUE(wasAborted());
  EXPECT_FALSE(wasPostprocessed());
  control().clearRule(kVideoEncoder + ".writeFrame");
  expectReadyToRunAgain();
}

// A codec that holds up the opening is given up on as one in the job is, and the stop's error is what the host reads
// when the opening then fails.
TEST_F(Ending, AStopThatGivesUpWhileTheJobOpensKeepsItsErrorWhenTheOpeningFails) {
  ov_registry()->setDbgOption("deadlockPeriod", 0.2);
  const auto opening = std::make_shared<Gate>();
  control().on(kMuxer + ".open", [opening](const OvCodec&, const Any&) {
    opening->pass();
    return OV_ERR_FAILED;
  });
  // Even transcode(false) opens the muxer before it returns, so it needs a thread of its own here
  // while the test calls stop().
  auto starting = std::async(std::launch::async, [&] { return transcoder.transcode(false); });
  opening->waitUntilReached();
  const std::string text = "Transcoder: the job did not stop within 0.2 seconds; its output is incomplete";
  EXPECT_EQ(transcoder.stop(), OV_ERR_FAILED);
  opening->release();
  EXPECT_EQ(starting.get(), OV_ERR_FAILED);
  EXPECT_EQ(transcoder.errorCode(), OV_ERR_FAILED);
  EXPECT_EQ(transcoder.errorDesc(), text);
  EXPECT_THAT(transcoder.events(), IsEmpty());
  control().clearRule(kMuxer + ".open");
  expectReadyToRunAgain();
}

// Once the output is closed no codec holds the job up, and a stop waits for the host's own callback.
TEST_F(Ending, AStopDoesNotGiveUpOnAJobWhoseOutputIsClosed) {
  ov_registry()->setDbgOption("deadlockPeriod", 0.4);
  std::latch running(1);
  transcoder.hook = [&running, first = true](const std::string& event) mutable {
    if (event == "process" && std::exchange(first, false)) running.count_down();
    // The callback takes a full second, longer than the bound of 0.4, and stop() still has to
    // return OV_OK.
    if (event.starts_with("done")) ov_arch_sleep(1000);
    return 0;
  };
  ASSERT_EQ(transcoder.transcode(false), OV_OK);
  running.wait();
  EXPECT_EQ(transcoder.stop(), OV_OK);
  EXPECT_EQ(transcoder.errorCode(), OV_OK);
  EXPECT_FALSE(transcoder.isTranscoding());
  EXPECT_FALSE(wasAborted());
  expectReadyToRunAgain();
}

// The host's announcement of a pause is the host's own code, which a stop waits for however long it runs, past the
// bound too; the job then answers at once.
TEST_F(Ending, AStopFromElsewhereWaitsForAPauseCallbackPastTheBound) {
  ov_registry()->setDbgOption("deadlockPeriod", 0.2);
  Gate announcing;
  transcoder.hook = [&](const std::string& event) {
    // The event is recorded before the hook runs, so startPaused() returns although the callback
    // is held here.
    if (event == "paused") announcing.pass();
    return 0;
  };
  startPaused();
  announcing.waitUntilReached();
  auto stopping = std::async(std::launch::async, [&] { return transcoder.stop(); });
  // After 600 ms three bounds of 0.2 seconds have passed; a timeout means that stop() is still
  // waiting instead of giving up.
  EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(600)), std::future_status::timeout);
  announcing.release();
  EXPECT_EQ(stopping.get(), OV_OK);
  EXPECT_FALSE(transcoder.isTranscoding());
  EXPECT_EQ(transcoder.errorCode(), OV_OK);
  EXPECT_THAT(transcoder.events(), ElementsAre("paused", "resumed", "muxClose", "done 1"));
  EXPECT_FALSE(wasAborted());
  expectReadyToRunAgain();
}

// Closing and syncing the output is progress, not a hang, however long it takes: the stop is no failure.
TEST_F(Ending, AStopWaitsForAJobThatClosesItsOutputPastTheBound) {
  ov_registry()->setDbgOption("deadlockPeriod", 0.2);
  const auto closing = control().block(kMuxer + ".close");
  startPaused();
  auto stopping = std::async(std::launch::async, [&] { return transcoder.stop(); });
  closing->waitUntilReached();
  EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(600)), std::future_status::timeout);
  closing->release();
  EXPECT_EQ(stopping.get(), OV_OK);
  EXPECT_EQ(transcoder.errorCode(), OV_OK);
  EXPECT_THAT(transcoder.events(), ElementsAre("paused", "resumed", "muxClose", "done 1"));
  EXPECT_FALSE(wasAborted());
  control().clearRule(kMuxer + ".close");
  expectReadyToRunAgain();
}

// The wait at the start of every job is the job's own, and it answers a stop after it.
TEST_F(Ending, AStopDuringTheWaitAtTheStartOfAJobDoesNotGiveUpOnIt) {
  ov_registry()->setDbgOption("deadlockPeriod", 0.2);
  ASSERT_EQ(transcoder.transcode(false), OV_OK);
  // No gate lies between start and stop, so the count of 0 reads shows that the stop arrived
  // during the initial wait.
  ASSERT_EQ(transcoder.stop(), OV_OK);
  EXPECT_FALSE(transcoder.isTranscoding());
  EXPECT_EQ(transcoder.errorCode(), OV_OK);
  EXPECT_THAT(transcoder.events(), ElementsAre("muxClose", "done 1"));
  EXPECT_EQ(control().count("testdec.readFrame"), 0);
  EXPECT_FALSE(wasAborted());
  expectReadyToRunAgain();
}

// A stall period longer than the clock can count waits as long as it goes, and a job that answers ends at once.
TEST_F(Ending, AStopEndsAJobThatAnswersWhateverTheStallPeriod) {
  // In nanoseconds 1e10 seconds are 1e19, more than the 9.2e18 that a signed 64-bit count holds,
  // so adding such a period to the current time would overflow.
  for (const double period : {1e10, 1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(period);
    ov_registry()->setDbgOption("deadlockPeriod", period);
    transcoder.clearRecords();
    startPaused();
    EXPECT_EQ(transcoder.stop(), OV_OK);
    EXPECT_FALSE(transcoder.isTranscoding());
    EXPECT_EQ(transcoder.errorCode(), OV_OK);
    EXPECT_THAT(transcoder.events(), ElementsAre("paused", "resumed", "muxClose", "done 1"));
    EXPECT_FALSE(wasAborted());
    control().clearRecords();
  }
  expectReadyToRunAgain();
}

TEST_F(Ending, AStallIsReportedUnlessTheRunIsPausedOrStillWriting) {
  ov_registry()->setDbgOption("deadlockPeriod", 0.01);
  ov_registry()->setDbgOption("deadlockFactor", 0.0);
  const auto stalledAfterAWhile = [&] {
    ov_arch_sleep(30);
    return isStalled();
  };
  startPaused();
  EXPECT_FALSE(stalledAfterAWhile());

  const auto reading = control().block("testdec.readFrame");
  Gate closing;
  // The bytes are written before the gate is reached, so the first query below still sees the
  // output grow. The second finds nothing new and reports the stall, and after the end of the run
  // there is none to report.
  control().on(kMuxer + ".close", [&](const OvCodec&, const Any&) {
    putBytes(pipe->sink()->outputStream()->input(), "trailer");
    closing.pass();
    return OV_OK;
  });
  transcoder.unpause();
  reading->waitUntilReached();
  EXPECT_TRUE(stalledAfterAWhile());
  reading->release();

  closing.waitUntilReached();
  EXPECT_FALSE(stalledAfterAWhile());
  EXPECT_TRUE(stalledAfterAWhile());
  closing.release();
  transcoder.waitFor("done 0");
  EXPECT_FALSE(stalledAfterAWhile());
}

}  // namespace
