/*
 * Checks the importer that plays a composition playlist, whose reels name picture and sound files
 * and the range to play of each. The fixture writes numbered test media, and writeComposition()
 * writes a playlist over them that openSelected() opens. The value of a picture or sample tells
 * which file and position it came from, so the tests can follow the order over reel boundaries.
 * They cover a whole job, seeks, stereoscopic pairs, files shorter than declared and playlists
 * that are refused. Errors are read from the decoder and from the messages to the user.
 */
#include "core/base/log_buffer.h"
#include "core/value/geometry.h"
#include "tests/plugin/signal.h"
#include "tests/support/job.h"
#include "tests/support/log_capture.h"
#include "tests/support/packages.h"
#include "tests/support/pipes.h"
#include "tests/support/riff.h"
#include "tests/support/values.h"

namespace {

using testing::ElementsAre;

// One picture at 25 frames per second lasts 48000 / 25 = 1920 samples.
constexpr int kFrameSamples = 1920;

class DciImporter : public JobTest {
 protected:
  // The origin is the value of a file's first picture or sample: 51 is picture 1 of v1.mxf, and
  // a2.mxf starts with sample 200. The s files run at 50 frames per second because they hold left
  // and right eye in turn, so 20 frames make 10 pairs.
  DciImporter() {
    for (int reel = 0; reel < 3; ++reel) {
      writeMedia(dir, ovFormat("v%d.mxf", reel), {AnyDict("origin", 50 * reel)});
      writeMedia(dir, ovFormat("s%d.mxf", reel),
                 {AnyDict("origin", 50 * reel, "framerate", OvFramerate::f50p(), "frames", 20)});
      writeMedia(dir, ovFormat("a%d.mxf", reel), {}, {AnyDict("origin", 100 * reel)});
    }
  }

