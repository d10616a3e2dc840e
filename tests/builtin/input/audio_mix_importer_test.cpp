/*
 * Checks the importer that adds up channels of several audio files into one mix, opened from a
 * description saved as mix.qlx or straight from a setup object. The fixture gathers files,
 * weights, starts and filters in its setup, and openMix() turns that into a decoder which the
 * tests read and seek. Inputs are WAV files written on the spot, some cut shorter than their
 * header declares, and files of a test plugin steered through control(). Expected samples are
 * worked out from inputs and weights, so sum, length and final error are pinned together. Refused
 * descriptions are checked by status and message.
 */
#include <cmath>

#include "core/base/log_buffer.h"
#include "core/codec/factory.h"
#include "core/packages/audio_mix_setup.h"
#include "tests/support/job.h"
#include "tests/support/log_capture.h"
#include "tests/support/packages.h"
#include "tests/support/pipes.h"
#include "tests/support/riff.h"
#include "tests/support/values.h"

namespace {

using testing::ElementsAre;

// A 16-bit sample in the mix's range.
constexpr int kScale = 256;

// The setup lasts for one test, and openMix() works from what it holds at that moment. A start or
// filter set for one mix therefore stays in force for the next one until the test sets it again.
class AudioMixImporter : public JobTest {
 protected:
  /// Adds up the first channels of these files.
  void mixToMono(const AnyVector& files) {
    setup.setNrOutChannels(1);
    setup.setInFileNames(files);
    // The arguments are output channel, file, stream of the file, channel of the stream and gain.
    // The file is given by name here; the job tests give its index in the list of input files
    // instead.
    for (const Any& file : files) setup.setWeight(0, file, 0, 0, 1.0);
  }

  void setFilter(const char* name, AnyDict state) {
    state.update({{"name", name}, {"_on", 1}});
    // The list is built anew on each call, so the filter named here is the only one in what stream
    // 0 of file 0 receives.
    FiltersState filters;
    filters.appendFilter(name, state);
    setup.setFilters(0, 0, filters);
  }

  // The result owns the decoder and is empty when the mix cannot be opened, which some tests
  // expect. Rate 0 leaves the sample rate to the mix; another value is the rate that it delivers.
  CodecPtr<OvDecodePipe> openMix(int rate = 0) { return CodecPtr<OvDecodePipe>(setup.createMixDecoder(rate)); }

