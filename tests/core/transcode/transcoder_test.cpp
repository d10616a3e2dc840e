// What a run does on its way, through the test plug-in. transcoder_endings_test.cpp has the ways out.

#include "core/transcode/transcoder.h"

#include <filesystem>

#include "core/arch/thread.h"
#include "core/base/log_buffer.h"
#include "core/codec/module.h"
#include "core/preset/preset_manager.h"
#include "core/stream/metadata_file.h"
#include "tests/support/assertions.h"
#include "tests/support/job.h"
#include "tests/support/log_capture.h"
#include "tests/support/pipes.h"
#include "tests/support/streams.h"
#include "tests/support/values.h"

namespace {

using testing::DoubleEq;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pointwise;

// Fixture whose constructor already sets up the test output, so a test has only to link an input
// and run. Tests that need other output streams call useTestOutput() again before linking.
class Transcoder : public JobTest {
 protected:
  Transcoder() { useTestOutput(); }

  // The value starts as "untouched", so a name that getParam() does not know shows up as that text
  // rather than as an error or an empty value.
  Any param(const char* name) const {
    Any value = "untouched";
    transcoder.getParam(name, value);
    return value;
  }
  // Old records are cleared first, so the events and progress read afterwards belong to this run
  // alone. A failed ASSERT_EQ leaves run() but not the test that called it.
  void run() {
    transcoder.clearRecords();
    ASSERT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();
    EXPECT_EQ(transcoder.events().back(), "done 0");
  }
  // The recorded arguments are the numbers of the source frames, so they show which part of the
  // input was encoded and how often.
  AnyVector framesWritten() const { return control().arguments(kVideoEncoder + ".writeFrame"); }
};

TEST_F(Transcoder, KeepsItsParameters) {
  // Without a job, stop() and unpause() succeed and do nothing harmful to report, while pause() is
  // a state error.
  EXPECT_EQ(transcoder.stop(), OV_OK);
  EXPECT_EQ(transcoder.pause(), OV_ERR_STATE);
  EXPECT_EQ(transcoder.unpause(), OV_OK);
  EXPECT_EQ(param("speed"), Any("untouched"));
  // Reading an unknown name is silent, but setting one throws.
  EXPECT_THROW(transcoder.setParam("speed", 1), OvParamException);
  for (const char* name : {"secondPass", "twoPass", "writeLogfile", "srPossible", "deadlock"}) {
    EXPECT_EQ(param(name), Any(0)) << name;
  }
  const AnyDict values("twoPass", 1, "writeLogfile", 1, "progress", AnyDict("each", 1), "connMatrix", AnyVector(1, 2));
  for (const auto& [name, value] : values) {
    EXPECT_EQ(transcoder.setParam(name.c_str(), value), OV_OK);
    EXPECT_EQ(param(name.c_str()), value) << name;
  }
  // secondPass was not set here. With no job running it follows twoPass, which the loop above
  // switched on.
  EXPECT_EQ(param("secondPass"), Any(1));
  // A value that is no dictionary is not kept, and neither is the earlier request: what remains is
  // an empty dictionary, the default request.
  transcoder.setParam("progress", 5);
  EXPECT_EQ(param("progress"), Any(AnyDict()));
}

// One progress request and the fractions it should produce. With frames at 0 the case runs without
// video.
struct ProgressCase {
  const char* name;
  AnyDict request;
  int frames;
  std::vector<double> expected;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ProgressCase& progress, std::ostream* out) { *out << progress.name; }

class Progress : public Transcoder, public testing::WithParamInterface<ProgressCase> {};

TEST_P(Progress, IsReportedAsRequested) {
  // Without video the rounds are those of 24 frames a second.
  if (GetParam().frames == 0) useTestOutput({});
  // At 48 kHz, 9000 samples last 0.1875 s, which is four and a half rounds at 24 a second.
  // AudioAlone therefore sees five reports, from 0 to 1 in quarters. In the other cases the number
  // of video frames sets the scale.
  linkStreams(testInput({{"frames", GetParam().frames}}, {{"samples", 9000LL}}));
  transcoder.setParam("progress", GetParam().request);
  run();
  EXPECT_THAT(transcoder.progress(), Pointwise(DoubleEq(), GetParam().expected));
}

// Gives count fractions from 0 up to, but without, 1: evenSteps(4) is 0, 0.25, 0.5, 0.75. The cast
// keeps the division from being done in integers.
std::vector<double> evenSteps(int count) {
  std::vector<double> steps;
  for (int i = 0; i < count; ++i) steps.push_back(double(i) / count);
  return steps;
}

// An empty request reports each percent, so 200 frames give 100 reports, one for every second
// frame. A step finer than a frame cannot give more than one report a frame, hence 200 for
// Promile. Off still reports the initial 0. In FirstKey "each" wins, as two-frame steps would give
// just 0 and 0.5. For MediaTime, 0.19 s is 4.75 frames at 25 a second, so the next report falls on
// frame 5 of 10.
INSTANTIATE_TEST_SUITE_P(, Progress,
                         testing::Values(ProgressCase{"EachPercent", {}, 200, evenSteps(100)},
                                         ProgressCase{"Promile", {{"promile", 1}}, 200, evenSteps(200)},
                                         ProgressCase{"Off", {{"off", 1}}, 10, {0}},
                                         ProgressCase{"FirstKey", {{"frames", 2}, {"each", 1}}, 4, evenSteps(4)},
                                         ProgressCase{"Frames", {{"frames", 4}}, 10, {0, 0.4, 0.8}},
                                         ProgressCase{"MediaTime", {{"time", 0.19}}, 10, {0, 0.5}},
                                         ProgressCase{"Clock", {{"absoluteTime", 0.0}}, 2, {0.5, 1}},
                                         ProgressCase{"AudioAlone", {}, 0, {0, 0.25, 0.5, 0.75, 1}}),
                         [](const auto& test) { return test.param.name; });

TEST_F(Transcoder, InterleavesTheStreamsAndTellsTheMuxerOfTheInput) {
  const AnyDict meta("video", AnyVector(Any(AnyDict("StartTimecode", "00:01:00:05"))));
  control().answer("testdec", "meta", meta);
  linkStreams(testInput({{"frames", 2}}));
  std::string order;
  int priority = 0;
  OvThreadHandle self;
  // The handle names the test's own thread. The handlers below read that thread's priority from
  // inside the encoder calls, and the test reads it again after the run.
  ov_arch_thread_self(&self);
  // Builds a handler that adds its letter to the order and hands the result of the priority query
  // back as the status of the codec call, so a failing query would fail the run as well.
  const auto note = [&](char letter) {
    return [&, letter](const OvCodec&, const Any&) {
      order += letter;
      return ov_arch_thread_get_priority(&self, &priority);
    };
  };
  control().on(kVideoEncoder + ".writeFrame", note('V'));
  control().on(kAudioEncoder + ".writePcm", note('A'));
  run();

  // Each round writes a video frame and then its audio.
  EXPECT_EQ(order, "VAVA");
  // The priority is lowered by one while the job works and is back at 0 once transcode() has
  // returned.
  EXPECT_EQ(priority, -1);
  ov_arch_thread_get_priority(&self, &priority);
  EXPECT_EQ(priority, 0);
  // The encoders are fed in turn, yet the output holds the video first and then the audio in one
  // piece. Comparing inside EXPECT_TRUE keeps raw samples out of a failure message.
  EXPECT_TRUE(readFile(dir / "out.tst") == "V0;V1;" + control().samples(kAudioEncoder));
  EXPECT_EQ(control().lastSet(kMuxer, "_totalFrames"), Any(2));
  EXPECT_EQ(control().lastSet(kMuxer, "meta"), Any(meta));
  // The start timecode 00:01:00:05 becomes a frame count at 25 frames a second: 60 * 25 + 5 =
  // 1505. Muxer and video encoder must get the same number.
  for (const std::string& module : {kMuxer, kVideoEncoder})
    EXPECT_EQ(control().lastSet(module, "timecodeOffset"), Any(1505));
}

TEST_F(Transcoder, GlobalSettingsLastForOneRun) {
  linkStreams(testInput());
  // The range is set on the task itself, while the effects below are set on the transcoder. The
  // end of the test checks that the two do not mix. At 25 frames a second 0.08 s is two frames.
  transcoder.task()->setProcessParams(between(0, 0.08));
  const AnyDict settings("effects", withFilter("testvfilter")["filters"], "audioEffects",
                         withFilter("testafilter")["filters"], "chapters", AnyVector(Any(1)), "connMatrix",
                         AnyVector(Any(), Any()));
  for (const auto& [name, value] : settings) transcoder.setParam(name.c_str(), value);
  // Filters can be looked up during "process" and "progress" events; during other events, such as
  // the final one, the lookup must assert. The getOut set from in here has to reach the encoder
  // while the job runs.
  transcoder.hook = [&](const std::string& event) {
    if (event == "process" || event == "progress") {
      EXPECT_STREQ(transcoder.filter(OV_STREAM_AUDIO, 0, "testafilter")->name(), "testafilter");
      EXPECT_EQ(transcoder.filter(OV_STREAM_VIDEO, 1, "testvfilter"), nullptr);
      transcoder.setParam("getOut", 1);
    } else {
      EXPECT_ASSERTION(transcoder.filter(OV_STREAM_VIDEO, 0, "testvfilter"), "has to be called from");
    }
    return 0;
  };
  run();
  EXPECT_EQ(control().count("testvfilter.writeFrame"), 2);
  EXPECT_EQ(control().lastSet(kVideoEncoder, "chapters"), settings["chapters"]);
  EXPECT_EQ(control().lastSet(kVideoEncoder, "getOut"), Any(1));
  // 0.08 s at 48 kHz is 3840 samples of four bytes. They are all zero because both entries of the
  // connection matrix are empty.
  EXPECT_TRUE(control().samples(kAudioEncoder) == std::string(3840 * 4, '\0'));

  // An empty Any takes a setting back. The hook has to go too before the next run, because it
  // dereferences a filter that this run no longer has.
  for (const auto& [name, value] : settings) transcoder.setParam(name.c_str(), Any());
  transcoder.hook = nullptr;
  control().clearRecords();
  run();
  EXPECT_THAT(control().events("testvfilter"), IsEmpty());
  // The task's parameters are still the bare range, so the filters of the first run were not
  // written into them.
  for (const int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO})
    EXPECT_EQ(transcoder.task()->processParams(type), between(0, 0.08));
}

