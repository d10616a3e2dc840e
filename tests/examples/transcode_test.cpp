// Runs the example host as a user would.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/arch/thread.h"
#include "core/base/fourcc.h"
#include "core/xml/xml_parser.h"
#include "tests/support/frames.h"
#include "tests/support/job.h"
#include "tests/support/packages.h"
#include "tests/support/riff.h"

namespace {

using testing::HasSubstr;

class TranscodeExample : public testing::Test {
 protected:
  /// Starts the program in `dir`, with its output in the files "stdout" and "stderr", after the shell's `setup`. Unless
  /// told otherwise, it replaces the outputs of earlier runs, as a user who passes -y does.
  pid_t start(const std::string& arguments, const std::string& setup = "") {
    const std::string overwrite = replacesOutputs ? "-y " : "";
    std::string line = "cd \"$0\" && " + setup + "exec \"$1\" " + overwrite + arguments + " >stdout 2>stderr";
    const char* argv[] = {"sh", "-c", line.c_str(), dir.path().c_str(), TRANSCODE_EXAMPLE, nullptr};
    pid_t child = 0;
    EXPECT_EQ(posix_spawnp(&child, "sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    return child;
  }
  static int exitCodeOf(pid_t child) {
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int run(const std::string& arguments) { return exitCodeOf(start(arguments)); }
  /// Starts the program, which is to write "out.avi" afresh, and returns once it has created the file or ended.
  pid_t startWritingAvi(const std::string& arguments, const std::string& setup = "") {
    std::filesystem::remove(dir / "out.avi");
    const pid_t child = start(arguments + " -o out.avi", setup);
    while (!std::filesystem::exists(dir / "out.avi") && waitpid(child, nullptr, WNOHANG) == 0) ov_arch_sleep(1);
    EXPECT_TRUE(std::filesystem::exists(dir / "out.avi")) << errors();
    return child;
  }
  /// Whether the program still runs a while after a signal.
  static bool outlives(pid_t child, int signal) {
    kill(child, signal);
    ov_arch_sleep(300);
    return waitpid(child, nullptr, WNOHANG) == 0;
  }
  /// A run that takes longer is ended, and gives -1.
  int runWithin(const std::string& arguments, int seconds, const std::string& setup = "") {
    const pid_t child = start(arguments, setup);
    int status = 0;
    for (int waited = 0; waited < seconds * 1000; ++waited) {
      if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      ov_arch_sleep(1);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
  }
  std::string errors() const { return readFile(dir / "stderr"); }

  TempDir dir;
  bool replacesOutputs = true;
};

TEST_F(TranscodeExample, TheOutputTakesTheFormatOfTheInputs) {
  const std::vector<OvFrame> clip = noiseClip(5, OV_FCC_UYVY, 48, 32, OvFramerate::f29p());
  const OvPcm sound = noisePcm(8008, {.channels = 3, .bytesPerSample = 3});
  dir.write("in.yuv", clipBytes(clip));
  dir.write("in.wav", wavOf(sound));

  ASSERT_EQ(run("-i in.yuv --raw UYVY:48x32@30000/1001 -i in.wav -o out.AVI"), 0) << errors();
  const AviFile avi = readAvi(dir / "out.AVI");
  EXPECT_TRUE(avi.video->joined() == clipBytes(clip));
  EXPECT_TRUE(avi.audio->joined() == pcmBytes(sound));
  EXPECT_EQ(readFile(dir / "stdout"), "Wrote out.AVI\n");
  EXPECT_EQ(errors(), "");
}

// Luma may be limited to the video range on the way, but chroma only changes place.
TEST_F(TranscodeExample, AnOddSizeKeepsEachChromaSampleOfFormatsThatSampleItAlike) {
  const struct {
    uint32_t from, to;
    const char* arguments;
  } cases[] = {{OV_FCC_I420, OV_FCC_YV12, "-i odd.yuv --raw I420:641x361@25 --fourcc YV12 -o out"},
               {OV_FCC_YUYV, OV_FCC_UYVY, "-i odd.yuv --raw YUYV:641x361@25 --fourcc UYVY -o out"}};
  for (const auto& [from, to, arguments] : cases) {
    const std::vector<OvFrame> clip = noiseClip(2, from, 641, 361, OvFramerate(25));
    dir.write("odd.yuv", clipBytes(clip));
    ASSERT_EQ(run(arguments), 0) << errors();
    const std::string written = readFile(dir / "out.raw");
    OvFrame frame = blankFrame(to, 641, 361);
    ASSERT_EQ(written.size(), clip.size() * frame.total_bytes()) << arguments;
    for (size_t i = 0; i < clip.size(); ++i) {
      std::memcpy(frame.plane(), written.data() + i * frame.total_bytes(), frame.total_bytes());
      int moved = 0;
      forEachSample(clip[i], [&](int component, int x, int y) {
        moved += component > 0 && sampleAt(frame, component, x, y) != sampleAt(clip[i], component, x, y);
      });
      EXPECT_EQ(moved, 0) << arguments << ", frame " << i;
    }
  }
}

TEST_F(TranscodeExample, TwoSoundsWithoutAVideoGoToFilesOfTheirOwnThatTheLineNames) {
  const OvPcm first = noisePcm(800, {}, 1);
  const OvPcm second = noisePcm(800, {}, 2);
  dir.write("a.wav", wavOf(first));
  dir.write("b.wav", wavOf(second));

  ASSERT_EQ(run("-i a.wav -i b.wav -o mix"), 0) << errors();
  EXPECT_EQ(readFile(dir / "stdout"), "Writing mix#00.wav and mix#01.wav\nWrote mix#00.wav and mix#01.wav\n");
  EXPECT_TRUE(readWav(dir / "mix#00.wav").samples == pcmBytes(first));
  EXPECT_TRUE(readWav(dir / "mix#01.wav").samples == pcmBytes(second));
}

TEST_F(TranscodeExample, TheReasonIsTheFirstErrorOfTheOpeningThreadWithoutTheCodecsNameAndCode) {
  const struct {
    const char* refusal;
    const char* shown;
  } cases[] = {
      {"[testmxf] Not a clip (-15)", "Not a clip"},
      {"Not a clip (-15)", "Not a clip (-15)"},
  };
  for (const auto [refusal, shown] : cases) {
    const AnyDict content("refusal", refusal, "elsewhere", "[worker] Busy (-1)");
    ASSERT_EQ(XmlParser::storeDict(dir / "clip.mxf", content, "Media", Any()), OV_OK);
    EXPECT_EQ(run("--plugins '" + testPluginFolder() + "' -i clip.mxf -o out.avi"), 1);
    EXPECT_EQ(errors(), "velmora-transcode: cannot open clip.mxf: " + std::string(shown) + "\n");
  }
}

// The message buffer holds only its newest messages, so the reason is found by the count of errors, not by a place.
TEST_F(TranscodeExample, TheReasonIsTheFirstErrorOfTheOpenHoweverManyMessagesCame) {
  const auto messages = [](const char* text, int type, int times) {
    return Any(AnyDict("text", text, "type", type, "times", times));
  };
  const AnyDict opens("messages", AnyVector(messages("Old", OV_LOG_ERROR, 3), messages("Note", OV_LOG_INFO, 100)));
  const struct {
    const char* arguments;
    AnyVector told;
  } cases[] = {
      // The errors of the first input's open are pushed out by those of the second's.
      {"-i opens.mxf -i clip.mxf -o out.avi",
       AnyVector(messages("Reason", OV_LOG_ERROR, 1), messages("Note", OV_LOG_INFO, 97),
                 messages("Later", OV_LOG_ERROR, 3))},
      // The reason itself is pushed out; the debug log has it still.
      {"-i clip.mxf -o out.avi", AnyVector(messages("Reason", OV_LOG_ERROR, 1), messages("Note", OV_LOG_INFO, 250),
                                           messages("Later", OV_LOG_ERROR, 1))},
  };
  ASSERT_EQ(XmlParser::storeDict(dir / "opens.mxf", opens, "Media", Any()), OV_OK);
  for (const auto& [arguments, told] : cases) {
    SCOPED_TRACE(arguments);
    const AnyDict refuses("messages", told, "refusal", "[testmxf] Not a clip (-15)");
    ASSERT_EQ(XmlParser::storeDict(dir / "clip.mxf", refuses, "Media", Any()), OV_OK);
    EXPECT_EQ(run("--plugins '" + testPluginFolder() + "' " + arguments), 1);
    EXPECT_EQ(errors(), "velmora-transcode: cannot open clip.mxf: Reason\n");
  }
}

TEST_F(TranscodeExample, ADecoderThatThrowsIsAnInputThatCannotBeOpened) {
  ASSERT_EQ(XmlParser::storeDict(dir / "clip.mxf", AnyDict("throwsAtOpen", "int"), "Media", Any()), OV_OK);
  EXPECT_EQ(run("--plugins '" + testPluginFolder() + "' -i clip.mxf -o out.avi"), 1);
  EXPECT_EQ(errors(),
            "velmora-transcode: warning: Decoder testmxf could not open clip.mxf, as it threw: unknown exception\n"
            "velmora-transcode: cannot open clip.mxf: Failed to open file 'clip.mxf' using 'testmxf'. unknown "
            "exception\n");
}

// A description or a playlist is tried by more than one importer; the one whose kind it is tells what is missing.
TEST_F(TranscodeExample, TheReasonIsThatOfTheImporterOfTheFilesKind) {
  dir.write("mix.qlx", xmlElement("Metafile", xmlElement("AudioInterleave",
                                                         "<channels><ch><src file='gone.wav' channel='0'/></ch>"
                                                         "</channels>")));
  writeComposition(dir, {{{"MainSound", "lost.wav", 50}}});
  dir.write("empty.yuv", "");
  dir.write("views.mvf",
            xmlElement("Metafile", xmlElement("MultiView", xmlElement("views", "<view src='gone.mxf'/>"))));
  // A clip is known by its folders, which hold no picture, sound or proxy here.
  dir.write("CONTENTS/CLIP/0001AB.XML", "<P2Main/>");
  const struct {
    const char* arguments;
    std::string reason;
  } cases[] = {
      {"-i views.mvf -o out.avi", "cannot open views.mvf: Failed to open gone.mxf\n"},
      {"-i CONTENTS/CLIP/0001AB.XML -o out.avi",
       "cannot open CONTENTS/CLIP/0001AB.XML: [P2Dec]No picture, sound or proxy of clip CONTENTS/CLIP/0001AB.XML "
       "opens\n"},
      {"-i mix.qlx -o out.avi", "cannot open mix.qlx: [mixadec] Failed to open input file gone.wav\n"},
      {"-i cpl.xml -o out.avi",
       "cannot open cpl.xml: [DciDec] Composition playlist cpl.xml cannot be played by dcidec: Failed to open audio "
       "asset lost.wav\n"},
      {"-i empty.yuv --raw I420:32x32@25 -o out.avi", "empty.yuv holds no whole frame\n"},
  };
  for (const auto& [arguments, reason] : cases) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(run(arguments), 1);
    EXPECT_THAT(errors(), HasSubstr(reason));
    EXPECT_EQ(std::ranges::count(errors(), '\n'), 1);
  }
}

TEST_F(TranscodeExample, OptionsReplaceThatFormat) {
  ASSERT_EQ(run("--plugins '" + testPluginFolder() + "' -i " + dir.write("in.tst", "") +
                " --size 32x32 --rate 12.5 --fourcc YUY2 --samplerate 8000 -o out.avi --preset RAW/YUV"),
            0)
      << errors();
  std::vector<OvFrame> expected;
  for (int grey = 16; grey < 26; grey += 2) expected.push_back(flatFrame(OV_FCC_YUYV, 32, 32, {grey, grey, grey}));
  EXPECT_TRUE(readFile(dir / "out.raw") == clipBytes(expected));
  const WavFile wav = readWav(dir / "out.wav");
  EXPECT_EQ(wav.format.sampleRate, 8000);
  EXPECT_EQ(wav.samples.size(), 3200u * 4);
  EXPECT_EQ(readFile(dir / "stdout"), "Writing out.wav and out.raw\nWrote out.wav and out.raw\n");
}

TEST_F(TranscodeExample, WithoutInputItEncodesFiveSecondsOfTheTestSignal) {
  ASSERT_EQ(run("--size 64x36 -o out.avi"), 0) << errors();
  const AviFile avi = readAvi(dir / "out.avi");
  ASSERT_EQ(avi.video->chunks.size(), 125u);
  EXPECT_NE(avi.video->chunks.front(), avi.video->chunks.back());
  EXPECT_EQ(avi.audio->joined().size(), 5u * 44100 * 4);
}

TEST_F(TranscodeExample, FailuresGiveOneLineAndTheirExitCode) {
  dir.write("in.wav", wavOf(noisePcm(100)));
  dir.write("slow.wav", wavOf(noisePcm(300, {.sampleRate = 1})));
  dir.write("nine.wav", wavOfChunks(wavFormatChunk(9, 48000, 16) + riffChunk("data", "")));
  dir.write("cut.wav", wavOfChunks(riffChunk("data", "")));
  dir.write("in.yuv", std::string(32 * 32 * 12, 'x'));  // Whole frames of I420 and of BGR4, so nothing is warned of.
  dir.write("bare", std::string(100, 'x'));
  std::filesystem::create_directory(dir / "folder.wav");
  const struct {
    const char* arguments;
    int code;
    const char* reason;
  } cases[] = {
      {"-i in.wav", 2, "no output"},
      {"-o", 2, "needs a value"},
      {"--fast -o out.avi", 2, "--fast"},
      {"--size 640 -o out.avi", 2, "lacks a 'x'"},
      {"--rate 0 -o out.avi", 2, "not a frame rate"},
      {"-i in.yuv --raw I420:32x32@1/10000 -o out.avi", 2, "'1/10000' is not a frame rate"},
      {"--rate 999999999/1 -o out.avi", 2, "not a frame rate"},
      {"--raw I420:32x32@25 -o out.avi", 2, "needs an input"},
      {"-i missing.wav -o out.avi", 1, "cannot open missing.wav: Failed to open file for reading"},
      {"-i nine.wav -o out.avi", 1, "cannot open nine.wav: WAV format not supported: 9 channels"},
      {"-i cut.wav -o out.avi", 1, "cannot open cut.wav: Failed to parse WAV file"},
      {"-i in.xyz -o out.avi", 1, "cannot open in.xyz: Cannot find appropriate decoder for extension 'xyz'."},
      {"-i folder.wav -o out.avi", 1, "cannot open folder.wav: it is a folder"},
      {"-i bare -o out.avi", 1, "cannot open bare: its name has no extension, which would tell its format"},
      {"--size 46341x46341 -o out.avi", 1, "Can not open transcode link: OvScalerCC::Can not init output frame!"},
      {"--rate 1000000 -o out.avi", 1,
       "cannot change the frame rate from 25 to 1000000: the frame rate converter takes rates above 0.1 and up to "
       "120 frames a second"},
      {"--rate 0.1 -o out.avi", 1, "from 25 to 0.1: the frame rate converter"},
      {"-i in.yuv --raw I420:32x32@1000 --rate 120 -o out.avi", 1, "from 1000 to 120: the frame rate converter"},
      {"-i missing.yuv --raw I420:32x32@25 -o out.avi", 1, "cannot open missing.yuv as raw frames: Can not open file"},
      {"-i in.wav --preset MP9 -o out.avi", 1, "Uncompressed AVI"},
      {"-i in.wav -o in.x", 1, "overwrite"},
      {"-i in.wav -o in.wav/out.x", 1, "in.wav/out.wav"},
      {"-i in.yuv --raw ABCD:32x32@25 -o out.avi", 1, "pixel format"},
      {"-i in.yuv --raw BGR4:32x32@25 --fourcc GRAY -o out.avi", 1, "cannot write GRAY"},
      {"-i slow.wav --samplerate 44100 -o out.wav", 1, "cannot convert 1 Hz to 44100 Hz"},
  };
  for (const auto [arguments, code, reason] : cases) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(run(arguments), code);
    EXPECT_THAT(errors(), HasSubstr(reason));
    EXPECT_EQ(std::ranges::count(errors(), '\n'), 1);
  }
  EXPECT_EQ(run("--help"), 0);
  EXPECT_THAT(readFile(dir / "stdout"), HasSubstr("Usage: velmora-transcode"));
  EXPECT_THAT(readFile(dir / "stdout"), HasSubstr("3 when the output was\nwritten but an input ended early"));
}

TEST_F(TranscodeExample, ARateThatNeedsNoConversionMayLieOutsideTheConvertersRange) {
  dir.write("in.yuv", std::string(32 * 32 * 3 / 2 * 4, 'x'));
  ASSERT_EQ(run("-i in.yuv --raw I420:32x32@1000 --rate 1000 -o out.avi"), 0) << errors();
  const std::string file = readFile(dir / "out.avi");
  EXPECT_EQ(numberAt(file, 32), 1000u) << "microseconds per frame";
  EXPECT_EQ(readAvi(dir / "out.avi").video->chunks.size(), 4u);
}

TEST_F(TranscodeExample, AFileThatCannotBeWrittenIsNamedWithTheSystemsReason) {
  // A disk that is full after 100 KB, which the system tells as a file that is too large. Only a video, so that only
  // one file fails.
  const std::string fullDisk = "trap '' XFSZ; ulimit -f 200 && ";
  dir.write("in.yuv", std::string(100 * 64 * 48 * 3 / 2, 'x'));
  for (const auto& [output, file] : {std::pair("out", "out.raw"), std::pair("out.avi", "out.avi")}) {
    SCOPED_TRACE(output);
    EXPECT_EQ(exitCodeOf(start("-i in.yuv --raw I420:64x48@25 -o " + std::string(output), fullDisk)), 1);
    EXPECT_EQ(errors(), "velmora-transcode: Error in processing: Cannot write " + std::string(file) + ": " +
                            std::strerror(EFBIG) + "\n");
  }
}

// The first error of all tells why a job failed; once so many messages came that the buffer no longer holds it, the
// first error of the job does.
TEST_F(TranscodeExample, AFailedJobIsToldByItsOwnFirstErrorOnceTheFirstOfAllIsPushedOut) {
  const std::string fullDisk = "trap '' XFSZ; ulimit -f 200 && ";
  dir.write("in.yuv", std::string(100 * 64 * 48 * 3 / 2, 'x'));
  const struct {
    int notes;
    std::string reason;
  } cases[] = {
      {10, "Damaged index"},
      {250, "Cannot write out.raw: " + std::string(std::strerror(EFBIG))},
  };
  for (const auto& [notes, reason] : cases) {
    SCOPED_TRACE(notes);
    // An input without streams that opens with errors, and says much else between them.
    const AnyDict noisy("videoStreams", AnyVector(), "audioStreams", AnyVector(), "messages",
                        AnyVector(AnyDict("text", "Damaged index", "type", OV_LOG_ERROR),
                                  AnyDict("text", "Note", "type", OV_LOG_INFO, "times", notes),
                                  AnyDict("text", "Index patched", "type", OV_LOG_ERROR)));
    ASSERT_EQ(XmlParser::storeDict(dir / "noisy.mxf", noisy, "Media", Any()), OV_OK);
    const std::string arguments = "--plugins '" + testPluginFolder() + "' -i in.yuv --raw I420:64x48@25 -i noisy.mxf";
    EXPECT_EQ(exitCodeOf(start(arguments + " -o out", fullDisk)), 1);
    EXPECT_EQ(errors(), "velmora-transcode: Error in processing: " + reason + "\n");
  }
}

// This test's process, another program to the host, removes or cuts the output once the job has written a little of the
// test signal, of which far more is still to come. A cut that lands within one of the job's writes is undone by the
// rest of that write, as the system lengthens the file page by page, so the file is cut again whenever it has grown.
TEST_F(TranscodeExample, AnOutputThatAnotherProgramRemovesOrCutsWhileItIsWrittenFailsTheJob) {
  const auto started = [&](const std::string& file) {
    struct stat status {};
    return stat((dir / file).c_str(), &status) == 0 && status.st_size > 100000;
  };
  // Without collecting its exit code.
  const auto runs = [](pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  };
  for (const std::string file : {"out.avi", "out.raw"}) {
    for (const bool cut : {false, true}) {
      SCOPED_TRACE(file + (cut ? " cut" : " removed"));
      std::filesystem::remove(dir / file);
      const pid_t child = start("-o " + file);
      while (!started(file) && runs(child)) continue;
      ASSERT_EQ(cut ? truncate((dir / file).c_str(), 1000) : unlink((dir / file).c_str()), 0);
      while (cut && runs(child)) {
        if (started(file)) truncate((dir / file).c_str(), 1000);
      }
      EXPECT_EQ(exitCodeOf(child), 1);
      EXPECT_THAT(errors(), HasSubstr(file + " was removed, replaced or cut short by another program"));
      EXPECT_THAT(readFile(dir / "stdout"), testing::Not(HasSubstr("Wrote")));
    }
  }
}

// A device has no length of its own to compare with what was written.
TEST_F(TranscodeExample, WritesAnAviToADevice) {
  EXPECT_EQ(run("--preset \"Uncompressed AVI\" -o /dev/null"), 0) << errors();
  EXPECT_EQ(readFile(dir / "stdout"), "Wrote /dev/null\n");
}

TEST_F(TranscodeExample, AnExistingOutputIsReplacedOnlyWhenAsked) {
  replacesOutputs = false;
  const OvPcm first = noisePcm(800, {}, 1);
  const OvPcm second = noisePcm(800, {}, 2);
  dir.write("a.wav", wavOf(first));
  dir.write("b.wav", wavOf(second));
  dir.write("exist.avi", "precious");
  dir.write("mix#01.wav", "a channel of before");

  const struct {
    const char* arguments;
    const char* existing;
  } refused[] = {{"-i a.wav -o exist.avi", "exist.avi"}, {"-i a.wav -i b.wav -o mix", "mix#01.wav"}};
  for (const auto [arguments, existing] : refused) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(run(arguments), 1);
    EXPECT_THAT(errors(), HasSubstr(std::string(existing) + " exists; -y or --overwrite replaces it"));
  }
  EXPECT_EQ(readFile(dir / "exist.avi"), "precious");
  EXPECT_EQ(readFile(dir / "mix#01.wav"), "a channel of before");
  EXPECT_FALSE(std::filesystem::exists(dir / "mix#00.wav"));

  // The preset gives both names the same file, which it names first.
  ASSERT_EQ(run("-i a.wav -o take.1"), 0) << errors();
  EXPECT_EQ(readFile(dir / "stdout"), "Writing take.wav\nWrote take.wav\n");
  EXPECT_EQ(run("-i b.wav -o take.2"), 1);
  EXPECT_THAT(errors(), HasSubstr("take.wav exists"));
  EXPECT_TRUE(readWav(dir / "take.wav").samples == pcmBytes(first));

  for (const char* option : {"-y", "--overwrite"}) {
    ASSERT_EQ(run(std::string(option) + " -i b.wav -o take.2"), 0) << errors();
    EXPECT_TRUE(readWav(dir / "take.wav").samples == pcmBytes(second));
  }
  ASSERT_EQ(run("-y -i a.wav -o exist.avi"), 0) << errors();
  EXPECT_TRUE(readAvi(dir / "exist.avi").audio->joined() == pcmBytes(first));
}

// An audio mix gives samples of 32 bits, of which the raw audio encoder writes the upper 24: those of a 16-bit file,
// each shifted up by eight bits.
TEST_F(TranscodeExample, ASoundDeeperThanTheOutputCanBeIsWrittenAsDeepAsItCan) {
  const OvPcm sound = noisePcm(600);
  dir.write("a.wav", wavOf(sound));
  dir.write("mix.qlx", xmlElement("Metafile", xmlElement("AudioInterleave",
                                                         "<channels><ch><src file='a.wav' channel='0'/></ch>"
                                                         "<ch><src file='a.wav' channel='1'/></ch></channels>")));
  ASSERT_EQ(run("-i mix.qlx -o out.wav"), 0) << errors();
  EXPECT_EQ(readFile(dir / "stdout"), "Wrote out.wav, its sound in 24 bits a sample, of the input's 32\n");
  const WavFile wav = readWav(dir / "out.wav");
  EXPECT_EQ(wav.format.bytesPerSample, 3);
  const std::string samples = pcmBytes(sound);
  std::string shifted;
  for (size_t at = 0; at < samples.size(); at += 2) shifted += '\0' + samples.substr(at, 2);
  EXPECT_TRUE(wav.samples == shifted);
}

TEST_F(TranscodeExample, AJobRefusedOneOfItsOutputsLeavesEveryFileAsItWas) {
  dir.write("clip.yuv", std::string(10 * 64 * 48 * 3 / 2, 'x'));
  dir.write("small.wav", wavOf(noisePcm(4800)));
  dir.write("keep.raw", "raw frames of before");
  dir.write("keep.wav", "a sound of before");
  // Another program's lock.
  const int held = open((dir / "keep.raw").c_str(), O_RDWR | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &whole), 0);

