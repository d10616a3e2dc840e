// Every scan takes two seconds, so each test covers all that one run can show.

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/base/log_level.h"
#include "core/batch/watch_processor.h"
#include "core/packages/audio_mix_setup.h"
#include "core/preset/preset_manager.h"
#include "tests/core/batch/fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/packages.h"
#include "tests/support/pcm.h"
#include "tests/support/riff.h"

namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

// The stream closes with the statement, so the file has grown by the time the call returns.
void appendTo(const std::string& file) { std::ofstream(file, std::ios::app) << "more"; }

// A test adds targets, puts files into the folder "in", opens it and runs process(). What has to
// last from one run to the next is kept in `input` and `task`, since process() makes a new
// processor each time.
class WatchFolder : public BatchTest {
 protected:
  WatchFolder() { fs::create_directory(dir / "in"); }

  // Stores the output folder, as a path inside the test's directory, and any further options with
  // the preset itself. The order of the calls gives the targets their numbers, which
  // outputFilename() and createEncoder() take.
  void addTarget(OvPreset preset, const std::string& folder, AnyDict target = {}) {
    target.set("outputFolder", dir / folder);
    preset.set("__target__", target);
    task.append(preset);
  }

  static OvPreset builtin(int profile) { return ovPresetMgr()->builtinPreset(ovPresetMgr()->findByProfile(profile)); }

  /// Writes WAV files that take `sound` unchanged.
  OvPreset wavPreset(bool split = false) {
    // sound(0) lends only its format, which the other seeds share; that is why any of the sounds
    // goes through unchanged. The filename is a filler, as the task names the outputs.
    useOutput(OV_PROFILE_RAW, "unused", {}, {formatOf(sound(0))});
    pipe->muxer()->setParam("splitAudio", split);
    return OvPreset(pipe.get(), "wav");
  }

  OvPreset testPreset() {
    useTestOutput();
    return OvPreset(pipe.get(), "test");
  }

  // The same seed has to give the same samples, as holds() makes the sound anew to compare it with
  // a file.
  static OvPcm sound(unsigned seed) { return noisePcm(3000, {}, seed); }
  void drop(const std::string& name, unsigned seed) { dir.write("in/" + name, wavOf(sound(seed))); }
  // Compares the samples and not the whole file, so a header written differently does not matter.
  bool holds(const std::string& name, unsigned seed) { return readWav(dir / name).samples == pcmBytes(sound(seed)); }

  // Sorted because a directory is listed in no fixed order. Listing a folder that does not exist
  // throws, so a test that expects an empty "out" also shows that the folder was created.
  std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / folder)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
  }

  // The destination is passed as a pointer, and without an argument it points to an empty Any, not
  // to null.
  int open(int mode, const Any& moveTo = Any()) { return input.open(dir / "in", mode, &moveTo); }
  int process() { return OvWatchProcessor().process(input, task); }

  OvWatchFolderInput input;
  OvWatchTask task;
};

TEST_F(WatchFolder, RefusesFoldersThatCannotWork) {
  EXPECT_EQ(input.open(dir / "missing", OV_WFINPUT_DELETE), OV_ERR_FILE_READ);
  // Moving needs a destination, and none is given here.
  EXPECT_EQ(input.open(dir / "in", OV_WFINPUT_MOVE), OV_ERR_INVALID_ARG);
  // A link that leads back to the watched folder is the same folder under another name, so sources
  // cannot be moved there.
  fs::create_directory_symlink(dir / "in", dir / "alias");
  EXPECT_EQ(open(OV_WFINPUT_MOVE, dir / "alias"), OV_ERR_INVALID_ARG);
  // No open has succeeded up to here, so the calls that need an open folder have to refuse.
  EXPECT_EQ(input.scan(), OV_ERR_STATE);
  EXPECT_EQ(input.fileProcessed(), OV_ERR_STATE);
  EXPECT_FALSE(input.nextFile().isValid());

  addTarget(builtin(OV_PROFILE_RAW), "out", {{"presetSubfolder", 1}});
  ASSERT_EQ(task.createOutputFolders(), OV_OK);
  EXPECT_TRUE(fs::is_directory(dir / "out/RAW/YUV"));
  // Only the last part of the source's path counts, and only its last extension is replaced:
  // "a.b.avi" becomes "a.b.raw" in the subfolder of the preset.
  EXPECT_EQ(task.outputFilename(0, "/else/where/a.b.avi", "raw"), dir / "out/RAW/YUV/a.b.raw");
  // With "presetSubfolder" the preset's name becomes part of the path. Names that climb out of the
  // output folder, with either kind of slash, must fail the run; the listing below shows that they
  // created nothing.
  for (const char* name : {"..", "../escaped", "a\\..\\..\\escaped"}) {
    task.preset(0).set("name", name);
    EXPECT_EQ(process(), OV_ERR_FAILED) << name;
  }
  EXPECT_THAT(dir.names(), ElementsAre("alias", "in", "out"));
}