TEST_F(Transcoder, RunsAnotherTaskInPlaceOfItsOwn) {
  OvTask* own = transcoder.task();
  OvTask other;
  other.setEncoder(pipe.get());
  // This task has an encoder but no linked input, so the start fails, and the transcoder must have
  // its own task back at once.
  EXPECT_EQ(transcoder.transcode(&other, true), OV_ERR_FAILED);
  EXPECT_EQ(transcoder.task(), own);

  other.link(testInput({{"frames", 1}}), OV_STREAM_VIDEO, 0, 0);
  // The gate holds the job inside its first frame read. Without it the job could be over before
  // task() is looked at.
  const auto gate = control().block("testdec.readFrame");
  EXPECT_EQ(transcoder.transcode(&other, false), OV_OK);
  gate->waitUntilReached();
  EXPECT_EQ(transcoder.task(), &other);
  gate->release();
  // The running job uses the local task, so the test must see the end of the job before that task
  // goes out of scope. The transcoder's own task is checked after stop().
  transcoder.waitFor("done 0");
  transcoder.stop();
  EXPECT_EQ(transcoder.task(), own);
  EXPECT_EQ(readFile(dir / "out.tst"), "V0;");
}

TEST_F(Transcoder, CopiesTheMessagesOfARunToItsLogFile) {
  // Ten samples are far less than the video needs, which provokes the message about inserted
  // silence expected in the log file below.
  linkStreams(testInput({}, {{"available", 10LL}}));
  transcoder.setParam("writeLogfile", 1);
  ov_registry()->setDbgOption("log_progress", 1);
  const LogCapture log;
  // Each message is in the file while the job still runs.
  std::string duringTheJob;
  transcoder.hook = [&](const std::string& event) {
    // The text is stored at the first round and is not empty from then on, so the message is
    // logged once.
    if (event == "process" && duringTheJob.empty()) {
      ov_log()->info("first round");
      duringTheJob = readFile(dir / "out.tst.log");
    }
    return 0;
  };
  run();
  // The job is over, so this message must not get into its log file.
  ov_log()->info("afterwards");
  EXPECT_EQ(duringTheJob, "first round\n");
  EXPECT_EQ(readFile(dir / "out.tst.log"),
            "first round\nAudio stream shorter than the video stream, inserting silence at the end.\n");
  // These progress lines did pass through the log during the run, yet the file compared above
  // holds none of them.
  EXPECT_EQ(log.count("(tp + ", OV_LOG_PROGRESS), 20);
  EXPECT_TRUE(log.contains(": writeFrame no=9...", OV_LOG_PROGRESS));
}

