/*
 * Checks how an OvTask links decoder streams to encoder streams, merges their settings, builds the
 * post-processing command and judges whether a job can run. The fixture takes the task from the
 * transcoder, so a link made through either one shows up in both. A test links its inputs, scripts
 * what the plug-ins answer through control(), then calls a check and reads the returned code
 * together with errorDesc(). Scripted answers and failures hold until they are replaced or
 * cleared, so the order of statements within a test matters.
 */
#include "core/transcode/task.h"

#include "core/arch/platform.h"
#include "core/stream/buf_stream.h"
#include "core/value/bitrate.h"
#include "tests/support/assertions.h"
#include "tests/support/job.h"
#include "tests/support/pipes.h"
#include "tests/support/values.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::HasSubstr;

constexpr int kVideo = OV_STREAM_VIDEO;
constexpr int kAudio = OV_STREAM_AUDIO;

class Task : public JobTest {
 protected:
  Task() { useTestOutput({{}, {}}, {{}, {}}); }

  // One digit per output stream, video before audio: "1001" means that video#0 and audio#1 are
  // enabled.
  std::string enabledStreams() const {
    std::string flags;
    for (const OvOStream* output : pipe->streams()) flags += output->stream->enabled() ? '1' : '0';
    return flags;
  }

  OvTask& task = *transcoder.task();
};

TEST_F(Task, LinksEachDecoderStreamOnceAndEnablesWhatIsFed) {
  OvDecodePipe* input = keepInput(configured<OvDecodePipe>("testdec", {{"subpicStreams", AnyVector(Any(AnyDict()))}}));
  EXPECT_EQ(enabledStreams(), "0000");
  // A new link returns its index: audio gets 0, video 1. Asking again for the linked video pair
  // returns 0 rather than 1, and so does the subpicture request, though the count below stays at
  // 2. A returned 0 is therefore no proof of a new link.
  EXPECT_EQ(task.link(input, kAudio, 0, 1), 0);
  EXPECT_EQ(task.link(input, kVideo, 0, 0), 1);
  EXPECT_EQ(task.link(input, kVideo, 0, 0), 0);
  EXPECT_EQ(task.link(input, OV_STREAM_SUBPIC, 0, 0, between(1, 2)), 0);
  EXPECT_EQ(task.link(input, 3, 0, 0), OV_ERR_INVALID_ARG);
  EXPECT_EQ(task.link(input, kAudio, 0, 0), OV_ERR_FAILED);
  EXPECT_THAT(task.errorDesc(), EndsWith("audio#0 already linked to encoder audio#1"));

  EXPECT_EQ(control().count("testdec.open"), 1);
  EXPECT_EQ(task.nrLinks(), 2);
  EXPECT_EQ(task.decoders().size(), 1);
  EXPECT_EQ(enabledStreams(), "1001");
  EXPECT_EQ(task.linkedTo(input, kAudio, 0), 1);
  EXPECT_EQ(task.getLinkForOutput(kAudio, 1), task.getLink(0));
  EXPECT_EQ(task.getLinkForOutput(kAudio, 0), nullptr);
  EXPECT_EQ(task.indexOfLink(task.getLink(kVideo, 0)), 1);
  EXPECT_ASSERTION(task.getLink(2), "index out of range");

  // Settings go to the link of that stream, not to the last one.
  EXPECT_EQ(task.link(input, kAudio, 0, 1, between(1, 2)), 0);
  EXPECT_EQ(task.getLink(0)->processParams(), between(1, 2));
  EXPECT_TRUE(task.getLink(1)->processParams().empty());

  task.unlink();
  EXPECT_EQ(enabledStreams(), "0000");
  EXPECT_TRUE(task.decoders().empty());
}

