/*
 * Runs jobs with the "logTask" parameter set, parses the XML record that they store, and compares
 * it as a compact text outline; the last test reads the settings report from the debug log
 * instead. logOf() sets the parameter, runs the job, parses the record and returns an outline for
 * each child of the root. The tree stays in the shared `parser`, where a test can look up what the
 * outline leaves out. Further tests run the transcoder directly, to show that a record that cannot
 * be stored does not fail the job, while one that would replace the output does.
 */
#include <filesystem>

#include "core/base/detail/scope_exit.h"
#include "core/base/fourcc.h"
#include "core/base/log_level.h"
#include "core/batch/batch_task.h"
#include "core/preset/preset_manager.h"
#include "core/xml/xml_parser.h"
#include "core/xml/xml_trans.h"
#include "tests/core/batch/fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/pcm.h"
#include "tests/support/riff.h"

namespace {

using testing::ElementsAre;
using testing::StartsWith;

// The tree as "name[attribute=value](children)" or "name=text", without what the stored states of codecs hold.
std::string outline(const XmlNode* node) {
  std::string text = node->name();
  // A "name" attribute marks the stored state of a codec. Such a node is cut down to that name, as
  // in "encoder[name=rawvenc]", so the expected texts do not depend on its settings.
  const bool isState = node->getAttr("name").isValid();
  for (const auto& [key, value] : node->attrs()) {
    if (!isState || key == "name") text += "[" + key + "=" + value.utf8() + "]";
  }
  // A state ends here even if it has children. A leaf gives its text, as in "decoder=rawdec", or
  // its bare name when it has none.
  if (isState || node->nrChildren() == 0) return isState || !node->dataSize() ? text : text + "=" + node->data();
  std::string children;
  for (const XmlNode* child : node->children()) children += (children.empty() ? "" : " ") + outline(child);
  return text + "(" + children + ")";
}

// The expected description of a clip 48 lines high. Times are in ticks of 1/35280000 s, so a frame
// at 25 fps lasts 1411200 ticks; a width of 64 gives an aspect of 64 / 48, printed as 1.333333.
std::string picture(int width, int fps, int inTicks, int outTicks) {
  return ovFormat(
      "pixelFormat=I420 framerate[denom=1][df=0][interlaced=0][num=%d][pulldown=0] width=%d height=48 frameAspect=%f "
      "inPoint[scale=35280000][ticks=%d] outPoint[scale=35280000][ticks=%d]",
      fps, width, width / 48.0, inTicks, outTicks);
}

class TranscodeLog : public BatchTest {
 protected:
  /// Runs the job, and gives the outline of each child of the log's root.
  std::vector<std::string> logOf(OvTranscoder& job, int flags, const Any& muxState = Any()) {
    // The parameter has to be set before the job runs. The file lies in a folder "logs" that no
    // test here creates.
    job.setParam("logTask", AnyDict("file", dir / "logs/job.xml", "flags", flags, "muxState", muxState));
    EXPECT_EQ(job.transcode(true), OV_OK);
    std::vector<std::string> children;
    // Without a parsed tree there is no root to walk, so the list stays empty and the caller's
    // comparison fails.
    if (parser.parseFile(dir / "logs/job.xml") != OV_OK) return children;
    EXPECT_THAT(outline(parser.topLevel()), StartsWith("transcodingTask[version=1.0]("));
    for (const XmlNode* child : parser.topLevel()->children()) children.push_back(outline(child));
    return children;
  }

  // Five frames at 25 fps last 0.2 s, which is the 7056000 ticks expected as the out point of a
  // clip that is used whole.
  OvDecodePipe* rawClip(const std::string& name, int width = 64) {
    return rawInput(noiseClip(5, OV_FCC_I420, width, 48, OvFramerate::f25p()), name);
  }