// The host is told as the job starts, before any message is lost; the job goes on without its log.
TEST_F(Transcoder, ALogFileThatCannotBeWrittenIsToldAtTheStartAndLeavesTheJobASuccess) {
  const std::string path = dir / "out.tst.log";
  const std::string warning = "Failed to open the log file " + path + " for writing; the job runs without it";
  linkStreams(testInput({}, {{"available", 10LL}}));
  transcoder.setParam("writeLogfile", 1);
  // The two rounds fail in different places: a directory cannot be opened as a file, while
  // /dev/full opens and then refuses each write for lack of space. Both must lead to the same
  // warning.
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder);
    // Clears what the round before left at the path. For a symbolic link this removes the link and
    // not its target.
    std::filesystem::remove_all(path);
    if (folder) {
      std::filesystem::create_directory(path);
    } else {
      std::filesystem::create_symlink("/dev/full", path);
    }
    // Both lists of warnings are compared exactly, so those of the round before must be gone.
    ov_log()->clear();
    std::vector<std::string> atTheStart;
    transcoder.hook = [&](const std::string& event) {
      if (event == "process" && atTheStart.empty()) atTheStart = userMessages(OV_LOG_WARNING);
      return 0;
    };
    run();
    EXPECT_EQ(readFile(dir / "out.tst").substr(0, 6), "V0;V1;");
    EXPECT_THAT(atTheStart, ElementsAre(warning));
    EXPECT_THAT(userMessages(OV_LOG_WARNING), ElementsAre(warning));
  }
}

