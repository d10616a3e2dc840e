// Jobs whose outputs collide, and jobs that cannot open.

#include <fcntl.h>
#include <linux/capability.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include <future>

#include "tests/support/files.h"
#include "tests/support/job.h"
#include "tests/support/riff.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr int kTestPlugin = -1;

// A file that its muxer writes itself, files of a muxer that writes one for each stream, and one through the file sink.
struct Output {
  const char* name;
  int profile;  // Or kTestPlugin.
  const char* pipeFile;
  const char* file;  // That the job writes.
};

constexpr Output kAvi{"Avi", OV_PROFILE_AVI_RAW, "out.avi", "out.avi"};

void PrintTo(const Output& output, std::ostream* out) { *out << output.name; }

class SharedOutput : public JobTest {
 protected:
  explicit SharedOutput(const Output& output = kAvi) : _output(output) {
    transcoder.setEncoder(nullptr);
    pipe = makePipe(clip[0]);
    transcoder.setEncoder(pipe.get());
    linkStreams(rawInput(clip));
  }

  CodecPtr<OvEncodePipe> makePipe(const OvFrame& format) const {
    CodecPtr<OvEncodePipe> made(OvEncodePipe::create());
    const bool ours = _output.profile == kTestPlugin;
    EXPECT_EQ(made->applyPreset(ours ? OV_PROFILE_H264_MAIN : _output.profile), OV_OK);
    if (ours) {
      EXPECT_EQ(made->setMuxer(kMuxer.c_str()), OV_OK);
    }
    made->setFilename(dir / _output.pipeFile);
    EXPECT_EQ(made->addStream(OV_STREAM_VIDEO, ours ? Any(kVideoEncoder) : Any()), 0);
    for (const auto& [name, value] : formatOf(format)) made->videoEncoder(0)->setParam(name.c_str(), value);
    return made;
  }

  std::string file() const { return dir / _output.file; }

  void expectWritten() const {
    if (_output.profile == kTestPlugin) {
      EXPECT_THAT(readFile(file()), testing::HasSubstr("V0;V1;V2;V3;V4;V5;"));
    } else if (_output.profile == OV_PROFILE_AVI_RAW) {
      const AviFile avi = readAvi(file());
      ASSERT_TRUE(avi.video);
      EXPECT_TRUE(avi.video->joined() == clipBytes(clip));
    } else {
      EXPECT_TRUE(readFile(file()) == clipBytes(clip));
    }
  }

  const std::vector<OvFrame> clip = noiseClip(6, OV_FCC_I420, 64, 48, OvFramerate::f25p());

 private:
  const Output _output;
};

class TwoJobs : public SharedOutput, public testing::WithParamInterface<Output> {
 protected:
  TwoJobs() : SharedOutput(GetParam()) {}
};

TEST_P(TwoJobs, TheSecondOnTheFileOfARunningOneFailsAtOpenAndLeavesItWhole) {
  // The first job waits with its file open until the second has tried.
  std::promise<void> triedSecond;
  transcoder.hook = [tried = triedSecond.get_future().share()](const std::string& event) {
    if (event == "muxClose") tried.wait();
    return 0;
  };
  ASSERT_EQ(transcoder.transcode(false), OV_OK);

  const std::vector<OvFrame> other = noiseClip(4, OV_FCC_I420, 32, 24, OvFramerate::f25p());
  const CodecPtr<OvEncodePipe> otherPipe = makePipe(other[0]);
  RecordingTranscoder second;
  second.setEncoder(otherPipe.get());
  ASSERT_GE(second.link(rawInput(other, "other.yuv"), OV_STREAM_VIDEO, 0, 0), 0);

  EXPECT_EQ(second.transcode(true), OV_ERR_FILE_WRITE);
  EXPECT_EQ(second.errorDesc(), "Output file '" + file() + "' is being written by another job");
  EXPECT_THAT(second.events(), IsEmpty());
  triedSecond.set_value();

  transcoder.waitFor("done 0");
  transcoder.stop();
  expectWritten();
  // Once the first job is done, the file is free.
  EXPECT_EQ(second.transcode(true), OV_OK) << second.errorDesc();
}