  // A member, not a local of logOf(), so that the tree is still there when a test inspects its
  // nodes.
  XmlParser parser;
};

TEST_F(TranscodeLog, DescribesEveryStreamWithItsFile) {
  // The output is 32 by 32 and the clip 64 by 48, which is why a scaler shows up in the record.
  // The single frame of PCM serves only for its format.
  useOutput(OV_PROFILE_RAW, "unused", {{{"type", OV_FCC_I420}, {"width", 32}, {"height", 32}}}, {formatOf(rampPcm(1))});
  // Set as a wide string, so the name with its umlauts has to survive the conversion into the
  // record. The streams' own files take the same name with .raw and .wav.
  pipe->setFilename(Any(dir / "größe.x").toWString());
  linkStreams(rawClip("in.yuv"), between(0.04, 0.2));
  linkStreams(wavInput(rampPcm(9600)), withFilter("testafilter"));

  const auto input = [](const std::string& name) { return "path[output=false][relative=true]=" + name; };
  const auto output = [](const std::string& name) { return "path[output=true][relative=true]=" + name; };
  // The points 0.04 s and 0.2 s come out as 1411200 and 7056000 ticks. OV_TASKLOG_MARK_OUTPUTS
  // accounts for the "output" attribute of the paths, which the tests without that flag do not
  // expect.
  EXPECT_THAT(logOf(transcoder,
                    OV_TASKLOG_MUXED_FILE | OV_TASKLOG_STREAM_FILES | OV_TASKLOG_RELATIVE | OV_TASKLOG_MARK_OUTPUTS),
              ElementsAre("muxedFile(" + output("größe.x") + " multiplexer[name=rawmux])",
                          "outputStream[streamType=video](input(inputSegment(" + input("in.yuv") +
                              " decoder=rawdec streamNr=0 " + picture(64, 25, 1411200, 7056000) +
                              ")) encoder[name=rawvenc] processing(scaler[name=scaler]) " + output("größe.raw") + ")",
                          "outputStream[streamType=audio](input(inputSegment(" + input("in.wav") +
                              " decoder=wavdec streamNr=0)) encoder[name=rawaenc] processing(aquant[name=aquant] "
                              "testafilter[name=testafilter] aquant[name=aquant]) " +
                              output("größe.wav") + ")"));
  // The outline hides the encoder's settings, so they are read from the tree: child 0 is the muxed
  // file and child 1 the video stream. The width must be the output's 32, not the clip's 64.
  AnyDict encoder;
  XmlTrans().XmlToDict(parser.topLevel()->child(1)->child("encoder"), encoder);
  EXPECT_EQ(encoder.getDict("settingsDict")["width"], 32);
}

TEST_F(TranscodeLog, TakesAStoredMuxerStateAndWhatTheEncoderTells) {
  useTestOutput({{{"twoPass", 1}, {"extension", "264"}, {"pinfo", AnyDict("file", "/a/p.info")}}}, {});
  // Both answers are needed for the smartRendering element below: the decoder has to offer its
  // parameters and the encoder has to find smart rendering possible.
  control().answer("testdec", "srParams", AnyDict("own", 1));
  control().answer(kVideoEncoder, "srPossible", 1);
  transcoder.setParam("smartRender", 1);
  linkStreams(clip("in.tst"));
  // The stored muxer state takes the place of the pipe's own muxer: its name is written, its
  // extension turns the file into out.mp4, and its files are listed under "meta".
  const AnyDict meta("metaFile", "/a/meta.xml", "pngFiles", AnyVector("/a/1.png", "/a/2.png"));
  const std::string path = "path[relative=false]=";
  EXPECT_THAT(logOf(transcoder, OV_TASKLOG_MUXED_FILE | OV_TASKLOG_STREAM_FILES,
                    AnyDict("name", "stored", "_extension", "mp4", "_meta", meta)),
              ElementsAre("muxedFile(" + path + dir / "out.mp4 multiplexer[name=stored] meta(" + path +
                              "/a/meta.xml images(" + path + "/a/1.png " + path + "/a/2.png)))",
                          "outputStream[streamType=video](input(inputSegment(" + path +
                              dir / "in.tst decoder=testdec streamNr=0)) encoder[name=" + kVideoEncoder +
                              "] pinfo[relative=false]=/a/p.info processing " + path +
                              dir / "out.264 smartRendering[srType=SmartCopy] multiplePass[nrPasses=2])"));
  // The entries with an underscore are used for the path and the meta files, but must not appear
  // as settings of the multiplexer.
  EXPECT_EQ(parser.topLevel()->child(0)->child("multiplexer")->nrChildren(), 0);
  // The test decoder gives no frame to describe, so its segment ends after the stream number, and
  // the record is stored all the same.
  EXPECT_THAT(userMessages(OV_LOG_ERROR), ElementsAre("[logLinkInputNode]cannot access frame ptr for decoder testdec"));
}

TEST_F(TranscodeLog, ListsTheSegmentsOfABatch) {
  useTestOutput({AnyDict()}, {});
  // The first clip plays from 0.08 to 0.12 s, ticks 2822400 to 4233600; the second plays whole.
  // Their widths differ on purpose, 64 and 96.
  const OvTaskState state = joined({taskOf(rawClip("a.yuv"), between(0.08, 0.12)), taskOf(rawClip("b.yuv", 96))});
  OvDPipeList decoders;
  OvEncodePipe* restored = nullptr;
  OvTask* task = OvBatchTask::fromState(state, &decoders, &restored);
  // Declared before `job`, so it is destroyed after it and the transcoder never outlives its
  // encode pipe.
  const CodecPtr<OvEncodePipe> ownedPipe(restored);
  // The fixture takes over the decoders from here, as the list is not used to delete them.
  for (OvDecodePipe* decoder : decoders) keepInput(CodecPtr<OvDecodePipe>(decoder));
  OvTranscoder job(task);

  const auto segment = [&](const char* name) {
    return "inputSegment(path[relative=false]=" + dir / name + " decoder=rawdec streamNr=0 ";
  };
  // Only the second segment has a scaler, inside its own element, because its pictures are 96
  // wide. The processing of the stream as a whole stays empty.
  EXPECT_THAT(logOf(job, 0),
              ElementsAre("outputStream[streamType=video](input(" + segment("a.yuv") +
                          picture(64, 25, 2822400, 4233600) + ") " + segment("b.yuv") + picture(96, 25, 0, 7056000) +
                          " processing(scaler[name=scaler]))) encoder[name=" + kVideoEncoder + "] processing)"));
}

// The first parameter has no "flags" and leaves no record. The second asks for a file below
// in.tst, which is a file and no folder, so storing fails; that is logged while the job still
// succeeds.
TEST_F(TranscodeLog, TheJobDoesNotDependOnIt) {
  useTestOutput({}, {AnyDict()});
  linkStreams(clip("in.tst"));
  transcoder.setParam("logTask", AnyDict("file", dir / "job.xml"));
  EXPECT_EQ(transcoder.transcode(true), OV_OK);
  EXPECT_FALSE(std::filesystem::exists(dir / "job.xml"));
  transcoder.setParam("logTask", AnyDict("file", dir / "in.tst/job.xml", "flags", 0));
  EXPECT_EQ(transcoder.transcode(true), OV_OK);
  EXPECT_THAT(userMessages(OV_LOG_ERROR), testing::Contains("Failed to store transcoding task"));
}

// A record of the job under the name of its output, by any spelling, would replace the output; the job is refused
// before either is written, and a file that was there stays.
TEST_F(TranscodeLog, ATaskLogThatNamesTheOutputIsRefusedAtOpen) {
  const OvPcm sound = noisePcm(480);
  useOutput(OV_PROFILE_RAW, "lt.wav", {}, {formatOf(sound)});
  linkStreams(wavInput(sound, "in.wav"));
  std::filesystem::create_directory(dir / "sub");
  // The working directory belongs to the whole process, so it is put back when the test ends, also
  // after a failed ASSERT. The old path is captured here, before the change below.
  const ScopeExit goBack([before = std::filesystem::current_path()] { std::filesystem::current_path(before); });
  std::filesystem::current_path(dir.path());
  // The round without a file must come first, since nothing removes the one that the second round
  // writes.
  for (const bool existing : {false, true}) {
    // The same file as a full path, through a subfolder and back, and relative to the working
    // directory. The last one names the output only because of the change of directory above.
    for (const std::string& name : {dir / "lt.wav", dir / "sub/../lt.wav", std::string("lt.wav")}) {
      SCOPED_TRACE(name + (existing ? ", which exists" : ""));
      if (existing) dir.write("lt.wav", "a sound of before");
      transcoder.setParam("logTask", AnyDict("file", name));
      EXPECT_EQ(transcoder.transcode(true), OV_ERR_FILE_WRITE);
      EXPECT_EQ(std::string(transcoder.errorDesc()), "Side file '" + name + "' would overwrite an output");
      // In the round without a file both sides are empty strings, and the check below tells that
      // nothing was created.
      EXPECT_EQ(existing ? readFile(dir / "lt.wav") : "", existing ? "a sound of before" : "");
      EXPECT_EQ(std::filesystem::exists(dir / "lt.wav"), existing);
    }
  }
}

// The job's own log is held while the job writes it; the task log, which takes the place of its file at once, may
// not take that one's.
TEST_F(TranscodeLog, IsNotStoredOverAFileThatTheJobHolds) {
  const OvPcm sound = noisePcm(480);
  useOutput(OV_PROFILE_RAW, "lt.wav", {}, {formatOf(sound)});
  linkStreams(wavInput(sound, "in.wav"));
  // The job's own log is named after the output with ".log" added, which is just the name that the
  // task log is given below.
  transcoder.setParam("writeLogfile", true);
  transcoder.setParam("logTask", AnyDict("file", dir / "lt.wav.log", "flags", 0));
  EXPECT_EQ(transcoder.transcode(true), OV_OK);
  EXPECT_THAT(userMessages(OV_LOG_ERROR), testing::Contains("Failed to store transcoding task"));
  EXPECT_THAT(readFile(dir / "lt.wav.log"), testing::Not(testing::HasSubstr("transcodingTask")));
  EXPECT_THAT(userMessages(OV_LOG_ERROR),
              testing::Contains("Output file '" + dir / "lt.wav.log" + "' is being written by another job"));
  // The refused task log must not have cost the output anything: every sample is there.
  EXPECT_TRUE(readWav(dir / "lt.wav").samples == pcmBytes(sound));
}

using SettingsReport = BatchTest;

// The open of the muxer is made to fail, so the report has to come from the settings and not from
// a running job.
TEST_F(SettingsReport, IsWrittenEvenWhenTheOutputDoesNotOpen) {
  useTestOutput();
  linkStreams(clip("in.tst"));
  control().fail(kMuxer + ".open");
  LogCapture log;
  EXPECT_EQ(transcoder.transcode(true), OV_ERR_FAILED);

  std::vector<std::string> lines = log.lines(OV_LOG_DEBUG);
  // Drops what was logged before the report. If the separator never came, everything is erased and
  // the check of the size stops the test.
  lines.erase(lines.begin(), std::ranges::find(lines, "================"));
  // Built from the preset manager and the pipe, so the expected line does not fix the number or
  // name of the preset.
  const std::string profile =
      ovFormat("Profile #%02d: '%s', %s (%d)", ovPresetMgr()->findByProfile(OV_PROFILE_H264_MAIN),
               pipe->activePreset()->name(), ovProfileToSym(OV_PROFILE_H264_MAIN), OV_PROFILE_H264_MAIN);
  // An ASSERT, because the iterators below would otherwise run past the end of a shorter list.
  ASSERT_GT(lines.size(), 15u);
  EXPECT_THAT(
      std::vector(lines.begin(), lines.begin() + 15),
      ElementsAre("================", "Transcoding", "-------", "Summary", "-------", "Output file: " + dir / "out.tst",
                  profile, "Muxer: " + std::string(pipe->muxer()->displayName()) + " (" + kMuxer + ")", "Stream map:",
                  StartsWith("<Link #0"), StartsWith("<Link #1"), "--------", "Settings", "--------", "Muxer:"));
  auto line = lines.begin() + 15;
  // Each search starts where the last one ended, so the parts must come in this order: the muxer,
  // the video link, the audio link, and a closing separator equal to the first line.
  for (const std::string& part : {kMuxer, std::string("--- VLink"), std::string("--- ALink"), lines[0]}) {
    line = std::find_if(line, lines.end(), [&](const std::string& text) { return text.find(part) != text.npos; });
    EXPECT_NE(line, lines.end()) << part;
  }
}

}  // namespace