  OvAudioMixDecSetup setup;
};

TEST_F(AudioMixImporter, AJobMixesTheFilesOfADescription) {
  const OvPcm stereo = rampPcm(5000), mono = noisePcm(3000, {.channels = 1});
  setup.setNrOutChannels(2);
  // The names are relative and are set before the files exist. The importer later reports them as
  // paths in dir, the folder that holds the description.
  setup.setInFileNames(AnyVector("stereo.wav", "mono.wav"));
  dir.write("stereo.wav", wavOf(stereo));
  dir.write("mono.wav", wavOf(mono));
  setup.setWeight(0, 0, 0, 1, 1.0);
  setup.setWeight(1, 0, 0, 0, 0.5);
  setup.setWeight(1, 1, 0, 0, 0.25);
  setup.setStart(0, 0, MediaTime(480, 48000, OV_TIMESCALE));
  ASSERT_EQ(setup.save(dir / "mix.qlx"), OV_OK);

  useOutput(OV_PROFILE_RAW, "out.x", {}, {AnyDict("samplerate", 48000, "channels", 2, "bitsPerSample", 24)});
  OvDecodePipe* input = keepInput(openSelected(dir / "mix.qlx"));
  EXPECT_EQ(input->getParam("_inputFiles"), AnyVector(dir / "stereo.wav", dir / "mono.wav"));
  linkStreams(input);
  ASSERT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();

  const std::vector<int32_t> left = channelOf(stereo, 0), right = channelOf(stereo, 1), noise = samplesOf(mono);
  std::vector<int32_t> expected;
  // The start skips 480 of the 5000 stereo frames, which leaves 4520. Output 0 is the right
  // channel at full weight. Output 1 is half of the left channel plus a quarter of the mono file,
  // which adds nothing after its 3000 samples. Scaling by 256 before the division keeps it exact,
  // as 256 divides by 2 and by 4.
  for (int i = 0; i < 4520; ++i) {
    expected.push_back(right[480 + i] * kScale);
    expected.push_back(left[480 + i] * kScale / 2 + (i < 3000 ? noise[i] * kScale / 4 : 0));
  }
  EXPECT_TRUE(readWav(dir / "out.wav").samples == pcmBytes(pcmOf(expected, {.bytesPerSample = 3})));
}

TEST_F(AudioMixImporter, ResamplesToOneRateAndForgetsTheOldPositionAtASeek) {
  // 4410 samples of tone and 4410 of silence at 44100 Hz last 0.2 s, hence 6400 samples at 32000
  // Hz and 9600 at 48000 Hz.
  OvPcm burst = tonePcm(4410, 1000, 0.5, {1, 2, 44100});
  burst.addSilence(4410);
  mixToMono(AnyVector(dir.write("burst.wav", wavOf(burst)), dir.write("quiet.wav", wavOf(pcmOf({0}, {1})))));
  EXPECT_EQ(openMix(32000)->nrSamples(0), 6400);
  const auto input = openMix();
  EXPECT_EQ(input->getAudioParam(0, "samplerate"), 48000);
  EXPECT_EQ(input->nrSamples(0), 9600);
  const std::vector<int32_t> tone = samplesOf(tonePcm(1000, 1000, 0.5, {1, 3})), mixed = readChannel(*input, 1000);
  // The resampled tone only has to come close to one computed at 48000 Hz: within 100 steps of a
  // 16-bit sample, and not in its first 200 samples.
  for (int i = 200; i < 1000; ++i) ASSERT_NEAR(mixed.at(i), tone[i], 100 * kScale) << i;
  EXPECT_EQ(input->getAudioPtr(0)->meta, 999);

  // Sample 9000 lies in the silent half, which starts at 4800. The read before it stopped inside
  // the tone, so anything that the resampler kept from there would show up among the 600 samples
  // left.
  ASSERT_EQ(input->seekToSample(9000, 0), OV_OK);
  EXPECT_EQ(readChannel(*input, 1000), std::vector<int32_t>(600));
  // The end is reported again on a repeated read, and the audio buffer is then empty instead of
  // still showing the last block.
  for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(input->readSamples(1, 0), OV_ERR_END_OF_STREAM);
  EXPECT_EQ(input->getAudioPtr(0)->count, 0);
  // 9600 is the length of the mix, so the last position that can be sought is 9599.
  EXPECT_EQ(input->seekToSample(9600, 0), OV_ERR_END_OF_STREAM);
  EXPECT_EQ(input->seekToSample(-1, 0), OV_ERR_INVALID_ARG);
}

TEST_F(AudioMixImporter, RepeatsShortReadsAndDeliversTheLastSamples) {
  // Four-byte samples need no pipe. The file has fewer than it claims.
  mixToMono(AnyVector(Any(writeMedia(dir, "a.mxf", {}, {AnyDict("bitsPerSample", 32, "block", 2, "available", 5LL)}))));
  const auto input = openMix();
  // The source hands out two samples at a time, so one read of three takes more than one read of
  // the file. The next read gets the two that remain of five, and the end is reported only after
  // that.
  EXPECT_THAT(readChannel(*input, 3), ElementsAre(0, 1 << 16, 2 << 16));
  EXPECT_THAT(readChannel(*input, 3), ElementsAre(3 << 16, 4 << 16));
  EXPECT_EQ(input->readSamples(3, 0), OV_ERR_END_OF_STREAM);
}

TEST_F(AudioMixImporter, AMemberThatHasEndedIsSilentWhateverItsDecoderStillHolds) {
  // Without a pipe for four-byte samples, and through one for two-byte samples.
  for (const auto& [bits, scale] : {std::pair{32, 1 << 16}, std::pair{16, kScale}}) {
    // The shorter file ends at 70, inside the third read of 25 samples, and the longer at 120,
    // inside the fifth. Both ends thus fall within a block, where leftovers of the ended file
    // could slip into the rest of it.
    const AnyDict shorter("channels", 1, "bitsPerSample", bits, "samples", 70LL, "keepsAtEnd", 1);
    const AnyDict longer("channels", 1, "bitsPerSample", bits, "samples", 120LL);
    const Any a = writeMedia(dir, "a.mxf", {}, {shorter}), b = writeMedia(dir, "b.mxf", {}, {longer});
    setup.setNrOutChannels(2);
    setup.setInFileNames(AnyVector(a, b));
    setup.setWeight(0, a, 0, 0, 1.0);
    setup.setWeight(1, b, 0, 0, 1.0);
    const auto input = openMix();
    ASSERT_TRUE(input) << bits;
    std::vector<int32_t> first, second;
    while (input->readSamples(25, 0) > 0) {
      for (const int32_t value : channelOf(*input->getAudioPtr(0), 0)) first.push_back(value);
      for (const int32_t value : channelOf(*input->getAudioPtr(0), 1)) second.push_back(value);
    }
    ASSERT_EQ(first.size(), 120u) << bits;
    for (int i = 0; i < 120; ++i) {
      // The ended file must give zeros from sample 70 on, while the other still counts up to 119
      // in its own output channel.
      ASSERT_EQ(first[i], i < 70 ? i * scale : 0) << bits << " at " << i;
      ASSERT_EQ(second[i], i * scale) << bits << " at " << i;
    }
  }
}

TEST_F(AudioMixImporter, AFailedInputIsSilentOnlyWhileAnotherDelivers) {
  mixToMono(AnyVector(writeMedia(dir, "a.mxf", {}, {AnyDict()}), dir.write("b.wav", wavOf(pcmOf({1, 2, 3}, {1})))));
  const auto input = openMix();
  EXPECT_EQ(input->getAudioParam(0, "codec"), "PCM");
  // The failure is set after the mix has opened, so it strikes while reading. The first read still
  // succeeds with the three samples of b.wav alone.
  control().fail("testmxf.readSamples", OV_ERR_FILE_READ);
  EXPECT_THAT(readChannel(*input, 9), ElementsAre(kScale, 2 * kScale, 3 * kScale));
  // With b.wav used up, no input delivers any more, and the mix reports a failure instead of a
  // normal end.
  EXPECT_EQ(input->readSamples(9, 0), OV_ERR_FAILED);
}

TEST_F(AudioMixImporter, TellsAfterTheEndThatASourceEndedEarly) {
  const std::string whole = wavOf(pcmOf({1, 2, 3, 4}, {1}));
  // The cut keeps the 44-byte header, which still declares four samples, and two samples of two
  // bytes each.
  const Any wholeFile = dir.write("whole.wav", whole), shortFile = dir.write("short.wav", whole.substr(0, 44 + 2 * 2));
  mixToMono(AnyVector(wholeFile));
  auto input = openMix();
  EXPECT_THAT(readChannel(*input, 9), ElementsAre(kScale, 2 * kScale, 3 * kScale, 4 * kScale));
  EXPECT_EQ(input->readSamples(9, 0), OV_ERR_END_OF_STREAM);
  EXPECT_EQ(input->errorCode(), OV_OK);

  // What the short one holds is mixed, the mix ends with it, and the importer tells that it is not whole once it has
  // given that.
  mixToMono(AnyVector(wholeFile, shortFile));
  input = openMix();
  // Both files start with 1, 2, so their sum is 2, 4. The whole file would go on with 3, 4, but
  // the mix stops where the short one does.
  EXPECT_THAT(readChannel(*input, 1), ElementsAre(2 * kScale));
  // The error must not appear while samples are still to come, or a caller would take the mix for
  // broken too soon.
  EXPECT_EQ(input->errorCode(), OV_OK);
  EXPECT_THAT(readChannel(*input, 9), ElementsAre(4 * kScale));
  EXPECT_EQ(input->readSamples(9, 0), OV_ERR_END_OF_STREAM);
  EXPECT_EQ(input->errorCode(), OV_ERR_FILE_READ);
  EXPECT_THAT(input->errorDesc(), testing::StartsWith(shortFile.utf8() + " ends early: 2 of its 4 sample frames"));
}

TEST_F(AudioMixImporter, AJobEndsWhereAFileThatEndsEarlyEnds) {
  // The first file declares 4000 frames and holds 1200; the second is whole, and longer.
  const OvPcm cut = rampPcm(4000, {1}), whole = rampPcm(2000, {1}, 5000);
  const std::string cutWav = wavOf(cut);
  setup.setNrOutChannels(2);
  setup.setInFileNames(AnyVector("cut.wav", "whole.wav"));
  dir.write("cut.wav", cutWav.substr(0, 44 + 1200 * 2));
  dir.write("whole.wav", wavOf(whole));
  setup.setWeight(0, 0, 0, 0, 1.0);
  setup.setWeight(1, 1, 0, 0, 1.0);
  ASSERT_EQ(setup.save(dir / "mix.qlx"), OV_OK);

  useOutput(OV_PROFILE_RAW, "out.x", {}, {AnyDict("samplerate", 48000, "channels", 2, "bitsPerSample", 16)});
  OvDecodePipe* input = keepInput(openSelected(dir / "mix.qlx"));
  linkStreams(input);
  // The job counts as a success although a source was short. The shortfall is found in the input's
  // error code and in a warning to the user.
  EXPECT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();
  EXPECT_EQ(input->errorCode(), OV_ERR_FILE_READ);
  EXPECT_THAT(userMessages(OV_LOG_WARNING), testing::Contains(testing::HasSubstr("cut.wav ends early")));

  std::vector<int32_t> expected;
  // Both channels stop after 1200 frames, although the second file has 800 more.
  for (int i = 0; i < 1200; ++i) expected.insert(expected.end(), {rampValue(i, 0, 2), rampValue(5000 + i, 0, 2)});
  EXPECT_TRUE(readWav(dir / "out.wav").samples == pcmBytes(pcmOf(expected)));
}

TEST_F(AudioMixImporter, AFileThatEndsEarlyBehindADelayEndsTheMixAfterWhatTheDelayHeld) {
  // The cut file holds 3 of the 8 samples it declares, and 1 ms holds them back by 48 samples.
  const std::string cut = wavOf(pcmOf({1, 2, 3, 4, 5, 6, 7, 8}, {1}));
  mixToMono(AnyVector(dir.write("cut.wav", cut.substr(0, 44 + 3 * 2)),
                      dir.write("long.wav", wavOf(pcmOf(std::vector<int32_t>(200), {1})))));
  setFilter("adelay", AnyDict("delay", 1));
  const auto input = openMix();
  ASSERT_TRUE(input);
  // At 48000 Hz a delay of 1 ms is 48 samples of silence, so the mix has 48 + 3 = 51 samples.
  // Ending it at the third sample, where the file stops, would lose the ones still held in the
  // filter.
  std::vector<int32_t> expected(48);
  expected.insert(expected.end(), {1 * kScale, 2 * kScale, 3 * kScale});
  EXPECT_EQ(readChannel(*input, 100), expected);
  EXPECT_EQ(input->readSamples(100, 0), OV_ERR_END_OF_STREAM);
}

TEST_F(AudioMixImporter, FiltersGetTheReportOfTheRangeAndMustOpen) {
  mixToMono(AnyVector(Any(dir.write("a.wav", wavOf(pcmOf({7, 16384}, {1}))))));
  setFilter("testafilter", {});
  control().answer("testafilter", "_needsReport", 1);
  EXPECT_THAT(readChannel(*openMix(), 1), ElementsAre(7 * kScale));
  // The peak is 16384 of 32768, a half, which is -6.02 dB. Just the first sample, a 7, has been
  // read from the mix, so the report must come from a measurement of the whole range and not from
  // what was played.
  EXPECT_NEAR(control().lastSet("testafilter", "_streamReport").asDict().getDouble("peakLeveldB"), -6.02, 0.01);
  control().fail("testafilter.open");
  EXPECT_FALSE(openMix());

  // A name that is no audio filter is logged and left out, and the mix still opens. A known filter
  // that fails to open or gets values it cannot use makes the mix fail.
  setFilter("filesink", {});
  EXPECT_TRUE(openMix());
  EXPECT_THAT(userMessages(OV_LOG_ERROR), testing::Contains("Can not restore filter filesink, non existent filter"));

  // The mix takes as many channels from the filters as the file has.
  setFilter("panning", {{"panning_list_0", AnyVector(Any(AnyDict("time", 0.0, "volume", 100, "out_ch", 1)))}});
  EXPECT_FALSE(openMix());
  EXPECT_THAT(userMessages(OV_LOG_ERROR),
              testing::Contains("Filter panning can not use panning_list_0 with out_ch 1, the stream has 1 channels"));
}

TEST_F(AudioMixImporter, ANegativeDelayCutsTheStartAndANormalizerOutlivesASeek) {
  mixToMono(AnyVector(Any(dir.write("a.wav", wavOf(rampPcm(100, {1}, 8000))))));
  setFilter("adelay", AnyDict("delay", -1));
  // At 48000 Hz -1 ms cuts 48 of the 100 samples, which leaves 52.
  EXPECT_EQ(openMix()->nrSamples(0), 52);
  EXPECT_THAT(readChannel(*openMix(), 1), ElementsAre(8049 * kScale));
  // The cut counts from the start, which it may bring from before 0 to the input.
  setFilter("adelay", AnyDict("delay", -2));
  // The start lies 48 samples before the file and the delay cuts 96, so the mix begins at sample
  // 48 of the file, as in the case before. Without such a cut a start before 0 is refused.
  setup.setStart(0, 0, MediaTime(-48, 48000, OV_TIMESCALE));
  const auto cut = openMix();
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->nrSamples(0), 52);
  EXPECT_THAT(readChannel(*cut, 1), ElementsAre(8049 * kScale));
  setup.setStart(0, 0, MediaTime());