  EXPECT_EQ(run("-i clip.yuv --raw I420:64x48@25 -i small.wav -o keep"), 1);
  close(held);
  EXPECT_THAT(errors(), HasSubstr("Output file 'keep.raw' is being written by another process"));
  EXPECT_EQ(readFile(dir / "keep.raw"), "raw frames of before");
  EXPECT_EQ(readFile(dir / "keep.wav"), "a sound of before");
}

// Every output is found writable before any is emptied, and the one that is not is named with the system's reason.
TEST_F(TranscodeExample, AJobWithAnOutputThatCannotBeOpenedLeavesEveryOtherAsItWas) {
  dir.write("clip.yuv", std::string(10 * 64 * 48 * 3 / 2, 'x'));
  dir.write("small.wav", wavOf(noisePcm(4800)));
  const struct {
    std::string arguments, folder;
    std::vector<std::string> kept;
  } cases[] = {
      {"-i clip.yuv --raw I420:64x48@25 -i small.wav -o pair", "pair.raw", {"pair.wav"}},
      {"-i small.wav -i small.wav -i small.wav -i small.wav -i small.wav -o sd",
       "sd#03.wav",
       {"sd#00.wav", "sd#01.wav", "sd#02.wav", "sd#04.wav"}},
  };
  for (const auto& [arguments, folder, kept] : cases) {
    SCOPED_TRACE(arguments);
    std::filesystem::create_directory(dir / folder);
    for (const std::string& name : kept) dir.write(name, name + " of before");

    EXPECT_EQ(run(arguments), 1);
    EXPECT_EQ(errors(), "velmora-transcode: cannot write the output: Unable to open output file " + folder + ": " +
                            std::strerror(EISDIR) + "\n");
    for (const std::string& name : kept) EXPECT_EQ(readFile(dir / name), name + " of before");
  }
}

TEST_F(TranscodeExample, AnInputThatEndsEarlyIsKeptAndWarnedOf) {
  // 3000 stereo frames of 16 bits after a header of 44 bytes, and frames of 64 x 36 x 1.5 = 3456 bytes.
  const OvPcm sound = noisePcm(3000);
  const std::string wav = wavOf(sound);
  dir.write("cut.wav", wav.substr(0, 44 + 1500 * 4));
  dir.write("header.wav", wav.substr(0, 44));
  const std::vector<OvFrame> clip = noiseClip(2, OV_FCC_I420, 64, 36, OvFramerate::f25p());
  dir.write("cut.yuv", clipBytes(clip) + std::string(1000, 'x'));
  // A read that found less than the header promised has the code of its own; a header without samples gives nothing
  // to read, and the part of a frame is no frame.
  constexpr int kEndedEarly = 3;
  const struct {
    const char* arguments;
    const char* warning;
    int code;
  } cases[] = {
      {"-i cut.wav -o out.wav", "cut.wav ends early: 1500 of its 3000 sample frames are missing", kEndedEarly},
      {"-i header.wav -o out.wav", "header.wav ends early: 3000 of its 3000 sample frames are missing", 0},
      {"-i cut.yuv --raw I420:64x36@25 -o out.avi",
       "cut.yuv ends in part of a frame: its last 1000 bytes, short of a frame of 3456, are left out", 0},
  };
  for (const auto [arguments, warning, code] : cases) {
    SCOPED_TRACE(arguments);
    ASSERT_EQ(run(arguments), code) << errors();
    EXPECT_THAT(readFile(dir / "stdout"), testing::StartsWith("Wrote out."));
    EXPECT_THAT(errors(), testing::StartsWith("velmora-transcode: warning: " + std::string(warning)));
    EXPECT_EQ(std::ranges::count(errors(), '\n'), 1);
  }
  // What is there is kept.
  EXPECT_TRUE(readAvi(dir / "out.avi").video->joined() == clipBytes(clip));
  ASSERT_EQ(run("-i cut.wav -o out.wav"), kEndedEarly);
  EXPECT_TRUE(readWav(dir / "out.wav").samples == pcmBytes(sound).substr(0, 1500 * 4));

  // A playlist of the cut file, which plays the 0.0625 s that its header declares, gives what the file holds.
  writeComposition(dir, {{{"MainSound", "cut.wav", 1, "", "16 1"}}});
  ASSERT_EQ(run("-i cpl.xml -o out.wav"), kEndedEarly) << errors();
  EXPECT_TRUE(readWav(dir / "out.wav").samples == pcmBytes(sound).substr(0, 1500 * 4));
  EXPECT_THAT(errors(), HasSubstr("velmora-transcode: warning: cut.wav ends early: 1500 of its 3000"));
  EXPECT_THAT(errors(), HasSubstr("velmora-transcode: warning: cpl.xml ends early: cut.wav holds 0.03 of the 0.06 s"));

  // Also when the job cannot go on.
  EXPECT_EQ(run("-i cut.wav --preset none -o out.wav"), 1);
  EXPECT_THAT(errors(), testing::MatchesRegex("velmora-transcode: warning: [^\n]*cut.wav ends early[^\n]*\n"
                                              "velmora-transcode: there is no preset 'none'[^\n]*\n"));
}

TEST_F(TranscodeExample, APipeIsRefusedAtOnce) {
  for (const char* name : {"p.wav", "p.yuv", "p.srt"}) ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0);
  const struct {
    const char* arguments;
    const char* reason;
  } cases[] = {
      {"-i p.wav -o out.wav",
       "cannot open p.wav: Cannot open 'p.wav': it is a pipe, and inputs are read only from files."},
      {"-i p.srt -o out.avi", "cannot open p.srt: Cannot open 'p.srt': it is a pipe"},
      {"-i p.yuv --raw I420:64x36@25 -o out.avi", "cannot open p.yuv as raw frames: Can not open file: it is a pipe"},
  };
  for (const auto [arguments, reason] : cases) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(runWithin(arguments, 10), 1);
    EXPECT_THAT(errors(), HasSubstr(reason));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out.wav") || std::filesystem::exists(dir / "out.avi"));
}