TEST_F(Transcoder, SmartRenderingThatEndsEarlyIsASuccess) {
  control().answer("testdec", "srParams", AnyDict("gop", 12));
  control().answer(kVideoEncoder, "srPossible", 1);
  control().answer(kAudioEncoder, "srPossible", 0);
  // Two writes pass and the third reports the end of the stream. The job has to take that as its
  // regular end and not as an error.
  control().fail(kVideoEncoder + ".writeFrame", OV_ERR_END_OF_STREAM, 2);
  linkStreams(testInput());
  transcoder.setParam("smartRender", 1);
  EXPECT_EQ(param("srPossible"), Any(1));
  run();
  EXPECT_EQ(readFile(dir / "out.tst"), "V0;V1;");
  EXPECT_THAT(control().events("testdec.read"), IsEmpty());
  // Audio is still encoded for the round in which the video ended: three blocks of 1920 samples,
  // 40 ms each at 48 kHz, beside two video frames.
  EXPECT_EQ(control().arguments(kAudioEncoder + ".writePcm"), AnyVector(1920, 1920, 1920));
}

TEST_F(Transcoder, FramesCarryTheCaptionsOfTheirMetaSource) {
  OvDecodePipe* captions = keepInput(opened<OvDecodePipe>("testdec", {{"videoStreams", AnyVector()},
                                                                      {"subpicStreams", AnyVector(Any(AnyDict()))},
                                                                      {"framerate", OvFramerate::f25p()}}));
  MetaProcessParams mode;
  mode.setCcMode(true, false, 3, false, false);
  // Captions attach to a video link, so linking them first is a programming error and asserts. The
  // same call succeeds below, after linkStreams().
  EXPECT_ASSERTION(transcoder.linkMeta(captions, OV_STREAM_SUBPIC, 0, 0, 0, mode), "before video stream is linked");
  useTestOutput({{{"width", 32}}}, {});
  // At 25 frames a second this range covers frames 5, 6 and 7. The captions have to start at 5 as
  // well, not at 0.
  linkStreams(testInput(), between(0.2, 0.32));
  ASSERT_EQ(transcoder.linkMeta(captions, OV_STREAM_SUBPIC, 0, 0, 0, mode), OV_OK);
  // The third read finds no more captions. Frame 7 must then go out without any, and the run must
  // still succeed.
  control().fail("testdec.readMeta", OV_ERR_END_OF_STREAM, 2);
  run();

  AnyVector carried;
  for (const OvFrame& frame : control().frames(kVideoEncoder))
    carried << (frame.subpic() ? Any(*frame.subpic()) : Any());
  EXPECT_EQ(carried, AnyVector(AnyDict("frame", 5), AnyDict("frame", 6), Any()));
  EXPECT_EQ(control().lastSet(kVideoEncoder, "ccMode"), Any(mode));
}

