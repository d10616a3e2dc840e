/*
 * Drives the splitters that write a stream of units to files: OvBsSplitVideo, with a file for each
 * unit or one for all, and OvBsSplitAudio, with WAV files or compressed audio as it comes. Tests
 * call init with a dictionary, push units through the input and then read the files back. For WAV,
 * room for a header is left at the start and filled in only on STREAM_END_CODE, so that command
 * must come before a header is expected. Several tests let the disk, another program or another
 * splitter interfere in between, then check writeFailed, the log and the bytes left behind.
 */
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "core/base/fourcc.h"
#include "core/base/status.h"
#include "core/media/split_audio_stream.h"
#include "core/media/split_video_stream.h"
#include "tests/support/assertions.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/riff.h"
#include "tests/support/streams.h"

namespace {

using testing::ElementsAre;

/// Runs a command of the system, as another program that meddles with a file would, and waits until it has ended.
void runProgram(std::vector<std::string> arguments) {
  // The pointers refer to the strings of the by-value parameter, which live until the function
  // returns; the list must end with a null pointer. A failed ASSERT leaves only this function, not
  // the test that called it.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arguments[0];
}

// Gives each test a temporary folder, an observer and one splitter of each kind. Members are
// destroyed in reverse order, so the splitters go before the observer and the folder that they may
// still use.
class Splitters : public testing::Test {
 protected:
  AnyDict wavParams(int channels, int bits, bool split) const {
    return AnyDict("outfilename", dir / "mix.wav", "channels", channels, "bitsPerSample", bits, "samplerate", 48000,
                   "split", split);
  }

  static bool writeUnit(OvBufStream& stream, uint32_t id, std::string_view bytes) {
    // The bytes go in first and are then announced as one unit with their id and size. A stream
    // that does not take all the bytes makes this return false, and nothing is announced.
    if (copyIn(stream.input(), bytes) != bytes.size()) return false;
    sendInfo(stream.input(), id, uint32_t(bytes.size()));
    return true;
  }