TEST_F(TranscodeExample, PluginsThatCannotServeAreWarnedOfAndTheOthersServe) {
  // A copy is a library of its own, which the loader does not take for the test plug-in that follows it.
  dir.write("plugins/a_plugin.so", readFile(testPluginPath()));
  dir.write("plugins/b_plugin.so", "not a library");
  ASSERT_EQ(mkfifo((dir / "plugins/c_plugin.so").c_str(), 0600), 0);
  std::filesystem::create_symlink(testPluginPath(), dir / "plugins/d_plugin.so");

  ASSERT_EQ(runWithin("--plugins plugins -i in.tst -o out.avi", 10, "TEST_PLUGIN_THROWS=int "), 0) << errors();
  EXPECT_EQ(readFile(dir / "stdout"), "Wrote out.avi\n");
  EXPECT_EQ(
      errors(),
      "velmora-transcode: warning: Plug-in plugins/a_plugin.so refused: its plugin_init threw: unknown exception\n"
      "velmora-transcode: warning: Plug-in plugins/b_plugin.so refused: it cannot be loaded as a library: file "
      "too short\n"
      "velmora-transcode: warning: Plug-in plugins/c_plugin.so refused: it is not a regular file\n");
}

TEST_F(TranscodeExample, AnOutputUnderFourPixelsFailsBeforeAnyFileIsMade) {
  dir.write("in.yuv", clipBytes(noiseClip(2, OV_FCC_I420, 64, 36, OvFramerate::f25p())));
  for (const char* size : {"2x2", "65535x1", "64x2"}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(run("-i in.yuv --raw I420:64x36@25 --size " + std::string(size) + " -o out.avi"), 1);
    EXPECT_THAT(errors(), HasSubstr("Scaler does not support size smaller that 4 pixels"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.avi"));
  }
}

TEST_F(TranscodeExample, CtrlCSigtermAndSighupEachLeaveAWellFormedFile) {
  // Hours of black, in a file that takes no room.
  constexpr size_t kFrames = 1000000;
  std::filesystem::resize_file(dir.write("in.yuv", ""), kFrames * 32 * 32 * 3);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t child = startWritingAvi("-i in.yuv --raw BGR3:32x32@25");
    kill(child, signal);

    EXPECT_EQ(exitCodeOf(child), 1);
    EXPECT_EQ(errors(), "velmora-transcode: interrupted; the output is incomplete\n");
    EXPECT_LT(readAvi(dir / "out.avi").video->chunks.size(), kFrames);
  }

  // As under `nohup`: a hang-up that the host was started to ignore does not end the job.
  const pid_t child = startWritingAvi("-i in.yuv --raw BGR3:32x32@25", "trap '' HUP; ");
  EXPECT_TRUE(outlives(child, SIGHUP)) << "the job ended on the ignored SIGHUP";
  kill(child, SIGTERM);
  EXPECT_EQ(exitCodeOf(child), 1);
  EXPECT_EQ(errors(), "velmora-transcode: interrupted; the output is incomplete\n");
}

TEST_F(TranscodeExample, ASecondSignalEndsAJobThatIsStuckInACodecAtOnce) {
  ASSERT_EQ(XmlParser::storeDict(dir / "clip.mxf", AnyDict("hangAtFrame", 0), "Media", Any()), OV_OK);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t child = startWritingAvi("--plugins '" + testPluginFolder() + "' -i clip.mxf");
    EXPECT_TRUE(outlives(child, signal)) << "the job should still be waiting for the codec";
    kill(child, signal);
    EXPECT_EQ(exitCodeOf(child), 1);
    EXPECT_EQ(errors(), "velmora-transcode: interrupted again; the output is incomplete\n");
  }
}

}  // namespace