TEST_F(WatchFolder, QueuesOnlyRegularFilesThatHaveSettled) {
  // An empty file, a file in a subfolder, a pipe, a name with a backslash and a name that is not
  // valid UTF-8: none of these may be counted below.
  dir.write("in/empty.wav", "");
  dir.write("in/folder/inner.wav", "data");
  ASSERT_EQ(mkfifo((dir / "in/pipe.wav").c_str(), 0600), 0);
  dir.write("in/folder\\inner.wav", "data");
  dir.write("in/not \xff text.wav", "data");
  const std::string settled = dir.write("in/settled.wav", "data");
  const std::string growing = dir.write("in/growing.wav", "data");
  const std::string filling = dir.write("in/filling.wav", "data");
  {
    // The thread changes both files every 10 ms for as long as open() scans. One grows, the other
    // keeps its size and only gets a new time, so either change has to count as unsettled. The
    // jthread stops and joins at the end of the block, before the checks.
    const std::jthread writer([&](std::stop_token stop) {
      for (; !stop.stop_requested(); std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        appendTo(growing);
        fs::last_write_time(filling, fs::file_time_type::clock::now());
      }
    });
    ASSERT_EQ(input.open(Any(dir / "in").toWString(), OV_WFINPUT_REMEMBER), OV_OK);
  }
  ASSERT_EQ(input.nrFiles(), 1);
  EXPECT_EQ(input.nextFile().utf8(), settled);

  ASSERT_EQ(input.fileProcessed(), OV_OK);
  LogCapture log;
  // The two unsettled files are still listed as waiting, although nrFiles() did not count them.
  // The finished one is remembered with its MD5.
  input.debugDump();
  EXPECT_THAT(log.lines(), ElementsAre("Watch folder input, dump, 2 files in que, 1 files processed",
                                       "Files in que:", "  filling.wav", "  growing.wav",
                                       "Processed files:", testing::StartsWith("  settled.wav, md5=")));
}

TEST_F(WatchFolder, ASourceIsDeletedOnlyWhenEveryTargetHasSucceeded) {
  addTarget(wavPreset(), "out");
  addTarget(testPreset(), "out");
  drop("a.wav", 1);
  dir.write("in/b.wav", "no decoder opens this");
  drop("c.wav", 3);
  // Hits the second file that reaches this muxer: a.wav has closed its output by then, b.wav never
  // opens, so it is c.wav that fails.
  control().raise(kMuxer + ".close", 1);
  ASSERT_EQ(open(OV_WFINPUT_DELETE), OV_OK);

  // Counted by target and not by source: a.wav succeeds twice and c.wav once, which makes 3; b.wav
  // fails twice and c.wav once, which makes the other 3.
  EXPECT_EQ(process(), OV_ERR_FAILED);
  EXPECT_THAT(namesIn("in"), ElementsAre("b.wav", "c.wav"));
  EXPECT_TRUE(holds("out/a.wav", 1) && holds("in/c.wav", 3));
  EXPECT_TRUE(sameBytes(readFile(dir / "out/a.tst"), pcmBytes(sound(1))));
  EXPECT_THAT(userMessages(OV_LOG_INFO),
              Contains("Watch folder processing finished, transcoded 3 files, failed 3 files"));

  // Those that failed come back when they change, and when the input is opened again.
  drop("b.wav", 2);
  // Only b.wav has changed, so the scan brings back that one. Opening again also brings back
  // c.wav, which failed unchanged.
  input.scan();
  EXPECT_EQ(input.nrFiles(), 1);
  open(OV_WFINPUT_DELETE);
  EXPECT_EQ(input.nrFiles(), 2);
}