  const TempDir dir;
  IdRecorder observer;
  OvBsSplitVideo video;
  OvBsSplitAudio audio;
};

TEST_F(Splitters, VideoUnitsGoToNumberedFilesOrToOne) {
  const std::string units[] = {patternBytes(700, 1), patternBytes(900, 2)};
  EXPECT_EQ(video.registerObserver(&observer), OV_OK);
  EXPECT_EQ(video.registerObserver(&observer), OV_ERR_FAILED);
  // The same splitter is initialised three times without a destroy in between; each time the
  // numbering starts again at 0. Three digits give clip#000, the default gives clip#0, and without
  // splitting both units go to clip.264.
  for (AnyDict params : {AnyDict("nrDigits", 3), AnyDict(), AnyDict("split", 0)}) {
    params.update(AnyDict("outfilename", dir / "clip.264", "size", 1000, "chunk", 100));
    ASSERT_EQ(video.init(params), OV_OK);
    for (const std::string& unit : units) EXPECT_TRUE(writeUnit(video, VIDEO_AU_CODE, unit));
  }
  video.destroy(0);

  EXPECT_FALSE(video.writeFailed());
  EXPECT_THAT(dir.names(), ElementsAre("clip#0.264", "clip#000.264", "clip#001.264", "clip#1.264", "clip.264"));
  EXPECT_EQ(readFile(dir / "clip#0.264"), units[0]);
  EXPECT_EQ(readFile(dir / "clip#001.264"), units[1]);
  EXPECT_EQ(readFile(dir / "clip.264"), units[0] + units[1]);
  // The observer stays registered across the three calls of init: 3 runs of 2 units give 6 ids.
  EXPECT_EQ(observer.ids, std::vector<uint32_t>(6, VIDEO_AU_CODE));
  EXPECT_ASSERTION(video.init(AnyDict("outfilename", 5)));
}

TEST_F(Splitters, AUnitThatCannotBeSavedStopsTheVideoStream) {
  const struct {
    AnyDict params;
    std::string message;
  } cases[] = {{AnyDict("outfilename", dir / "no/clip.x"), "Failed to open " + dir / "no/clip#0.x."},
               {AnyDict("outfilename", dir / "clip.x", "png", 1, "FOURCC", OV_FCC_BGR3, "width", 64, "height", 64),
                "Failed to write to " + dir / "clip#0.png."}};
  for (const auto& [params, message] : cases) {
    const LogCapture log;
    // The init succeeds although the folder does not exist, because a numbered file is opened only
    // when its unit comes. In the second case it also clears the failure of the first, or the next
    // write would be refused.
    ASSERT_EQ(video.init(params), OV_OK);
    // The unit that cannot be saved is itself accepted; the failure shows only in the refusal of
    // the one after it. As a picture of 64 x 64 in BGR3 it would need 12288 bytes.
    EXPECT_TRUE(writeUnit(video, VIDEO_AU_CODE, "less than a frame"));
    EXPECT_FALSE(writeUnit(video, VIDEO_AU_CODE, "refused"));
    EXPECT_TRUE(video.writeFailed());
    EXPECT_TRUE(log.contains("[split writer] " + message));
  }
}

TEST_F(Splitters, WavHeadersArePlainOrExtensible) {
  const std::string samples = patternBytes(360);
  // The "fact" chunk counts the samples of all channels together. Samples of 20 bits take 3 bytes,
  // so 360 bytes are 120 samples; with 16 bits and 6 channels they are 180.
  const auto extensible = [](int channels, int bits, uint32_t count) {
    return wavFormatChunk(channels, 48000, bits, 0) + riffChunk("fact", le32(count));
  };
  const struct {
    int channels, bits;
    std::string chunks;
  } cases[] = {{2, 16, wavFormatChunk(2, 48000, 16)}, {2, 20, extensible(2, 20, 120)}, {6, 16, extensible(6, 16, 180)}};
  for (const auto& [channels, bits, chunks] : cases) {
    ASSERT_EQ(audio.init(wavParams(channels, bits, false)), OV_OK);
    writeUnit(audio, AUDIO_AU_CODE, samples);
    sendCommand(audio.input(), STREAM_END_CODE);
    EXPECT_EQ(readFile(dir / "mix.wav"), wavOfChunks(chunks + riffChunk("data", samples)));
  }

  ASSERT_EQ(audio.init(wavParams(2, 16, false)), OV_OK);
  writeUnit(audio, AUDIO_AU_CODE, samples);
  audio.destroy(1);
  // Without the end command the header stays as the 44 zero bytes left for it, with the samples
  // behind them.
  EXPECT_EQ(readFile(dir / "mix.wav"), std::string(44, '\0') + samples);
}

TEST_F(Splitters, ChannelsStayApartHoweverTheRecordsAreCut) {
  for (const int bytes : {2, 3}) {
    const OvPcm pcm = noisePcm(40000, {7, bytes});
    const std::string samples = pcmBytes(pcm);
    ASSERT_EQ(audio.init(wavParams(7, bytes * 8, true)), OV_OK);
    // The cut at 100 bytes falls inside a sample frame: with 2 bytes a sample it is 7 frames of 14
    // and 2 bytes over, with 3 it is 4 frames of 21 and 16 over, which even splits a sample. The
    // rest must be carried into the next record.
    writeUnit(audio, AUDIO_AU_CODE, samples.substr(0, 100));
    writeUnit(audio, AUDIO_AU_CODE, samples.substr(100));
    sendCommand(audio.input(), STREAM_END_CODE);

    for (int channel = 0; channel < 7; ++channel) {
      const std::string path = dir / ovFormat("mix#%02d.wav", channel);
      EXPECT_TRUE(readWav(path).samples == pcmBytes(pcmOf(channelOf(pcm, channel), {1, bytes}))) << channel;
      EXPECT_EQ(std::filesystem::file_size(path), 40000u * bytes + (bytes == 2 ? 44 : 80));
    }
  }
}

// A hole stands for the gigabytes of silence between the first samples and the last, so the file takes little room.
TEST_F(Splitters, WavFilesPastFourGigabytesTakeTheWideForm) {
  constexpr uint64_t kLimit = uint64_t{1} << 32;
  const std::string first = patternBytes(4800, 1);  // Whole sample frames of every case.
  const std::string last = patternBytes(2400, 2);
  // The RIFF size field holds the length less 8. A length of 2^32 + 7 gives 2^32 - 1, the largest
  // that fits, and one byte more calls for the wide form.
  const struct {
    int channels, bits;
    uint64_t length;  // With the usual header, of 44 or 80 bytes.
  } cases[] = {{2, 16, kLimit + 7}, {2, 16, kLimit + 8}, {1, 8, kLimit + 80 + 12345}, {8, 24, kLimit + 80 + 24 * 5000}};
  for (const auto& [channels, bits, length] : cases) {
    SCOPED_TRACE(testing::Message() << channels << " channels of " << bits << " bits, " << length << " bytes");
    const std::string path = dir / "mix.wav";
    ASSERT_EQ(audio.init(wavParams(channels, bits, false)), OV_OK);
    writeUnit(audio, AUDIO_AU_CODE, first);
    // Growing the file leaves a hole, and the last samples are appended behind it, all before the
    // end command makes the splitter write the header from the length it finds.
    std::filesystem::resize_file(path, length - last.size());
    std::ofstream(path, std::ios::binary | std::ios::app) << last;
    sendCommand(audio.input(), STREAM_END_CODE);
    EXPECT_FALSE(audio.writeFailed());

    const bool plain = channels == 2 && bits == 16;
    // A plain header is 12 + 24 + 8 = 44 bytes; the extensible one is 12 + 48 + 12 + 8 = 80, with
    // a longer format chunk and the "fact" chunk.
    const size_t usual = plain ? 44 : 80;
    const uint64_t data = length - usual;
    const uint32_t block = channels * bits / 8;
    std::string chunks = plain ? wavFormatChunk(2, 48000, 16) : wavFormatChunk(channels, 48000, bits, 0);
    // The count is capped at what 32 bits hold: one channel of 8 bits has 2^32 + 12345 samples
    // here and gets the largest value instead.
    if (!plain) chunks += riffChunk("fact", le32(uint32_t(std::min<uint64_t>(data / block * channels, ~0u))));
    if (length - 8 < kLimit) {
      EXPECT_EQ(std::filesystem::file_size(path), length);
      EXPECT_EQ(readFileAt(path, 0, usual),
                "RIFF" + le32(uint32_t(length - 8)) + "WAVE" + chunks + "data" + le32(data));
      EXPECT_TRUE(readFileAt(path, usual, first.size()) == first);
      continue;
    }
    // The sizes that no longer fit are in the "ds64" chunk, which comes first.
    EXPECT_EQ(std::filesystem::file_size(path), length + 36);
    // The extra 36 bytes are the "ds64" chunk, 8 of head and 28 of content, so all samples lie 36
    // bytes further on than when they were written.
    const std::string header = readFileAt(path, 0, usual + 36);
    EXPECT_EQ(header.substr(0, 20), "RF64" + le32(~0u) + "WAVE" + "ds64" + le32(28));
    EXPECT_EQ(numberAt(header, 20, 8), length + 36 - 8);
    EXPECT_EQ(numberAt(header, 28, 8), data);
    EXPECT_EQ(numberAt(header, 36, 8), data / block);
    EXPECT_EQ(header.substr(44), le32(0) + chunks + "data" + le32(~0u));
    EXPECT_TRUE(readFileAt(path, usual + 36, first.size()) == first);
    // Asking for one byte more than expected proves that the file ends here.
    EXPECT_TRUE(readFileAt(path, length + 36 - last.size(), last.size() + 1) == last);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // Blocks are counted in units of 512 bytes. Moving the samples by plain copying would write
    // out the zeros of the hole and take gigabytes.
    EXPECT_LT(status.st_blocks * 512, 16 << 20) << "the hole was filled";
  }
}

TEST_F(Splitters, AudioRefusesImpossibleFormatsAndReportsAMissingHeader) {
  for (const AnyDict& params : {wavParams(0, 16, false), wavParams(2, 0, false), wavParams(33, 16, true)}) {
    EXPECT_EQ(audio.init(params), OV_ERR_FAILED);
    EXPECT_FALSE(audio.inited());
  }
  // The format is checked before any file is created.
  EXPECT_THAT(dir.names(), ElementsAre());

  const LogCapture log;
  ASSERT_EQ(audio.init(wavParams(2, 16, false)), OV_OK);
  std::filesystem::remove(dir / "mix.wav");
  // What another program put in its place is not the file written, and gets no header.
  dir.write("mix.wav", "another program's");
  sendCommand(audio.input(), STREAM_END_CODE);
  // Destroying after the failed end must not report the failure again: the message is counted once
  // below.
  audio.destroy(0);
  EXPECT_TRUE(audio.writeFailed());
  EXPECT_EQ(log.count("[split writer] Failed to write to " + dir / "mix.wav."), 1);
  EXPECT_EQ(readFile(dir / "mix.wav"), "another program's");
}

// A file that another program cut while samples still came would grow again with zeros where it was cut; one cut
// after the last would lack them. Neither is reported as written, nor gets a header.
TEST_F(Splitters, AudioFileThatAnotherProgramCutsIsNotWritten) {
  const std::string piece = patternBytes(64 * 1024, 3);
  for (const bool beforeTheLastPiece : {true, false}) {
    SCOPED_TRACE(beforeTheLastPiece ? "before the last piece" : "after the last piece");
    const LogCapture log;
    OvBsSplitAudio splitter;
    ASSERT_EQ(splitter.init(wavParams(2, 16, false)), OV_OK);
    const std::vector<std::string> meddling = {"truncate", "-s", "1000", dir / "mix.wav"};
    for (int i = 0; i < 4; ++i) {
      if (i == 3 && beforeTheLastPiece) runProgram(meddling);
      writeUnit(splitter, AUDIO_AU_CODE, piece);
    }
    if (!beforeTheLastPiece) runProgram(meddling);
    sendCommand(splitter.input(), STREAM_END_CODE);
    splitter.destroy(0);
    EXPECT_TRUE(splitter.writeFailed());
    EXPECT_TRUE(log.contains(dir / "mix.wav" + " was removed, replaced or cut short by another program"));
    EXPECT_NE(readFileAt(dir / "mix.wav", 0, 4), "RIFF");
  }
}

// A full disk: each file of the set ends with the sample frames that all of them hold, as a stop would have left them,
// and the message tells the system's reason.
TEST_F(Splitters, AudioFilesThatTheDiskCannotHoldEndWithTheSamplesThatAllOfThemHold) {
  // Pieces of 12346 bytes are 2057 frames of 6 bytes and 4 bytes over, so every write but a third
  // of them ends within a frame.
  constexpr size_t kRoom = 100000;
  constexpr size_t kPiece = 12346;
  const OvPcm pcm = noisePcm(96000, {3, 2});
  const std::string samples = pcmBytes(pcm);
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "a file for each channel" : "one file");
    const LogCapture log;
    {
      // The splitter is declared after the limit and so is destroyed while it still holds; the
      // limit ends with this block, before the files are read.
      const FileSizeLimit fullDisk(kRoom);
      OvBsSplitAudio splitter;
      ASSERT_EQ(splitter.init(wavParams(3, 16, split)), OV_OK);
      // Pieces of an odd length, so that the disk refuses within a sample frame.
      for (size_t at = 0; at < samples.size(); at += kPiece)
        writeUnit(splitter, AUDIO_AU_CODE, samples.substr(at, kPiece));
      sendCommand(splitter.input(), STREAM_END_CODE);
      splitter.destroy(0);
      EXPECT_TRUE(splitter.writeFailed());
    }
    const std::vector<std::string> names = split ? std::vector<std::string>{"mix#00.wav", "mix#01.wav", "mix#02.wav"}
                                                 : std::vector<std::string>{"mix.wav"};
    const size_t fileBlock = split ? 2 : 6;
    const size_t header = split ? 44 : 80;
    // The file that the disk refused first holds the most whole sample frames that fit the room after its header; the
    // others of a set may lack the piece that it got.
    const size_t most = (kRoom - header) / fileBlock;
    const size_t frames = readWav(dir / names[0]).samples.size() / fileBlock;
    EXPECT_LE(frames, most);
    // One file must reach the maximum exactly. In a set, a piece brings each file up to 12346 / 6
    // + 1 = 2058 frames, and that many may be missing.
    EXPECT_GE(frames + (split ? kPiece / 6 + 1 : 0), most);
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string expected = pcmBytes(split ? pcmOf(channelOf(pcm, int(i)), {1, 2}) : pcm);
      // All files are compared with the frame count of the first, so one that is longer or shorter
      // than the others fails.
      EXPECT_TRUE(readWav(dir / names[i]).samples == expected.substr(0, frames * fileBlock)) << names[i];
    }
    EXPECT_TRUE(log.contains("[split writer] Failed to write to " + dir / names[0] + ": " + std::strerror(EFBIG)));
    for (const std::string& name : names) std::filesystem::remove(dir / name);
  }
}