TEST_F(Task, ALinkThatFailsSaysWhy) {
  OvDecodePipe* input = keepInput(configured<OvDecodePipe>("testdec"));
  control().fail("testdec.open", OV_ERR_FILE_READ);
  EXPECT_EQ(task.link(input, kVideo, 0, 0), OV_ERR_FILE_READ);
  control().clearRule("testdec.open");
  EXPECT_EQ(task.link(input, kVideo, 0, 2), OV_ERR_FAILED);
  EXPECT_THAT(task.errorDesc(), HasSubstr("Can not initialize link"));
  EXPECT_ASSERTION(task.link(input, kAudio, 0, 2));
  // Deselecting the stream makes the next link call select() again, which is where the rule then
  // strikes.
  input->deselect(kAudio, 0);
  control().fail("testdec.select");
  EXPECT_EQ(transcoder.link(input, kAudio, 0, 0), OV_ERR_FAILED);
  EXPECT_THAT(transcoder.errorDesc(), HasSubstr("select() failed"));
  EXPECT_ASSERTION(task.linkMeta(input, kVideo, 0, 0, 0), "type is not OV_SUBPIC_CC");
  EXPECT_ASSERTION(OvTask().link(input, kVideo, 0, 0), "encoder is not set");
  // None of the failed attempts above may leave a half-made link behind.
  EXPECT_EQ(task.nrLinks(), 0);
}

TEST_F(Task, LinkAllTakesTheSelectedStreamsInOrder) {
  const Any three = AnyVector(AnyDict(), AnyDict(), AnyDict());
  OvDecodePipe* input = keepInput(opened<OvDecodePipe>("testdec", {{"videoStreams", three}}));
  EXPECT_ASSERTION(transcoder.linkAll(), "decoder and/or encoder not specified");
  transcoder.setDecoder(input);
  // Selected streams are packed in order: input video#0 goes to encoder video#0 and input video#2
  // to encoder video#1. Once video#1 is selected too, the third stream finds no encoder stream,
  // hence the message about video#2.
  for (const int stream : {0, 2}) input->select(kVideo, stream);
  EXPECT_EQ(transcoder.linkAll(), OV_OK);
  EXPECT_EQ(transcoder.getState(), OvTranscoder::State::Linked);
  EXPECT_EQ(transcoder.linkedTo(input, kVideo, 2), 1);
  EXPECT_EQ(enabledStreams(), "1100");
  input->select(kVideo, 1);
  EXPECT_ASSERTION(transcoder.linkAll());
  EXPECT_STREQ(task.errorDesc(), "Invalid encoder stream video#2");

  OvDecodePipe* sound = testInput();
  transcoder.setAudioDecoder(sound);
  control().fail("testdec.select");
  EXPECT_EQ(transcoder.linkAll(), OV_ERR_FAILED);
  EXPECT_EQ(transcoder.getState(), OvTranscoder::State::Unlinked);
  control().clearRule("testdec.select");
  EXPECT_EQ(transcoder.linkAll(), OV_OK);
  EXPECT_THAT(transcoder.decoders(), ElementsAre(input, sound));
  EXPECT_EQ(enabledStreams(), "1010");
}

TEST_F(Task, OpenParamsPreferALinksOwnSettingsToTheDefaults) {
  // This link carries its own points, 1 to 2, which win over the 3 to 4 set for all types. Its
  // default-constructed filter state does not hide the video filter, and smartRender comes out as
  // 1, the value set for all, although the link holds 2.
  ProcessParams own = between(1, 2);
  own.setSmartRender(2);
  own.setFilters(FiltersState());
  task.link(testInput(), kVideo, 0, 0, own);
  task.link(testInput(), kAudio, 0, 0);
  ProcessParams all = between(3, 4);
  all.setSmartRender(1);
  task.setProcessParams(all);
  ProcessParams video = withFilter("testvfilter");
  video.setChapterPoints(AnyVector(1, 2));
  task.setProcessParams(video, kVideo);
  ProcessParams audio = withFilter("testafilter");
  audio.setAudioChannelMap(AnyVector(Any(), Any()));
  task.setProcessParams(audio, kAudio);
  EXPECT_ASSERTION(task.setProcessParams(video), "for ALL stream types");
  EXPECT_ASSERTION(task.setProcessParams(video, kAudio), "to non-video stream");
  EXPECT_ASSERTION(task.setProcessParams(audio, kVideo), "to non-audio stream");

  AnyVector params;
  OvTask::makeOpenParams(task, task.links(), &params);
  EXPECT_EQ(params, AnyVector(AnyDict("inOutPoints", own["inOutPoints"], "smartRender", 1, "effects", video["filters"],
                                      "chapters", video["chapters"]),
                              AnyDict("inOutPoints", all["inOutPoints"], "smartRender", 1, "audioEffects",
                                      audio["filters"], "connMatrix", audio["audioChannelMap"])));
  task.clearProcessParams(kVideo);
  EXPECT_TRUE(task.processParams(kVideo).empty());
  EXPECT_FALSE(task.processParams(kAudio).empty());
}