TEST_F(WatchFolder, ASourceStaysWithoutATargetAndOnAFullDisk) {
  drop("a.wav", 1);
  open(OV_WFINPUT_DELETE);
  // Nothing failed, but nothing was transcoded either, so the source must not be deleted. The
  // check at the end covers this run too.
  EXPECT_EQ(process(), OV_OK);

  addTarget(wavPreset(), "out");
  open(OV_WFINPUT_DELETE);
  // The output would take 44 + 3000 * 4 = 12044 bytes, so it cannot be written in full. The source
  // was written before the limit applies.
  const FileSizeLimit full(5000);
  EXPECT_EQ(process(), OV_ERR_FAILED);
  EXPECT_TRUE(holds("in/a.wav", 1));
}

TEST_F(WatchFolder, ASourceThatCannotBeOpenedFailsTheRunAndStays) {
#ifdef VPTR_CHECK_NEEDS_DESCRIPTORS
  // The fault tests make the same open fail in these builds.
  GTEST_SKIP() << "the check of dynamic types needs free descriptors";
#endif
  addTarget(wavPreset(), "out");
  drop("a.wav", 1);
  // Opened while descriptors are still to be had, so the scan works and the failure falls into the
  // run.
  open(OV_WFINPUT_DELETE);
  {
    // The block gives the descriptors back before holds() has to open the file.
    const NoFreeDescriptors none;
    EXPECT_EQ(process(), OV_ERR_FAILED);
  }
  EXPECT_TRUE(holds("in/a.wav", 1));
  EXPECT_THAT(userMessages(OV_LOG_ERROR), Contains("Failed to open " + (dir / "in/a.wav")));
  EXPECT_THAT(userMessages(OV_LOG_INFO),
              Contains("Watch folder processing finished, transcoded 0 files, failed 1 files"));
}

TEST_F(WatchFolder, ASourceStaysWhenPartOfItWasNotRead) {
  addTarget(wavPreset(), "out");
  dir.write("in/damaged.tst", "clip");
  // The clip opens but breaks off while its samples are read, so an output may exist although the
  // source was not read to its end.
  control().fail("testdec.readSamples", OV_ERR_FILE_READ, 2);
  // A header that declares no samples, followed by the bytes of a whole sound, as if the header
  // had never been completed.
  dir.write("in/unfinished.wav", wavOf(pcmOf({})) + pcmBytes(sound(1)));
  open(OV_WFINPUT_DELETE);
  // The result is left unchecked, because this test is about the sources, which have to stay.
  process();
  EXPECT_THAT(namesIn("in"), ElementsAre("damaged.tst", "unfinished.wav"));
  EXPECT_THAT(userMessages(OV_LOG_WARNING), Contains(testing::HasSubstr("damaged.tst could be read")));
}

TEST_F(WatchFolder, ASourceThatEndsEarlyStaysWithoutAnOutputUntilItIsWhole) {
  addTarget(wavPreset(), "out");
  // A copy that pauses: 1000 of its 3000 stereo frames of 16 bits, after a header of 44 bytes.
  const std::string whole = wavOf(sound(1));
  dir.write("in/a.wav", whole.substr(0, 44 + 1000 * 4));
  ASSERT_EQ(open(OV_WFINPUT_DELETE), OV_OK);
  EXPECT_EQ(process(), OV_ERR_FAILED);
  EXPECT_THAT(namesIn("in"), ElementsAre("a.wav"));
  EXPECT_THAT(namesIn("out"), IsEmpty());
  EXPECT_THAT(userMessages(OV_LOG_WARNING),
              Contains(testing::StartsWith(dir / "in/a.wav ends early: 2000 of its 3000 sample frames are missing")));
  EXPECT_THAT(userMessages(OV_LOG_INFO),
              Contains("Watch folder processing finished, transcoded 0 files, failed 1 files"));
  // A file that stays short is not taken again and again.
  input.scan();
  EXPECT_EQ(input.nrFiles(), 0);

  // The copy goes on to its end.
  dir.write("in/a.wav", whole);
  input.scan();
  EXPECT_EQ(process(), OV_OK);
  EXPECT_THAT(namesIn("in"), IsEmpty());
  // The failed run left nothing behind, so the name is still free and the output is not called
  // a_1.wav.
  EXPECT_THAT(namesIn("out"), ElementsAre("a.wav"));
  EXPECT_TRUE(holds("out/a.wav", 1));
}