TEST_F(Transcoder, WritesTheQualityReportOfAVideoLink) {
  OvEncodingQualityStatsSetup reports;
  reports.addQcLog(dir / "psnr.txt", OV_PSNR_LOG_TEXT, OV_PSNR_THRESHOLD_ABSOLUTE, 31, 1);
  ProcessParams params;
  params.setQualityLog(reports);
  linkStreams(testInput({{"frames", 3}}), params);
  run();
  EXPECT_THAT(readFile(dir / "psnr.txt"), HasSubstr("Total frames: 3, average PSNR: 31.00dB, StdDev:  1.00"));
  EXPECT_THAT(readFile(dir / "psnr.txt"), HasSubstr("\t0. PTS=0 DTS=0 PSNR Y = 30.00, qp = ( 1.00/ 2.00/ 3.00)"));
  // The statistics are switched on for the run and off again after it.
  EXPECT_EQ(control().arguments(kVideoEncoder + ".set.getQualityStats"), AnyVector(1, 0));

  // An encoder that refuses the statistics costs the job its report but not its success: run()
  // still expects OV_OK, and the user gets a single error message.
  control().fail(kVideoEncoder + ".set.getQualityStats", OV_ERR_INVALID_PARAM);
  run();
  EXPECT_THAT(userMessages(OV_LOG_ERROR), ElementsAre("Encoder " + kVideoEncoder + " does not support PSNR logging."));
}

// Fixture for a job in two passes over frames 2 and 3, the range from 0.08 to 0.16 s at 25 frames
// a second. The first pass analyses, the second writes the output, and the statistics between them
// lie in files whose names begin with metaName.
class TwoPass : public Transcoder {
 protected:
  TwoPass() {
    useTestOutput({{{"twoPassPossible", 1}, {"quality", 7}}});
    linkStreams(testInput(), between(0.08, 0.16));
    transcoder.setParam("twoPass", 1);
    transcoder.setParam("metaName", dir / "stats");
  }