  setFilter("normalizer", AnyDict("peakAfter", 50));
  const auto input = openMix();
  ASSERT_TRUE(input);
  const std::vector<int32_t> louder = readChannel(*input, 100);
  EXPECT_GT(louder.back(), 8100 * kScale);
  // The last sample must come out the same after a direct seek as after reading up to it, so the
  // gain may not depend on what was played before.
  ASSERT_EQ(input->seekToSample(99, 0), OV_OK);
  EXPECT_THAT(readChannel(*input, 1), ElementsAre(louder.back()));
}

TEST_F(AudioMixImporter, SaysWhatIsWrongWithADescription) {
  dir.write("mono.wav", wavOf(pcmOf({1}, {1})));
  dir.write("stereo.wav", wavOf(pcmOf({2, 3})));
  dir.write("empty.wav", wavOf(pcmOf({})));
  // Each text becomes the content of the channels element. A ch element stands for an output
  // channel, in order, and its src elements are the sources added up in it.
  const struct {
    const char* channels;
    int status;
    const char* message;
  } cases[] = {
      {"", OV_ERR_STATE, "No source"},
      {"<ch><src/></ch>", OV_ERR_STATE, "No source"},
      {"<ch><src file='gone.wav' channel='0'/></ch>", OV_ERR_FILE_READ, "Failed to open input file "},
      {"<ch><src file='./mix.qlx' channel='0'/></ch>", OV_ERR_FILE_READ, "mix.qlx includes itself"},
      {"<ch><src file='mono.wav' channel='0' stream='1'/></ch>", OV_ERR_FAILED, "Invalid stream number 1"},
      {"<ch><src file='mono.wav' channel='0' stream='-1'/></ch>", OV_ERR_FAILED, "Invalid stream number -1"},
      {"<ch><src file='empty.wav' channel='0'/></ch>", OV_ERR_FAILED, "No samples in stream"},
      // A channel that the stream lacks, or a gain that the mixer cannot apply, would be silence.
      {"<ch><src file='stereo.wav' channel='1'/><src file='mono.wav' channel='1'/></ch>", OV_ERR_INVALID_ARG,
       "in channel nr must be in range [0..0]"},
      {"<ch><src file='stereo.wav' channel='99'/></ch>", OV_ERR_INVALID_ARG, "in channel nr must be in range [0..1]"},
      {"<ch><src file='stereo.wav' channel='2147483647'/></ch>", OV_ERR_INVALID_ARG,
       "in channel nr must be in range [0..1]"},
      {"<ch><src file='stereo.wav' channel='-1'/></ch>", OV_ERR_INVALID_ARG,
       "failed to setWeight(0, 0, -1), in channel nr must be in range [0..1]"},
      {"<ch><src file='stereo.wav' channel='0' gain='nan'/></ch>", OV_ERR_INVALID_ARG, "weight out of range"},
      {"<ch/><ch><src file='stereo.wav' channel='0' gain='1e308'/></ch>", OV_ERR_INVALID_ARG,
       "failed to setWeight(1, 0, 0), weight out of range"}};
  const auto input = configured<OvDecodePipe>("aumixdec");
  // Without a filename there is nothing to open, which is an error of state and not of a file.
  EXPECT_EQ(input->open(), OV_ERR_STATE);
  input->setParam("filename", dir / "mix.qlx");
  // One importer is opened again and again, so a refused description must leave nothing behind
  // that disturbs the next open.
  for (const auto& [channels, status, message] : cases) {
    dir.write("mix.qlx", xmlElement("Metafile", xmlElement("AudioInterleave", xmlElement("channels", channels))));
    const LogCapture log;
    EXPECT_EQ(input->open(), status) << channels;
    EXPECT_TRUE(log.contains(message, OV_LOG_ERROR)) << channels;
  }
  // A gain of 0 and a src without a file are allowed as long as another source remains. The second
  // sample of stereo.wav, a 3, is then the whole mix.
  const char* usable = "<ch><src file='mono.wav' channel='0' gain='0'/><src/><src file='stereo.wav' channel='1'/></ch>";
  dir.write("mix.qlx", xmlElement("Metafile", xmlElement("AudioInterleave", xmlElement("channels", usable))));
  ASSERT_EQ(input->open(), OV_OK);
  EXPECT_EQ(input->nrAudioStreams(), 1);
  EXPECT_THAT(readChannel(*input, 9), ElementsAre(3 * kScale));
}