TEST_F(WatchFolder, AMixWhoseSourceEndsEarlyStaysWithoutAnOutput) {
  addTarget(wavPreset(), "out");
  // The short file lies outside the watched folder. The source that is watched is the mix, whose
  // own file is complete, so the shortage can only be found in what it refers to.
  dir.write("a.wav", wavOf(sound(1)).substr(0, 44 + 1000 * 4));
  OvAudioMixDecSetup mix;
  mix.setNrOutChannels(2);
  mix.setInFileNames(AnyVector(dir / "a.wav"));
  for (int channel = 0; channel < 2; ++channel) mix.setWeight(channel, 0, 0, channel, 1.0);
  ASSERT_EQ(mix.save(dir / "in/mix.qlx"), OV_OK);
  ASSERT_EQ(open(OV_WFINPUT_DELETE), OV_OK);
  EXPECT_EQ(process(), OV_ERR_FAILED);
  EXPECT_THAT(namesIn("in"), ElementsAre("mix.qlx"));
  EXPECT_THAT(namesIn("out"), IsEmpty());
  EXPECT_THAT(userMessages(OV_LOG_WARNING), Contains(testing::StartsWith(dir / "a.wav ends early")));
  EXPECT_THAT(userMessages(OV_LOG_INFO),
              Contains("Watch folder processing finished, transcoded 0 files, failed 1 files"));
}

TEST_F(WatchFolder, ACompositionWhoseSoundEndsEarlyStaysWithoutAnOutput) {
  addTarget(wavPreset(), "out");
  // The playlist plays 1 s of a file whose header declares 3000 frames of 48 kHz, of which it holds 1000.
  std::string wav = wavOf(sound(1));
  // Writes the data size into the last 4 bytes of the 44-byte header: 48000 * 4 = 192000 bytes, or
  // 1 s of stereo at 16 bits. The file is then cut after 1000 frames.
  wav.replace(40, 4, le32(48000 * 4));
  dir.write("in/short.wav", wav.substr(0, 44 + 1000 * 4));
  // The composition is made in a folder of its own, and its two XML files are then moved in beside
  // the sound that they name.
  TempDir assets;
  fs::rename(writeComposition(assets, {{{"MainSound", "short.wav", 1, "", "1 1"}}}), dir / "in/cpl.xml");
  fs::rename(assets / "ASSETMAP.xml", dir / "in/ASSETMAP.xml");
  ASSERT_EQ(open(OV_WFINPUT_DELETE), OV_OK);
  EXPECT_EQ(process(), OV_ERR_FAILED);
  EXPECT_THAT(namesIn("in"), ElementsAre("ASSETMAP.xml", "cpl.xml", "short.wav"));
  EXPECT_THAT(namesIn("out"), IsEmpty());
  // 1000 of 48000 frames are 0.0208 s, given as 0.02.
  EXPECT_THAT(userMessages(OV_LOG_WARNING),
              Contains(dir / "in/cpl.xml ends early: " + dir / "in/short.wav holds 0.02 of the 1.00 s that it plays"));
}

TEST_F(WatchFolder, AJobWhoseSourceShrinksLeavesNoOutputAndFails) {
  addTarget(testPreset(), "out");
  addTarget(testPreset(), "out");
  // Long enough to be still in work when the first samples reach the encoder: 960000 frames, cut
  // to 1000 by the hook below.
  dir.write("in/a.wav", wavOf(noisePcm(960000)));
  std::atomic<bool> cut = false;
  control().on(kAudioEncoder + ".writePcm", [&](const OvCodec&, const Any&) {
    // exchange() lets only the first call cut the file, whichever job or thread it comes from; the
    // flag also proves afterwards that the hook has run.
    if (!cut.exchange(true)) fs::resize_file(dir / "in/a.wav", 44 + 4000);
    return OV_OK;
  });
  open(OV_WFINPUT_DELETE);
  // Two targets fail on the first take and again on the second, which makes the 4 failures counted
  // below.
  EXPECT_EQ(process(), OV_ERR_FAILED);
  EXPECT_TRUE(cut);
  EXPECT_THAT(namesIn("in"), ElementsAre("a.wav"));
  EXPECT_THAT(namesIn("out"), IsEmpty());
  // Changed, it is taken again at once, and now ends early.
  EXPECT_THAT(userMessages(OV_LOG_INFO),
              Contains("Watch folder processing finished, transcoded 0 files, failed 4 files"));
}