  // Plays the pictures 2 to 4, 51 to 52 and 108 to 109.
  std::string threeReels() {
    // cplRange takes the entry point and the duration in frames. The third reel gives only an
    // entry point, so it plays the rest, 10 - 8 = 2 pictures. Its name differs in case from the
    // v2.mxf on disk and must be found all the same.
    return writeComposition(
        dir, {{{"MainPicture", "v0.mxf", 10, cplRange(2, 3)}, {"MainSound", "a0.mxf", 10, cplRange(1, 9)}},
              {{"MainPicture", "v1.mxf", 10, cplRange(1, 2)}, {"MainSound", "a1.mxf", 10, cplRange(9, 1)}},
              {{"MainPicture", "V2.MXF", 10, "<EntryPoint>8</EntryPoint>"}, {"MainSound", "a2.mxf", 10}}});
  }
};

TEST_F(DciImporter, AJobPlaysTheReelsBackToBack) {
  useTestOutput();
  OvDecodePipe* input = keepInput(openSelected(threeReels()));
  linkStreams(input);
  ASSERT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();

  std::vector<int> pictures;
  // The test picture carries its number in the pixel values, so the first pixel is enough to
  // identify it.
  for (const OvFrame& frame : control().frames(kVideoEncoder)) pictures.push_back(*frame.plane() - testPixel(0));
  EXPECT_THAT(pictures, ElementsAre(2, 3, 4, 51, 52, 108, 109));
  // The sound of the first reel is cut, and that of the second ends a frame early.
  std::vector<int32_t> sound;
  // Appends stereo frames that count up from the given sample value, or silence when that value is
  // negative.
  const auto expect = [&](int first, int frames) {
    for (int i = 0; i < 2 * frames * kFrameSamples; ++i)
      sound.push_back(first < 0 ? 0 : testSample(first + i / 2, i % 2));
  };
  // Reel 1 plays 3 of the 9 sound frames, starting at frame 1 of its file. Reel 2 lasts two
  // pictures but has one frame of sound, so the second is silence, which keeps the sound of reel 3
  // in step with its pictures.
  expect(kFrameSamples, 3);
  expect(100 + 9 * kFrameSamples, 1);
  expect(-1, 1);
  expect(200, 2);
  EXPECT_TRUE(control().samples(kAudioEncoder) == pcmBytes(pcmOf(sound)));
  EXPECT_EQ(control().lastSet("testmxf", "openParameters"), AnyDict("xyz2rgb", 1));
  EXPECT_TRUE(input->getParam("_inputFiles").asVector().contains(dir / "a1.mxf"));
  EXPECT_THAT(userMessages(OV_LOG_WARNING), ElementsAre());
}

TEST_F(DciImporter, SeeksToBothSidesOfEachBoundary) {
  const auto input = openSelected(threeReels());
  ASSERT_EQ(input->nrFrames(0), 7);
  const int pictures[] = {2, 3, 4, 51, 52, 108, 109, OV_ERR_END_OF_STREAM};
  // Going from the last frame to the first makes each seek go back, the first of them after the
  // end was reached. Reading a second picture then shows that playback runs on correctly, also
  // into the next reel.
  for (int frame = 6; frame >= 0; --frame) {
    ASSERT_EQ(input->seekToFrame(frame, 0), OV_OK);
    EXPECT_THAT(readViews(*input), ElementsAre(pictures[frame]));
    EXPECT_EQ(input->getFramePtr(0)->frameNumber, frame);
    EXPECT_THAT(readViews(*input), ElementsAre(pictures[frame + 1]));
  }
  EXPECT_EQ(input->seekToFrame(7, 0), OV_ERR_FAILED);

  // This is the last sample of reel 1. Its sound starts at frame 1 of a0.mxf and lasts 3 frames,
  // so the value is 4 * 1920 - 1 = 7679, and the next one comes from frame 9 of a1.mxf.
  ASSERT_EQ(input->seekToSample(3 * kFrameSamples - 1, 0), OV_OK);
  EXPECT_THAT(readChannel(*input, 2), ElementsAre(4 * kFrameSamples - 1, 100 + 9 * kFrameSamples));
  EXPECT_EQ(input->getAudioPtr(0)->meta, 3 * kFrameSamples + 1);
  // Reel 2 ends in silence, so the last sample before the boundary is 0 and the first of a2.mxf
  // follows.
  ASSERT_EQ(input->seekToSample(5 * kFrameSamples - 1, 0), OV_OK);
  EXPECT_THAT(readChannel(*input, 3), ElementsAre(0, 200, 201));
  ASSERT_EQ(input->seekToSample(7 * kFrameSamples - 1, 0), OV_OK);
  EXPECT_THAT(readChannel(*input, 9), ElementsAre(199 + 2 * kFrameSamples));
  EXPECT_EQ(input->readSamples(9, 0), OV_ERR_END_OF_STREAM);
  EXPECT_EQ(input->getAudioPtr(0)->count, 0);
}

TEST_F(DciImporter, DescribesItsReelsWhileItIsOpen) {
  const auto input = openSelected(threeReels());
  EXPECT_EQ(input->getParam("audio0/samples"), 7LL * kFrameSamples);
  EXPECT_EQ(input->getParam("video1"), Any());
  AnyDict selected;
  input->deselect(OV_STREAM_AUDIO, 0);
  input->selected(selected);
  EXPECT_EQ(selected, AnyDict("video", AnyVector(Any(0)), "audio", AnyVector()));

  // The parameter is asked for again on each call, so answers set in between show up. The importer
  // adds the entry point and the length of the reel, 1 and 2, to what the decoder tells about
  // itself.
  const auto second = [&] { return input->getParam("srParams").asDict().getVector("segments")[1]; };
  EXPECT_EQ(second(), AnyDict("decoder_name", "n/a"));
  control().answer("testmxf", "srParams", AnyDict("gop", 1));
  EXPECT_EQ(second(), AnyDict("gop", 1, "frame0", 1, "nrFrames", 2));
  control().answer("testmxf", "filesize", 10LL);
  // Three picture files and three sound files of 10 bytes each make 60. The same six decoders must
  // be destroyed by close().
  EXPECT_EQ(input->getParam("filesize"), 60LL);

  input->close();
  EXPECT_EQ(control().count("testmxf.destroy"), 6);
  EXPECT_EQ(input->getParam("filesize"), Any());
  EXPECT_EQ(input->readFrame(0), OV_ERR_FAILED);
}

TEST_F(DciImporter, KeepsTheEyesOfAStereoscopicPictureInOrder) {
  const auto input = openSelected(writeComposition(dir, {{{"MainStereoscopicPicture", "s0.mxf", 10, cplRange(3, 2)}},
                                                         {{"MainStereoscopicPicture", "s1.mxf", 10, cplRange(1, 3)}}}));
  EXPECT_EQ(input->getVideoParam(0, "framerate"), OvFramerate::f25p());
  EXPECT_EQ(input->getVideoParam(0, "nrViews"), 2);
  EXPECT_EQ(input->nrFrames(0), 5);
  EXPECT_THAT(userMessages(OV_LOG_WARNING), ElementsAre());
  // Ranges count pairs, so entry point 3 is file frame 6. Composition frames 0 to 4 start with the
  // left eyes 6, 8, 52, 54 and 56, and frame 3 is the second pair of the second reel.
  for (const int left : {6, 8, 52}) EXPECT_THAT(readViews(*input), ElementsAre(left, left + 1));
  ASSERT_EQ(input->seekToFrame(3, 0), OV_OK);
  EXPECT_THAT(readViews(*input), ElementsAre(54, 55));

  control().fail("testmxf.readFrame", OV_ERR_FILE_READ, 1);
  // The seek reads from the file itself, as a failed read comes back from it. Once reading works
  // again, the next picture must start with a left eye, or the two eyes would stay swapped from
  // there on.
  EXPECT_EQ(input->seekToFrame(1, 0), OV_ERR_FILE_READ);
  control().clearRule("testmxf.readFrame");
  EXPECT_THAT(readViews(*input), ElementsAre(8, 9));
}

// The composition ends where the first of its files ends, and says so once it has given what they hold.
TEST_F(DciImporter, AFileThatEndsEarlyEndsTheComposition) {
  // The playlist declares 11 pictures and plays 9 and 10, but the file holds 10, numbered 0 to 9.
  // One picture of 0.04 s is left of the 0.08 s.
  const CplAsset tooShort{"MainPicture", "v0.mxf", 11, cplRange(9, 2)};
  const auto input = openSelected(writeComposition(dir, {{tooShort}, {tooShort}}));
  const std::string shortfall = dir / "cpl.xml ends early: " + dir / "v0.mxf holds 0.04 of the 0.08 s that it plays";
  EXPECT_THAT(userMessages(OV_LOG_WARNING),
              ElementsAre(testing::EndsWith("real duration in file is 0.400000s"), shortfall,
                          testing::EndsWith("real duration in file is 0.400000s")));
  // The second reel plays the same range, yet its picture 9 does not count: nothing after the
  // first shortfall belongs to the composition.
  EXPECT_EQ(input->nrFrames(0), 1);
  for (const int result : {9, OV_ERR_END_OF_STREAM}) EXPECT_THAT(readViews(*input), ElementsAre(result));
  EXPECT_EQ(input->errorCode(), OV_ERR_FILE_READ);
  EXPECT_EQ(input->errorDesc(), shortfall);
  EXPECT_EQ(input->seekToFrame(1, 0), OV_ERR_FAILED);
}

// A job reads as many pictures as the composition has, and no further; it learns all the same that a file was short.
TEST_F(DciImporter, AJobLearnsThatAPictureFileEndedEarly) {
  useTestOutput();
  const CplAsset tooShort{"MainPicture", "v0.mxf", 11, cplRange(9, 2)};
  OvDecodePipe* input = keepInput(openSelected(writeComposition(dir, {{tooShort}, {tooShort}})));
  linkStreams(input);
  ASSERT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();
  EXPECT_EQ(control().frames(kVideoEncoder).size(), 1u);
  EXPECT_EQ(input->errorCode(), OV_ERR_FILE_READ);
  EXPECT_THAT(input->errorDesc(), testing::HasSubstr("v0.mxf holds 0.04 of the 0.08 s that it plays"));
}

// A sound file shorter than its header and the playlist say, and a playlist that says more than a whole file holds:
// what the file holds comes out, and nothing more.
TEST_F(DciImporter, ASoundFileThatEndsEarlyGivesWhatItHoldsAndItsOwnError) {
  const OvPcm sound = noisePcm(9600);  // 0.2 s of the 2 s that the header declares.
  std::string wav = wavOf(sound);
  // Offset 40 of the 44-byte header holds the size of the data. It now declares 96000 stereo
  // frames of 4 bytes, 2 s, while 9600 follow.
  wav.replace(40, 4, le32(96000 * 4));
  dir.write("short.wav", wav);
  dir.write("whole.wav", wavOf(sound));
  const struct {
    // The number 86400 in the first message is what the file lacks, 96000 - 9600. The second
    // playlist has the largest 32-bit duration, 2147483647 / 25 = 85899345.88 s, which would
    // overflow 32 bits once converted to samples.
    CplAsset asset;
    std::string error;
  } cases[] = {{{"MainSound", "short.wav", 50}, dir / "short.wav ends early: 86400 of its 96000 sample frames"},
               {{"MainSound", "whole.wav", 2147483647},
                dir / "cpl.xml ends early: " + dir / "whole.wav holds 0.20 of the 85899345.88 s that it plays"}};
  for (const auto& [asset, error] : cases) {
    SCOPED_TRACE(asset.path);
    const auto input = openSelected(writeComposition(dir, {{asset}}));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->nrSamples(0), 9600);
    std::string read;
    // Reads go on until one returns no samples, so the test does not depend on how many each of
    // them gives.
    for (int result; (result = input->readSamples(4000, 0)) > 0;) read += pcmBytes(*input->getAudioPtr(0));
    EXPECT_TRUE(read == pcmBytes(sound));
    EXPECT_EQ(input->readSamples(4000, 0), OV_ERR_END_OF_STREAM);
    EXPECT_EQ(input->errorCode(), OV_ERR_FILE_READ);
    EXPECT_THAT(input->errorDesc(), testing::StartsWith(error));
  }
}