TEST_F(Task, ADecoderListFindsAndFreesEachOnce) {
  const auto named = [](const char* file) { return opened<OvDecodePipe>("testdec", {{"filename", file}}).release(); };
  OvDPipeList list{named("a.tst"), named("b.tst"), named("a.tst")};
  EXPECT_EQ(list.findByFilename("a.tst"), list[0]);
  EXPECT_EQ(list.findByFilename("a.tst", list[0]), list[2]);
  EXPECT_EQ(list.findByFilename("a.tst", list[2]), nullptr);
  // The list now has four entries for three decoders. Two closes are let through and the third
  // throws, yet three destroys are expected: neither the duplicate nor the exception may lead to a
  // double or a skipped free.
  list.append(list[1]);
  control().raise("testdec.close", 2);
  list.deleteAll();
  EXPECT_EQ(control().count("testdec.destroy"), 3);
  EXPECT_TRUE(list.empty());
}

// The post-processing command.

class Command : public Task {
 protected:
  void addInput(const std::string& name) {
    OvDecodePipe* input = testInput();
    // The inputs all feed the same encoder stream, so the order of these calls decides which name
    // is %i1, %i2 and so on.
    input->setParam("filename", name);
    task.link(input, kVideo, 0, 0);
  }

  /// What a program receives.
  std::vector<std::string> arguments(const std::string& pattern) {
    // The script prints each argument on a line of its own into a file next to itself, so the
    // shell's real splitting is measured. An argument with a line break would count as two.
    const std::string script = dir.write("list", "for a; do printf '%s\\n' \"$a\"; done >\"$0.out\"");
    task.setPostprocessCommand("sh \"" + script + "\" " + pattern);
    EXPECT_EQ(execute_process(task.currentPostprocessCommand()), 0);
    std::vector<std::string> lines;
    for (const Any& line : Any(readFile(script + ".out")).split("\n")) lines.push_back(line.utf8());
    // The output ends in a line break, so the split yields an empty last piece that is no
    // argument.
    lines.pop_back();
    return lines;
  }
};