  // State to be found after a job, however it ended: the encoder no longer points at the
  // statistics, no second encoder instance is left, and secondPass again reads as it does at rest.
  // Each() also accepts an empty folder, so this holds for jobs that wrote no output.
  void expectNothingLeftOver() {
    EXPECT_EQ(pipe->getParam("video0/meta"), Any::pointer(nullptr));
    EXPECT_EQ(ov_registry()->module(kVideoEncoder.c_str())->codecList().size(), 1);
    EXPECT_EQ(param("secondPass"), Any(1));
    EXPECT_THAT(dir.names(), testing::Each("out.tst"));
  }
};

TEST_F(TwoPass, TheSecondPassReadsWhatTheFirstWrote) {
  int statistics = 0;
  // Called at the encoder's open in both passes, with firstPass telling them apart. The first pass
  // stores the encoder's quality of 7 and the second reads it back; as statistics starts at 0, a 7
  // can come only from the file.
  control().on(kVideoEncoder + ".open", [&](const OvCodec& encoder, const Any&) {
    auto* store = encoder.getParam("meta").asPointer<metadata_storage>();
    const bool first = encoder.getParam("firstPass").isTrue();
    EXPECT_EQ(param("secondPass"), Any(!first));
    EXPECT_EQ(encoder.getParam("chapters"), Any(AnyVector(Any(1))));
    sendCommand(store, first ? MD_OPEN_WRITE : MD_OPEN_READ);
    if (first) sendInfo(store, MD_WRITE, encoder.getParam("quality").asInt32());
    if (!first) statistics = askInfo<int>(store, MD_READ);
    EXPECT_THAT(dir.names(), testing::Contains("stats00.md0"));
    return sendCommand(store, MD_CLOSE);
  });
  // Smart rendering would leave nothing to analyse.
  control().answer("testdec", "srParams", AnyDict("gop", 12));
  control().answer(kVideoEncoder, "srPossible", 1);
  transcoder.setParam("smartRender", 1);
  transcoder.setParam("chapters", AnyVector(Any(1)));
  run();

  EXPECT_EQ(statistics, 7);
  // Both passes encode the same two frames, although smart rendering was requested and possible.
  // The output below has them once, since the first pass does not write to it.
  EXPECT_EQ(framesWritten(), AnyVector(2, 3, 2, 3));
  EXPECT_TRUE(readFile(dir / "out.tst") == "V0;V1;" + control().samples(kAudioEncoder));
  // Two passes of two frames share one scale, so each frame counts for a quarter; the 0 is
  // reported twice.
  EXPECT_THAT(transcoder.progress(), ElementsAre(0, 0, 0.25, 0.5, 0.75));
  EXPECT_THAT(userMessages(OV_LOG_INFO), ElementsAre("First (analyze) pass OK."));
  expectNothingLeftOver();
}

// The statistics files go when the job ends, so those under its name that were there before are not its own to write.
TEST_F(TwoPass, AStatisticsFileOfBeforeIsRefusedAndKept) {
  // The second name has another ending than the stats00.md0 seen in a normal run, and it is
  // refused just the same.
  for (const char* name : {"stats00.md0", "stats00.md5"}) {
    SCOPED_TRACE(name);
    const std::string before = dir.write(name, "not the job's");
    EXPECT_EQ(transcoder.transcode(true), OV_ERR_FILE_WRITE);
    EXPECT_EQ(transcoder.errorDesc(), "Statistics file '" + before + "' exists already");
    // The job must fail before it creates its output, so the old file is still alone in the
    // folder.
    EXPECT_THAT(dir.names(), ElementsAre(name));
    EXPECT_EQ(readFile(before), "not the job's");
    std::filesystem::remove(before);
  }
}