// The picture sets the length of a reel: a sound that the playlist plays for longer, and whose file holds less than
// that but all that the reel plays, cuts nothing, and the reels after it play; so does a file shorter than the playlist
// declares of which the playlist plays only what it holds.
TEST_F(DciImporter, ASoundLongerThanItsReelEndsNothingWhenItsFileHoldsTheReel) {
  // From entry point 1 a0.mxf still holds 9 of the 15 frames asked for, and its reel needs 3. The
  // second sound is declared with 20 frames but plays the 10 that its file has.
  const auto input = openSelected(writeComposition(
      dir, {{{"MainPicture", "v0.mxf", 10, cplRange(2, 3)}, {"MainSound", "a0.mxf", 20, cplRange(1, 15)}},
            {{"MainPicture", "v1.mxf", 10}, {"MainSound", "a1.mxf", 20, cplRange(0, 10)}}}));
  ASSERT_TRUE(input);
  const auto longer = testing::EndsWith("real duration in file is 0.400000s");
  EXPECT_THAT(userMessages(OV_LOG_WARNING), ElementsAre(longer, longer));
  // The pictures give 3 + 10 = 13 frames, and the sound is cut to the same length.
  EXPECT_EQ(input->nrFrames(0), 13);
  EXPECT_EQ(input->nrSamples(0), 13 * kFrameSamples);
  std::vector<int> pictures;
  for (std::vector<int> views; (views = readViews(*input)) != std::vector<int>{OV_ERR_END_OF_STREAM};) {
    pictures.push_back(views[0]);
  }
  EXPECT_THAT(pictures, ElementsAre(2, 3, 4, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59));
  EXPECT_EQ(readChannel(*input, 100000).size(), size_t{13 * kFrameSamples});
  EXPECT_EQ(input->readSamples(1, 0), OV_ERR_END_OF_STREAM);
  EXPECT_EQ(input->errorCode(), OV_OK) << input->errorDesc();
}