TEST_F(Command, QuotesEachNameOnce) {
  EXPECT_FALSE(task.currentPostprocessCommand().isValid());
  addInput("in\\a.tst");
  addInput("b.tst");
  pipe->setFilename("out/c.d.tst");
  // With two inputs %i2 is the second name, but %i3 matches no input and is read as %i followed by
  // a plain 3. %op is the directory with its slash, %ob the name without its last extension, and
  // the lone % at the end stays.
  task.setPostprocessCommand(u"run %i %o %op %ob %i2 %o1 %i3 100%");
  EXPECT_EQ(
      task.currentPostprocessCommand(),
      Any(uR"(run "in/a.tst" "b.tst" "out/c.d.tst" "out/" "c.d" "b.tst" "out/c.d.tst" "in/a.tst" "b.tst"3 100%)"));

  // The muxer's own list replaces the pipe's file name here, and %ob drops the counter too:
  // out/c#00.wav gives c.
  control().answer(kMuxer, "filenames", AnyVector("out/c#00.wav", "out/c#01.wav"));
  task.setPostprocessCommand("%ob %o2 %o");
  EXPECT_EQ(task.currentPostprocessCommand(), Any(R"("c" "out/c#01.wav" "out/c#00.wav" "out/c#01.wav")"));
}

TEST_F(Command, NoNameChangesTheArguments) {
  // Quotes, a command substitution, a semicolon and placeholders must all arrive as plain text; %o
  // and %i2 inside a name are not expanded again.
  const std::string quoted = "\" --force \"$(x) '%o' %i2;.tst";
  const std::string lengthy(5000, 'x');
  addInput(quoted);
  addInput("-rf");
  addInput(lengthy);
  pipe->setFilename("my dir/-o\"ut %i.tst");
  const struct {
    const char* pattern;
    std::vector<std::string> arguments;
  } cases[] = {
      {"%i end", {quoted, "./-rf", lengthy, "end"}},
      {"\"%i\" end", {quoted, "./-rf", lengthy, "end"}},
      {"\"from %i1 on\" --in=%i1", {"from " + quoted + " on", "--in=" + quoted}},
      {"%op%ob.txt \"%op%ob\" %ob x%ob", {"my dir/-o\"ut %i.txt", "my dir/-o\"ut %i", "./-o\"ut %i", "x-o\"ut %i"}},
      {R"(a\%i1 "b\%i1" \"%o\")", {"a\\" + quoted, "b\\" + quoted, "\"my dir/-o\"ut %i.tst\""}},
  };
  // A name that would begin an argument with a dash gets ./ in front, so that no program reads it
  // as an option: -rf becomes ./-rf, whereas x%ob needs no prefix. A quoted %i still yields one
  // argument per input, and a backslash before a placeholder stays in the text.
  for (const auto& [pattern, expected] : cases) EXPECT_THAT(arguments(pattern), ElementsAreArray(expected)) << pattern;

  pipe->setFilename("-out.tst");
  EXPECT_THAT(arguments("%op%ob %o"), ElementsAre("./-out", "./-out.tst"));
}

TEST_F(Command, NumbersMayHaveSeveralDigits) {
  // The names run from ina to inj. %i10 takes both digits because there is a tenth input, while
  // %i11 falls back to %i1 and a literal 1.
  for (int i = 1; i <= 10; ++i) addInput(ovFormat("in%c", 'a' + i - 1));
  EXPECT_THAT(arguments("%i10 %i11 %i1"), ElementsAre("inj", "ina1", "ina"));
}

// The checks.

TEST_F(Task, CheckStreamsWantsWhatTheMuxerAndThePresetNeed) {
  const auto verdict = [&] { return task.checkStreams() == OV_OK ? std::string("fine") : task.errorDesc(); };
  EXPECT_EQ(verdict(), "No connected streams / sources not defined");
  task.link(testInput(), kAudio, 0, 0);
  EXPECT_EQ(verdict(), "fine");
  control().answer(kMuxer, "videoNecessary", 1);
  EXPECT_EQ(verdict(), kMuxer + " requires video stream");
  // A muxer may answer with its own text instead of a flag. The %s must arrive unchanged, so the
  // text can't serve as a format string.
  control().answer(kMuxer, "videoNecessary", "100%s video");
  EXPECT_EQ(verdict(), "100%s video");

  task.link(testInput(AnyDict("nrViews", 3)), kVideo, 0, 0);
  control().answer(kVideoEncoder, "nrViews", 4);
  EXPECT_EQ(task.checkStreams(), OV_ERR_TOO_FEW_VIEWS);
  control().answer(kVideoEncoder, "nrViews", 2);
  EXPECT_EQ(verdict(), "fine");
  EXPECT_THAT(userMessages(OV_LOG_WARNING),
              ElementsAre("Source contains 3 views and encoder requires 2, views above 2 will be discarded."));

  control().answer(kVideoEncoder, "nrViews", 1);
  // The new output starts without the links made above, so audio has to be linked again to satisfy
  // the preset.
  useOutput(OV_PROFILE_PSP_H264_320X240, "out.x", {{}}, {{}});
  task.link(testInput(), kVideo, 0, 0);
  EXPECT_EQ(verdict(), "PSP files require both video and audio streams");
  task.link(testInput(), kAudio, 0, 0);
  EXPECT_EQ(verdict(), "fine");
}

TEST_F(Task, OnlyAnEncoderThatAnswersCanRenderSmartlyOrRunTwoPasses) {
  linkStreams(testInput());
  linkStreams(testInput());
  control().answer("testdec", "srParams", AnyDict("gop", 12));
  EXPECT_EQ(task.checkSmartRender(), 0);
  EXPECT_EQ(task.checkMultiPass(), 0);

  pipe->setParam("video1", AnyDict("srPossible", 1, "twoPassPossible", 1));
  AnyDict result;
  EXPECT_EQ(task.checkSmartRender(&result), 1);
  EXPECT_EQ(result, AnyDict("vids", AnyVector(Any(1)), "auds", AnyVector(), "subs", AnyVector()));
  TPtrList<TransLink> links;
  EXPECT_EQ(task.checkMultiPass(&links), 1);
  EXPECT_THAT(links, ElementsAre(task.getLinkForOutput(kVideo, 1)));
}

TEST_F(Task, DolbyGoesOnlyIntoTheFormatsAllowedForIt) {
  constexpr auto kAac = OV_PLUGIN_AAC_ENCODER, kWma = OV_PLUGIN_WMA_ENCODER, kDolby = OV_PLUGIN_AC3_PRO_ENCODER;
  for (auto name : {kAac, kWma, kDolby}) addModule(name, "testaenc");
  const auto wma = [](int bitrate) { return AnyDict("bitrate", OvBitrate(OV_BITRATE_CBR, bitrate)); };
  const struct {
    std::string encoder;
    AnyDict params;
    ProcessParams process;
    int status;
    // Null stands for no message at all, an empty string for one whose wording is not checked.
    const char* message;
  } cases[] = {
      {kAudioEncoder, {{"channels", 6}}, {}, OV_OK, nullptr},
      {kAac, {}, {}, OV_OK, nullptr},
      {kAac, {{"channels", 6}}, {}, OV_ERR_ILLEGAL_TASK, "Attempted to transcode from Dolby to aacaenc."},
      {kWma, wma(32000), {}, OV_OK, nullptr},
      {kWma, wma(32001), {}, OV_ERR_ILLEGAL_TASK, "from Dolby to wmaaenc"},
      {kDolby, {{"srPossible", 0}}, withFilter("aquant"), OV_OK, nullptr},
      {kDolby, {{"srPossible", OV_WARNINGS}}, {}, OV_WARNINGS, ""},
      {kDolby, {}, {}, OV_ERR_ILLEGAL_TASK, ""},
      {kDolby, {{"srPossible", 0}}, withFilter("testafilter"), OV_ERR_ILLEGAL_TASK, "following filters: testafilter."},
  };
  control().answer("testdec", "srParams", AnyDict("frameSize", 1536));
  for (const auto& [encoder, params, process, status, message] : cases) {
    SCOPED_TRACE(encoder);
    task.unlink();
    pipe->audioStream()->adoptEncoder(configured<OvAudioEncoder>(encoder.c_str(), params).release());
    task.link(testInput({}, AnyDict("codec", "Dolby")), kAudio, 0, 0, process);
    ov_registry()->setDbgOption("ft_5657", 0);
    EXPECT_EQ(task.checkLegal(), OV_OK);

    ov_registry()->setDbgOption("ft_5657", 1);
    // The old entry has to go: the count afterwards is 0 or 1.
    AnyVector messages(Any("old"));
    EXPECT_EQ(task.checkLegal(&messages), status);
    ASSERT_EQ(messages.size(), message ? 1 : 0);
    EXPECT_THAT(messages[0].utf8(), HasSubstr(message ? message : ""));
    // The mode is set on the link even in the rows where the check refuses the task.
    EXPECT_EQ(task.getLink(0)->processParams().smartRender(), encoder == kDolby ? 2 : 0);
  }

  control().answer("testdec", "srParams", Any());
  EXPECT_EQ(transcoder.transcode(true), OV_ERR_ILLEGAL_TASK);
  EXPECT_STREQ(transcoder.errorDesc(), "Decoder does not support smart rendering");
}

TEST_F(Task, CheckDurationsCutsAllToTheShortestVideo) {
  EXPECT_ASSERTION(task.checkDurations(), "segmentAdjustDurations");
  useTestOutput({{}, {}}, {{}, {}, {}});
  const auto lasting = [&](double video, double audio) {
    return testInput(AnyDict("duration", video), AnyDict("duration", audio));
  };
  OvDecodePipe* reference = lasting(10, 12);
  OvDecodePipe* other = lasting(10, 12);
  task.link(other, kVideo, 0, 0, between(1, 10));
  task.link(reference, kVideo, 0, 1, between(2, 10));
  task.link(reference, kAudio, 0, 0);
  task.link(other, kAudio, 0, 1);
  task.link(lasting(1, 7), kAudio, 0, 2);
  EXPECT_EQ(task.checkDurations(), OV_OK);

  std::vector<AnyDict> settings;
  for (const TransLink* link : task.links()) settings.push_back(link->processParams());
  // The linked videos last 9 and 8, so 8 is the limit. The first video now ends at 9 instead of
  // 10, the reference's audio takes the 2 to 10 of its video, and the other decoder's audio is cut
  // to 0 to 8. The last audio lasts 7 and needs no cut; the video of 1 beside it is not linked and
  // does not count.
  EXPECT_THAT(settings, ElementsAre(between(1, 9), between(2, 10), between(2, 10), between(0, 8), AnyDict()));
}

}  // namespace