// Every file is held before any is emptied, so that a refusal of one leaves the others as they were.
TEST_F(Splitters, AudioRefusedOneOfItsFilesLeavesEveryFileAsItWas) {
  dir.write("mix#00.wav", "the first of before");
  dir.write("mix#01.wav", "the second of before");
  OvBsSplitAudio other;
  // This splitter holds the second file open, so the init below can take the first but not the
  // second.
  ASSERT_EQ(other.init(AnyDict("outfilename", dir / "mix#01.wav", "isPcm", 0)), OV_OK);
  const LogCapture log;
  EXPECT_EQ(audio.init(wavParams(2, 16, true)), OV_ERR_FAILED);
  EXPECT_EQ(log.count("[split writer] Failed to open " + dir / "mix#01.wav."), 1);
  EXPECT_EQ(readFile(dir / "mix#00.wav"), "the first of before");
}

TEST_F(Splitters, CompressedAudioIsWrittenAsItComes) {
  // A splitter not yet told that its audio is compressed refuses observers; the same call succeeds
  // after init with isPcm 0.
  EXPECT_EQ(audio.registerObserver(&observer), OV_ERR_UNSUPPORTED);
  // A parameter set beforehand is combined with those given to init, which names no file here.
  audio.setParam("outfilename", dir / "mix.aac");
  ASSERT_EQ(audio.init(AnyDict("isPcm", 0)), OV_OK);
  EXPECT_EQ(audio.registerObserver(&observer), OV_OK);
  writeUnit(audio, AUDIO_AU_CODE, "unit");
  audio.destroy(0);
  // No end command was sent and none is needed: compressed audio gets no header.
  EXPECT_EQ(readFile(dir / "mix.aac"), "unit");
  EXPECT_THAT(observer.ids, ElementsAre(AUDIO_AU_CODE));
}

}  // namespace