TEST_F(DciImporter, SamplesThatNoReelHoldsAreSilence) {
  // A frame lasts 1601.6 samples, so three reels of one frame hold one sample less than the whole.
  const CplAsset sound{"MainSound", "a1.mxf", 10, cplRange(0, 1), "30000 1001"};
  const auto input = openSelected(writeComposition(dir, {{sound}, {sound}, {sound}}));
  const std::vector<int32_t> samples = readChannel(*input, 9999);
  // Three frames last 4804.8 samples, cut to 4804, while each reel holds 1601, together 4803.
  // Sample 4802 is the last of the third reel, 100 + 1600 = 1700, and the one after it has to be
  // filled with silence.
  ASSERT_EQ(samples.size(), 4804u);
  EXPECT_EQ(samples[4802], 1700);
  EXPECT_EQ(samples[4803], 0);
}

TEST_F(DciImporter, RefusesACompositionThatCannotBePlayed) {
  writeMedia(dir, "wide.mxf", {AnyDict("width", 128)});
  // Each case is the second reel after a playable v0.mxf, so it shows a fault of the asset itself
  // or a mismatch with the first reel. A range of 5 + 6 = 11 frames exceeds the 10 of the file,
  // and entry point 10 leaves nothing to play.
  const struct {
    CplAsset second;
    const char* message;
  } cases[] = {{{"MainPicture", "missing.mxf", 10}, "Failed to open video asset"},
               {{"MainPicture", "cpl.xml", 10}, "cpl.xml includes itself"},
               {{"MainPicture", "a0.mxf", 10}, "Can not find video in"},
               {{"MainPicture", "v1.mxf", 10, cplRange(5, 6)}, "exceed its intrinsic duration"},
               {{"MainPicture", "v1.mxf", 10, "<EntryPoint>10</EntryPoint>"}, "exceed its intrinsic duration"},
               {{"MainPicture", "wide.mxf", 10}, "width mismatch between"},
               {{"MainStereoscopicPicture", "v1.mxf", 5}, "stereoscopic mismatch between"},
               {{"MainSound", "a0.mxf", 10}, "Numbers of streams in reels does not match."}};
  for (const auto& [second, message] : cases) {
    const LogCapture log;
    EXPECT_FALSE(openSelected(writeComposition(dir, {{{"MainPicture", "v0.mxf", 10}}, {second}}))) << message;
    EXPECT_TRUE(log.contains(message, OV_LOG_ERROR)) << message;
  }
  EXPECT_FALSE(openSelected(writeComposition(dir, {{{"MainPicture", "../v0.mxf", 10}}})));
}