TEST_F(WatchFolder, ASourceThatChangesIsTakenAgainBeforeItIsDeleted) {
  addTarget(testPreset(), "out");
  drop("a.wav", 1);
  drop("b.wav", 2);
  // The first changes while it is transcoded, the second while it waits.
  control().on(kMuxer + ".close", [&](const OvCodec&, const Any&) {
    // The hook removes its own rule, so the outputs that follow close without changing the sources
    // again.
    control().clearRule(kMuxer + ".close");
    drop("a.wav", 3);
    drop("b.wav", 4);
    return OV_OK;
  });
  open(OV_WFINPUT_DELETE);
  EXPECT_EQ(process(), OV_OK);
  EXPECT_THAT(namesIn("in"), IsEmpty());
  // The first take of a.wav had written a.tst when the source changed, so the second take becomes
  // a_1.tst with sound 3. b.wav had not been started and is transcoded once, as sound 4.
  ASSERT_THAT(namesIn("out"), ElementsAre("a.tst", "a_1.tst", "b.tst"));
  EXPECT_TRUE(sameBytes(readFile(dir / "out/a_1.tst"), pcmBytes(sound(3))));
  EXPECT_TRUE(sameBytes(readFile(dir / "out/b.tst"), pcmBytes(sound(4))));
}

TEST_F(WatchFolder, OutputsInTheWatchedFolderReplaceNothingAndAreNoSources) {
  addTarget(wavPreset(), "in");
  addTarget(wavPreset(), "in");
  addTarget(wavPreset(true), "split");
  drop("a.wav", 1);
  // A link to nothing still occupies its name. Writing through it would create "elsewhere", which
  // is checked below.
  fs::create_symlink(dir / "elsewhere", dir / "in/a_2.wav");
  dir.write("split/a#01.wav", "older");
  open(OV_WFINPUT_DELETE);
  EXPECT_EQ(process(), OV_OK);

  // a.wav was the source and is deleted. The first target took a_1.wav, a_2.wav is the link, and
  // the second target went on to a_3.wav.
  EXPECT_THAT(namesIn("in"), ElementsAre("a_1.wav", "a_2.wav", "a_3.wav"));
  EXPECT_TRUE(holds("in/a_1.wav", 1) && holds("in/a_3.wav", 1));
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  // One of the split files was there before, so the whole set moves on to a_1, including #00,
  // whose first name was free.
  EXPECT_THAT(namesIn("split"), ElementsAre("a#01.wav", "a_1#00.wav", "a_1#01.wav"));
  EXPECT_EQ(readFile(dir / "split/a#01.wav"), "older");
  open(OV_WFINPUT_DELETE);
  // The outputs lie in the watched folder, yet a new open() must not take them for sources, or the
  // folder would feed itself.
  EXPECT_EQ(input.nrFiles(), 0);
}

TEST_F(WatchFolder, EveryFileOfARawOutputGetsAFreeName) {
  addTarget(builtin(OV_PROFILE_RAW), "out");
  dir.write("in/a.tst", "clip");
  dir.write("out/a.wav", "older");
  open(OV_WFINPUT_REMEMBER);
  EXPECT_EQ(process(), OV_OK);
  EXPECT_THAT(userMessages(OV_LOG_INFO), Contains("   ->" + dir / "out/a_1.raw"));
  // The raw output writes a .raw and a .wav file. Only a.wav was taken, but both move on to a_1,
  // so that the pair keeps a common name.
  EXPECT_THAT(namesIn("out"), ElementsAre("a.wav", "a_1.raw", "a_1.wav"));
  EXPECT_EQ(readFile(dir / "out/a.wav"), "older");
  EXPECT_THAT(namesIn("in"), ElementsAre("a.tst"));
}