INSTANTIATE_TEST_SUITE_P(Outputs, TwoJobs,
                         testing::Values(kAvi, Output{"RawStreams", OV_PROFILE_RAW, "out.x", "out.raw"},
                                         Output{"FileSink", kTestPlugin, "out.tst", "out.tst"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SharedOutput, AJobRefusesAFileThatAnotherProcessWritesAndLeavesItAsItWas) {
  const std::string path = dir.write("out.avi", "another process writes this");
  ASSERT_EQ(path, file());
  int toChild[2];
  int fromChild[2];
  ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Holds the lock that every writer takes on the whole of the file, until the test closes its end of the pipe.
    close(toChild[1]);
    const int file = open(path.c_str(), O_WRONLY);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const bool locked = file >= 0 && fcntl(file, F_OFD_SETLK, &whole) == 0;
    const char ready = locked ? 'y' : 'n';
    char end = 0;
    _exit(write(fromChild[1], &ready, 1) == 1 && read(toChild[0], &end, 1) == 0 ? 0 : 1);
  }
  close(toChild[0]);
  close(fromChild[1]);
  char ready = 0;
  ASSERT_EQ(read(fromChild[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'y');

  // Every other file that the job would write is left as it was too, its log among them.
  transcoder.setParam("writeLogfile", 1);
  const std::string log = dir.write("out.avi.log", "the log of an earlier job");
  EXPECT_EQ(transcoder.transcode(true), OV_ERR_FILE_WRITE);
  EXPECT_EQ(transcoder.errorDesc(), "Output file '" + path + "' is being written by another process");
  EXPECT_THAT(transcoder.events(), IsEmpty());
  EXPECT_EQ(readFile(path), "another process writes this");
  EXPECT_EQ(readFile(log), "the log of an earlier job");

  close(toChild[1]);
  close(fromChild[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();
  expectWritten();
}

TEST_F(SharedOutput, AProgramThatAHostStartsMeanwhileKeepsNoHoldOnTheFile) {
  std::promise<void> holding;
  std::promise<void> started;
  transcoder.hook = [&holding, started = started.get_future().share()](const std::string& event) {
    if (event != "muxClose") return 0;
    holding.set_value();
    started.wait();
    return 0;
  };
  ASSERT_EQ(transcoder.transcode(false), OV_OK);
  holding.get_future().wait();
  // Started as a host might, with every descriptor that is not closed on exec.
  pid_t child = 0;
  char program[] = "sleep";
  char seconds[] = "60";
  char* arguments[] = {program, seconds, nullptr};
  ASSERT_EQ(posix_spawnp(&child, program, nullptr, nullptr, arguments, environ), 0);
  started.set_value();
  transcoder.waitFor("done 0");
  transcoder.stop();

  transcoder.hook = nullptr;
  EXPECT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();
  expectWritten();
  kill(child, SIGKILL);
  EXPECT_EQ(waitpid(child, nullptr, 0), child);
}

// Another program's lock on the whole of a file, as every writer takes it.
int lockElsewhere(const std::string& path) {
  const int held = open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  EXPECT_EQ(fcntl(held, F_OFD_SETLK, &whole), 0);
  return held;
}

class SplitOutputs : public JobTest {};

// Takes from this thread the rights to pass over the permissions of files, so that a job run by root meets them as a
// user's would; a process without those rights has nothing to take.
class WithoutFileRights {
 public:
  WithoutFileRights() { _set(false); }
  WithoutFileRights(const WithoutFileRights&) = delete;
  WithoutFileRights& operator=(const WithoutFileRights&) = delete;
  ~WithoutFileRights() { _set(true); }

 private:
  static void _set(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) return;
    for (const unsigned right : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      data[0].effective =
          on ? data[0].effective | (data[0].permitted & CAP_TO_MASK(right)) : data[0].effective & ~CAP_TO_MASK(right);
    }
    EXPECT_EQ(syscall(SYS_capset, &header, data), 0);
  }
};

// A file that may not be written, or a missing one in a folder that may not be written, is refused before any other
// output is emptied.
TEST_F(SplitOutputs, AnOutputThatMayNotBeWrittenIsRefusedAndEveryFileKept) {
  const std::vector<OvFrame> clip = noiseClip(3, OV_FCC_I420, 64, 48, OvFramerate::f25p());
  const OvPcm sound = noisePcm(4800, {2, 2});
  const struct { const char *folder, *readOnly; } cases[] = {{"plain", "plain/pair.raw"}, {"closed", "closed"}};
  for (const auto& [folder, readOnly] : cases) {
    SCOPED_TRACE(readOnly);
    const std::string kept = dir.write(std::string(folder) + "/pair.wav", "a sound of before");
    if (readOnly != std::string_view(folder)) dir.write(readOnly, "a picture of before");
    chmod((dir / readOnly).c_str(), 0555);
    useOutput(OV_PROFILE_RAW, std::string(folder) + "/pair.x", {formatOf(clip[0])}, {formatOf(sound)});
    linkStreams(rawInput(clip));
    linkStreams(wavInput(sound));
    {
      const WithoutFileRights user;
      EXPECT_EQ(transcoder.transcode(true), OV_ERR_FILE_WRITE);
    }
    EXPECT_EQ(transcoder.errorDesc(),
              "Unable to open output file " + dir / folder + "/pair.raw: " + std::strerror(EACCES));
    EXPECT_EQ(readFile(kept), "a sound of before");
    if (readOnly != std::string_view(folder)) {
      EXPECT_EQ(readFile(dir / readOnly), "a picture of before");
    }
    // So that a user who is not root can clear the folder away.
    chmod((dir / readOnly).c_str(), 0755);
  }
}

// A WAV file for each channel is an output of its own: the job holds each before it empties any file, and names the
// one that another program holds.
TEST_F(SplitOutputs, AJobRefusedOneOfTheChannelFilesNamesItAndLeavesEveryFileAsItWas) {
  const std::vector<OvFrame> clip = noiseClip(3, OV_FCC_I420, 64, 48, OvFramerate::f25p());
  const OvPcm sound = noisePcm(4800, {2, 2});
  useOutput(OV_PROFILE_RAW, "keep.x", {formatOf(clip[0])}, {formatOf(sound)});
  pipe->muxer()->setParam("splitAudio", 1);
  linkStreams(rawInput(clip));
  linkStreams(wavInput(sound));
  transcoder.setParam("writeLogfile", 1);
  const std::vector<std::string> names{"keep#00.wav", "keep#01.wav", "keep.x.log"};
  for (const std::string& name : names) dir.write(name, name + " of before");
  const int held = lockElsewhere(dir / "keep#01.wav");

  EXPECT_EQ(transcoder.transcode(true), OV_ERR_FILE_WRITE);
  close(held);
  EXPECT_EQ(transcoder.errorDesc(), "Output file '" + dir / "keep#01.wav" + "' is being written by another process");
  for (const std::string& name : names) EXPECT_EQ(readFile(dir / name), name + " of before") << name;
  EXPECT_FALSE(std::filesystem::exists(dir / "keep.raw"));
  EXPECT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();
  for (const char* name : {"keep#00.wav", "keep#01.wav"}) EXPECT_EQ(readFileAt(dir / name, 0, 4), "RIFF") << name;
}

// A file for each channel or each frame is an output like any other, which may not be an input.
TEST_F(SplitOutputs, AChannelOrFrameFileThatIsAnInputIsRefusedAndLeftAsItWas) {
  const std::vector<OvFrame> clip = noiseClip(3, OV_FCC_I420, 64, 48, OvFramerate::f25p());
  const OvPcm sound = noisePcm(4800, {2, 2});
  const struct {
    const char *output, *input, *split;
  } cases[] = {{"sp.x", "sp#01.wav", "splitAudio"}, {"x.raw", "x#2.raw", "splitVideo"}};
  for (const auto& [output, input, split] : cases) {
    SCOPED_TRACE(split);
    const bool audio = std::string_view(split) == "splitAudio";
    useOutput(OV_PROFILE_RAW, output, {formatOf(clip[0])},
              audio ? std::vector{formatOf(sound)} : std::vector<AnyDict>());
    pipe->muxer()->setParam(split, 1);
    linkStreams(rawInput(clip, audio ? "in.yuv" : input));
    if (audio) linkStreams(wavInput(sound, input));
    const std::string before = readFile(dir / input);

    EXPECT_EQ(transcoder.transcode(true), OV_ERR_FILE_WRITE);
    EXPECT_EQ(transcoder.errorDesc(), "Output file '" + dir / input + "' would overwrite an input");
    EXPECT_TRUE(readFile(dir / input) == before);
  }
}

// Each file of a frame is tried at open, so that one that cannot be written is refused, with its reason, before any
// frame is written.
TEST_F(SplitOutputs, AFrameFileThatCannotBeWrittenIsRefusedBeforeAnyFrameIs) {
  const std::vector<OvFrame> clip = noiseClip(3, OV_FCC_I420, 64, 48, OvFramerate::f25p());
  dir.write("fr#0.raw", "a frame of before");
  dir.write("fr#2.raw", "another frame of before");
  const int held = lockElsewhere(dir / "fr#2.raw");
  useOutput(OV_PROFILE_RAW, "fr.raw", {formatOf(clip[0])}, {});
  pipe->muxer()->setParam("splitVideo", 1);
  linkStreams(rawInput(clip));

  EXPECT_EQ(transcoder.transcode(true), OV_ERR_FILE_WRITE);
  EXPECT_EQ(transcoder.errorDesc(), "Output file '" + dir / "fr#2.raw" + "' is being written by another process");
  close(held);
  EXPECT_EQ(readFile(dir / "fr#0.raw"), "a frame of before");
  EXPECT_FALSE(std::filesystem::exists(dir / "fr#1.raw"));

  std::filesystem::remove(dir / "fr#2.raw");
  std::filesystem::create_directory(dir / "fr#1.raw");
  EXPECT_EQ(transcoder.transcode(true), OV_ERR_FAILED);
  EXPECT_EQ(transcoder.errorDesc(), "Unable to open output video file " + dir / "fr#1.raw: " + std::strerror(EISDIR));
  EXPECT_EQ(readFile(dir / "fr#0.raw"), "a frame of before");

  std::filesystem::remove(dir / "fr#1.raw");
  EXPECT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(readFile(dir / ovFormat("fr#%d.raw", i)) == clipBytes({clip[i]})) << i;
}

// The files of the frames that are tried are those in the folder, however many frames the input says it has.
TEST_F(SplitOutputs, ALongInputMakesNoLongListOfFrameFiles) {
  useOutput(OV_PROFILE_RAW, "long.raw", {formatOf(noiseClip(1, OV_FCC_I420, 64, 48, OvFramerate::f25p())[0])}, {});
  pipe->muxer()->setParam("splitVideo", 1);
  transcoder.link(testInput({{"frames", INT32_MAX}}), OV_STREAM_VIDEO, 0, 0);
  // Numbers up to INT32_MAX - 1 take ten digits.
  const std::string taken = dir.write("long#0000000002.raw", "a frame of before");
  const int held = lockElsewhere(taken);

  EXPECT_EQ(transcoder.transcode(true), OV_ERR_FILE_WRITE);
  close(held);
  EXPECT_EQ(transcoder.errorDesc(), "Output file '" + taken + "' is being written by another process");
  EXPECT_EQ(readFile(taken), "a frame of before");

  transcoder.hook = [frames = 0](const std::string& event) mutable { return int(event == "process" && ++frames == 4); };
  transcoder.clearRecords();
  EXPECT_EQ(transcoder.transcode(true), OV_OK);
  EXPECT_THAT(transcoder.events(), testing::Contains("done 1"));
  EXPECT_EQ(readFile(taken).size(), 64u * 48 * 3 / 2);
}

// With two passes the encode pipe opens in the job.
class FailedOpen : public JobTest, public testing::WithParamInterface<std::tuple<std::string, bool>> {};

TEST_P(FailedOpen, LeavesNoMediaFileBehindAndTouchesNoOther) {
  const auto& [event, twoPasses] = GetParam();
  useTestOutput();
  OvDecodePipe* input = testInput();
  transcoder.link(input, OV_STREAM_VIDEO, 0, 0, withFilter("testvfilter"));
  transcoder.link(input, OV_STREAM_AUDIO, 0, 0);
  transcoder.setParam("writeLogfile", 1);
  transcoder.setParam("twoPass", twoPasses);
  const std::string neighbour = dir.write("out.tst.keep", "not the job's");
  control().fail(event, OV_ERR_FILE_WRITE);

  EXPECT_NE(transcoder.transcode(true), OV_OK);
  // The log is the user's record of the failure, and stays.
  EXPECT_THAT(dir.names(), ElementsAre("out.tst.keep", "out.tst.log"));
  EXPECT_EQ(readFile(neighbour), "not the job's");

  // The same job, able to open, still writes its files.
  control().clearRule(event);
  EXPECT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();
  EXPECT_THAT(dir.names(), ElementsAre("out.tst", "out.tst.keep", "out.tst.log"));
}

// An output that was there before is the user's: a job that emptied it and then failed to open leaves it, empty, and
// takes away only what it made.
TEST_F(JobTest, AFailedOpenRemovesNoOutputThatWasThereBefore) {
  useTestOutput();
  OvDecodePipe* input = testInput();
  transcoder.link(input, OV_STREAM_VIDEO, 0, 0);
  const std::string output = dir.write("out.tst", "a take of before");
  control().fail(std::string(OV_PLUGIN_H264_ENCODER) + ".open", OV_ERR_FILE_WRITE);

  EXPECT_NE(transcoder.transcode(true), OV_OK);
  EXPECT_TRUE(std::filesystem::exists(output));
}

INSTANTIATE_TEST_SUITE_P(Components, FailedOpen,
                         testing::Combine(testing::Values("testvfilter.open", std::string(OV_PLUGIN_TS_MUXER) + ".open",
                                                          std::string(OV_PLUGIN_H264_ENCODER) + ".open",
                                                          std::string(OV_PLUGIN_MPEG_AUDIO_ENCODER) + ".open"),
                                          testing::Bool()));

}  // namespace