// The importer that finds a playlist tells why it cannot play it, whatever other importers then try the file.
TEST_F(DciImporter, ARefusedPlaylistNamesItsImporterAndTheReason) {
  writeMedia(dir, "wide.mxf", {AnyDict("width", 128)});
  writeMedia(dir, "fast.mxf", {AnyDict("framerate", OvFramerate::f50p())});
  writeMedia(dir, "odd.mxf", {AnyDict("FOURCC", int32_t(ovFourCC("ZZZZ")))});
  const struct {
    std::vector<std::vector<CplAsset>> reels;
    std::string reason;
  } cases[] = {
      {{{{"MainPicture", "v0.mxf", 10}}, {{"MainPicture", "wide.mxf", 10}}},
       "width mismatch between " + dir / "v0.mxf" + " and " + dir / "wide.mxf"},
      {{{{"MainPicture", "v0.mxf", 10}}, {{"MainPicture", "fast.mxf", 10}}},
       "framerate mismatch between " + dir / "v0.mxf" + " and " + dir / "fast.mxf"},
      {{{{"MainPicture", "../v0.mxf", 10}}}, "none of its reels has an asset that can be played"},
      {{{{"MainPicture", "odd.mxf", 10}}}, "Can not hold the video frames of " + dir / "odd.mxf"},
  };
  for (const auto& [reels, reason] : cases) {
    SCOPED_TRACE(reason);
    ov_log()->clear();
    const std::string path = writeComposition(dir, reels);
    EXPECT_FALSE(openSelected(path));
    // Exactly one error may reach the user. It is the bare reason behind a prefix that names the
    // importer and the playlist.
    EXPECT_THAT(userMessages(OV_LOG_ERROR),
                ElementsAre("[DciDec] Composition playlist " + path + " cannot be played by dcidec: " + reason));
    // Opened directly, the importer gives the reason without the prefix, so a caller can put it
    // into a message of its own.
    const auto importer = configured<OvDecodePipe>("dcidec", AnyDict("filename", path));
    EXPECT_EQ(importer->open(), OV_ERR_FAILED);
    EXPECT_EQ(importer->errorDesc(), reason);
  }
}

// Only the importer whose kind the file is tells that it leads back to itself.
TEST_F(DciImporter, APlaylistThatIncludesItselfIsToldOnce) {
  ov_log()->clear();
  const std::string path = writeComposition(dir, {{{"MainPicture", "cpl.xml", 10}}});
  EXPECT_FALSE(openSelected(path));
  // Other errors may be logged as well, but the one about the file including itself has to appear
  // exactly once.
  EXPECT_THAT(userMessages(OV_LOG_ERROR), testing::Contains(path + " includes itself").Times(1));
}

}  // namespace