TEST_F(WatchFolder, OddNamesStayInTheirFoldersAndAMovedSourceSparesItsOutput) {
  addTarget(wavPreset(), "out");
  // Without its extension this name is "..", which must stay a plain name and not lead to the
  // parent folder.
  drop("...wav", 1);
  drop("c:%s \xff.wav", 2);
  // Read with the backslash as a separator, this would mean the up.wav written below. It is not
  // taken as a source and stays where it is.
  drop("..\\up.wav", 3);
  dir.write("up.wav", "outside");
  ASSERT_EQ(open(OV_WFINPUT_MOVE, dir / "out"), OV_OK);
  EXPECT_EQ(process(), OV_OK);

  EXPECT_THAT(namesIn("in"), ElementsAre("..\\up.wav"));
  // The sources are moved into the folder that also gets the outputs. Both would have the same
  // name there, so one of the two goes by "_1" and neither replaces the other.
  EXPECT_THAT(namesIn("out"), ElementsAre("...wav", ".._1.wav", "c:%s \xff.wav", "c:%s \xff_1.wav"));
  EXPECT_TRUE(holds("out/.._1.wav", 1) && holds("out/c:%s \xff.wav", 2));
  EXPECT_THAT(dir.names(), ElementsAre("in", "out", "up.wav"));
  EXPECT_EQ(readFile(dir / "up.wav"), "outside");
}

TEST_F(WatchFolder, MovesToAnotherFileSystemAndKeepsTheSourceWhenThatFails) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "No second file system";
  // A plain rename cannot cross from one file system to another, so the move has to copy the file
  // and then remove the source.
  const TempDir done("/dev/shm");
  done.write("a.wav", "older");
  drop("a.wav", 1);
  drop("b.wav", 2);
  // A folder with the name of the second file blocks its move, while the older file of the first
  // is replaced.
  fs::create_directory(done / "b.wav");
  ASSERT_EQ(open(OV_WFINPUT_MOVE, done.path()), OV_OK);
  // No transcoding is needed here: each call finishes the file at the head of the queue, a.wav and
  // then b.wav.
  EXPECT_EQ(input.fileProcessed(), OV_OK);
  EXPECT_EQ(readFile(done / "a.wav"), wavOf(sound(1)));
  EXPECT_EQ(input.fileProcessed(), OV_ERR_FILE_WRITE);
  EXPECT_THAT(namesIn("in"), ElementsAre("b.wav"));
}

TEST_F(WatchFolder, AnEncoderGetsTheStreamsThatFitAndTheTargetsStandard) {
  OvDecodePipe* source = clip("a.tst", {AnyDict(), AnyDict()}, {AnyDict(), AnyDict()});
  addTarget(builtin(OV_PROFILE_AVI_RAW), "out", {{"pal", 1}});
  addTarget(builtin(OV_PROFILE_H264_MAIN), "out", {{"pal", 1}});
  // A preset with a name and a profile but no settings behind it, from which no encoder can be
  // made.
  addTarget(OvPreset(OV_PROFILE_DV, "gone"), "out");

  const CodecPtr<OvEncodePipe> avi(task.createEncoder(0, source));
  // The source has two streams of each kind, and the AVI output takes the one video and the one
  // audio stream that it has room for.
  EXPECT_EQ(std::pair(avi->nrVideoStreams(), avi->nrAudioStreams()), std::pair(1, 1));
  // Both targets ask for PAL, but for the raw AVI preset this must neither be applied nor be
  // announced in the log.
  EXPECT_THAT(userMessages(OV_LOG_INFO), testing::Not(Contains("setting PAL mode")));
  const CodecPtr<OvEncodePipe> h264(task.createEncoder(1, source));
  EXPECT_EQ(h264->getParam("pal"), 1);
  EXPECT_EQ(task.createEncoder(2, source), nullptr);
  EXPECT_THAT(userMessages(OV_LOG_ERROR), Contains("Failed to crerate encode pipe for preset gone"));
}

}  // namespace