TEST_F(TwoPass, SomeEncodersAreGivenAFileName) {
  addModule(OV_PLUGIN_DIVX_ENCODER, "testvenc");
  addModule(OV_PLUGIN_DMF_MUXER, "testmux");
  addModule(OV_PLUGIN_MP3_ENCODER, "testaenc");
  // The presets have to be updated after the modules are added and before the search below, which
  // looks for the first built-in preset led by this encoder.
  ovPresetMgr()->update();
  for (int i = 0; i < ovPresetMgr()->builtinPresets().count(); ++i) {
    const OvPreset& preset = ovPresetMgr()->builtinPreset(i);
    if (preset.codecs(OV_INTERFACE_VIDEO_ENCODER)[0] != OV_PLUGIN_DIVX_ENCODER) continue;
    useOutput(preset.profile(), "out.tst", {{{"twoPassPossible", 1}}}, {});
    break;
  }
  linkStreams(testInput());
  // This encoder gets the path without an ending instead of a storage pointer, once for each pass,
  // and a null pointer when the job is done.
  run();
  EXPECT_EQ(control().arguments(OV_PLUGIN_DIVX_ENCODER + std::string(".set.meta")),
            AnyVector(dir / "stats00", dir / "stats00", Any::pointer(nullptr)));
}

// Two passes are requested but the encoder cannot do them. The job runs once and succeeds, with
// its progress starting at 0.5, in the half that otherwise belongs to the second pass.
TEST_F(TwoPass, WithoutAnAbleEncoderThereIsOnePass) {
  pipe->setParam("video0/twoPassPossible", 0);
  run();
  EXPECT_EQ(framesWritten(), AnyVector(2, 3));
  EXPECT_THAT(transcoder.progress(), ElementsAre(0.5, 0.75));
  EXPECT_EQ(param("secondPass"), Any(0));
  EXPECT_EQ(control().count(kVideoEncoder + ".set.meta"), 0);
}

TEST_F(TwoPass, AStopInTheFirstPassWritesNothing) {
  // A result other than zero from the hook stops the job. That is no error: transcode() returns
  // OV_OK, and the event "done 1" tells it from a completed run.
  transcoder.hook = [](const std::string& event) { return event == "process"; };
  EXPECT_EQ(transcoder.transcode(true), OV_OK);
  EXPECT_THAT(transcoder.events(), ElementsAre("done 1"));
  EXPECT_THAT(dir.names(), IsEmpty());
  expectNothingLeftOver();
}

TEST_F(TwoPass, AFailureInEitherPassLeavesNoStatisticsBehind) {
  // skip is the number of calls that succeed before the failure, so 1 hits the second frame or the
  // second seek. Failures while analysing share one text, whereas the muxer's own text comes
  // through. A failing encoder open is reported as OV_ERR_FAILED, not with the status it was
  // given.
  const struct {
    std::string event;
    int skip, status;
    const char* text;
  } cases[] = {
      {kVideoEncoder + ".open", 0, OV_ERR_FAILED, "Analyze pass failed"},
      {kVideoEncoder + ".writeFrame", 1, OV_ERR_FILE_WRITE, "Analyze pass failed"},
      {kVideoEncoder + ".close", 0, OV_ERR_FILE_WRITE, "Analyze pass failed"},
      {"testdec.seekToFrame", 1, OV_ERR_FILE_WRITE, "Analyze pass failed"},
      {kMuxer + ".open", 0, OV_ERR_FILE_WRITE, "open was told to fail"},
  };
  for (const auto& [event, skip, status, text] : cases) {
    SCOPED_TRACE(event);
    transcoder.clearRecords();
    control().fail(event, OV_ERR_FILE_WRITE, skip);
    EXPECT_EQ(transcoder.transcode(true), status);
    EXPECT_STREQ(transcoder.errorDesc(), text);
    EXPECT_THAT(transcoder.events(), ElementsAre("done " + std::to_string(status)));
    // Without this the rule would stay in force and strike in the next case too.
    control().clearRule(event);
    expectNothingLeftOver();
  }
  control().raise(kVideoEncoder + ".writeFrame");
  EXPECT_EQ(transcoder.transcode(true), OV_ERR_FAILED);
  EXPECT_STREQ(transcoder.errorDesc(), (kVideoEncoder + ".writeFrame").c_str());
  expectNothingLeftOver();
}

}  // namespace