// What a host shows the user, who reads neither the debug log nor the code of the mixer.
TEST_F(AudioMixImporter, NamesTheValueOfADescriptionThatItRefusesAndWhy) {
  dir.write("stereo.wav", wavOf(rampPcm(4800)));
  const std::string stereo = dir / "stereo.wav";
  const struct {
    int channel;
    double gain;
    MediaTime start;
    std::string message;
  } cases[] = {
      {0, std::nan(""), MediaTime(),
       "Audio mix: the gain nan of channel 0 of " + stereo +
           " for output channel 0 is refused, as a gain must be a number below 32768 in size"},
      {7, 1.0, MediaTime(),
       "Audio mix: channel 7 of " + stereo + " for output channel 0 is refused, as its stream has channels 0 to 1"},
      {0, 1.0, MediaTime(-352800, OV_TIMESCALE),
       "Audio mix: the start -0.010000 s of stream 0 of " + stereo +
           " is refused, as a stream has no samples before 0"},
  };
  for (const auto& [channel, gain, start, message] : cases) {
    SCOPED_TRACE(message);
    // A new setup for each case keeps the refused value of one out of the next.
    OvAudioMixDecSetup mix;
    mix.setNrOutChannels(1);
    mix.setInFileNames(AnyVector(stereo));
    mix.setWeight(0, 0, 0, channel, gain);
    mix.setStart(0, 0, start);
    ASSERT_EQ(mix.save(dir / "mix.qlx"), OV_OK);
    EXPECT_FALSE(CodecPtr<OvDecodePipe>(OvDecFactory::decodePipe(dir / "mix.qlx")));
    // ElementsAre demands that this is the sole error shown to the user, so a second message from
    // another layer fails the test. Clearing the log below keeps the cases apart.
    EXPECT_THAT(userMessages(OV_LOG_ERROR), ElementsAre(message));
    ov_log()->clear();
  }
}

TEST_F(AudioMixImporter, RefusesAPipeAsASourceAtOnce) {
  dir.write("mix.qlx",
            xmlElement("Metafile", xmlElement("AudioInterleave",
                                              xmlElement("channels", "<ch><src file='pipe.wav' channel='0'/></ch>"))));
  const auto input = configured<OvDecodePipe>("aumixdec");
  input->setParam("filename", dir / "mix.qlx");
  const LogCapture log;
  // On POSIX a plain open of a named pipe for reading waits until there is a writer, so the
  // importer has to recognise the pipe before it opens it that way.
  EXPECT_EQ(openOfPipe(dir / "pipe.wav", [&] { return input->open(); }), OV_ERR_FILE_READ);
  EXPECT_TRUE(log.contains(": it is a pipe, and inputs are read only from files.", OV_LOG_ERROR));
}

}  // namespace
