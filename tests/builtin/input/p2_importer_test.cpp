/*
 * Checks a decoder that opens a clip from its XML file and gathers the picture, proxy and sound
 * files that lie in sibling folders. The mono sound files become the channels of one audio stream,
 * and the proxy becomes a further video stream. The fixture writes such a folder tree with values
 * that tell each file apart, so the samples and pixels read back show where they came from. Later
 * tests take files, plug-ins or agreement between decoders away and check what still opens and
 * which error is given.
 */
#include <filesystem>

#include "core/base/detail/ascii.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/log_buffer.h"
#include "core/codec/factory.h"
#include "core/codec/registry.h"
#include "tests/support/assertions.h"
#include "tests/support/job.h"
#include "tests/support/packages.h"
#include "tests/support/pipes.h"
#include "tests/support/values.h"

namespace {

using testing::ElementsAre;

class P2Importer : public JobTest {
 protected:
  // Proxies get a module of their own, which works as testmxf does but reads .mp4, so a test can
  // disable it apart from the one for .mxf.
  P2Importer() { addModule("proxydec", "testmxf", AnyDict("exts", AnyVector(Any("mp4")))); }

  // Lowers the whole path, folders and extension included, not just the file's own name.
  std::string name(const std::string& onCard) const {
    return lowerCase ? toAsciiLower("CONTENTS/" + onCard) : "CONTENTS/" + onCard;
  }

  // Sound file n is mono and begins with the sample 100 * (n + 1), unless its dictionary says otherwise.
  std::string writeClip(const std::vector<AnyDict>& sounds) {
    // Pictures of the main video start at 20 and those of the proxy at 70, which tells the two
    // streams apart.
    writeMedia(dir, name("VIDEO/0001AB.MXF"), {AnyDict("frameAspect", 16.0 / 9.0, "origin", 20)});
    writeMedia(dir, name("PROXY/0001AB.MP4"), {AnyDict("width", 352, "height", 240, "origin", 70)}, {AnyDict()});
    for (int n = 0; n < std::ssize(sounds); ++n) {
      AnyDict sound("channels", 1, "origin", 100 * (n + 1));
      // The caller's dictionary is applied last and so replaces the defaults, such as the single
      // channel. An empty list writes no sound file at all.
      sound.update(sounds[n]);
      writeMedia(dir, name(ovFormat("AUDIO/0001AB%02d.MXF", n)), {}, {sound});
    }
    return dir.write(name("CLIP/0001AB.XML"),
                     "<P2Main><ClipContent><EssenceList><Video><StartTimecode>00:01:00:02</StartTimecode></Video>"
                     "</EssenceList></ClipContent></P2Main>");
  }

  bool lowerCase = false;
};

TEST_F(P2Importer, OpensAClipAndItsLowerCaseCopyByARelativeName) {
  // The working directory belongs to the whole process, so it is put back even when an ASSERT
  // leaves the test early.
  const ScopeExit goBack([before = std::filesystem::current_path()] { std::filesystem::current_path(before); });
  for (const bool lower : {false, true}) {
    lowerCase = lower;
    const std::filesystem::path clip =
        writeClip({AnyDict("samples", 5LL), AnyDict("samples", 6LL), AnyDict("samples", 3LL)});
    // From here the clip is named without its folder, so the decoder must find VIDEO, PROXY and
    // AUDIO from the working directory. The filename parameter still gives back the name as it was
    // set.
    std::filesystem::current_path(clip.parent_path());
    const std::string given = "./" + clip.filename().string();
    const auto input = openSelected(given);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->getParam("filename"), given);
    // One video, one proxy and three sound files; the XML file is not counted.
    EXPECT_EQ(input->getParam("_inputFiles").size(), 5);
    EXPECT_THAT(readViews(*input, 0), ElementsAre(20));
    EXPECT_THAT(readViews(*input, 1), ElementsAre(70));
    // The proxy is written without an aspect and gets that of the main picture: 16 / 9 * 240 / 352
    // = 1.212.
    EXPECT_NEAR(input->getVideoParam(1, "pixelAspect").asDouble(), 1.212, 0.001);
    EXPECT_EQ(input->getAudioParam(1, "proxy"), 1);
    EXPECT_EQ(input->getAudioParam(0, "channels"), 3);
    // The files hold 5, 6 and 3 samples, and the longest sets the length of the stream.
    EXPECT_EQ(input->getAudioParam(0, "aDuration"), 6.0 / 48000);
    EXPECT_EQ(input->nrSamples(0), 6);

    ASSERT_EQ(input->seekToSample(2, 0), OV_OK);
    ASSERT_EQ(input->readSamples(2, 0), 2);
    // Samples are interleaved by channel. At position 2 all three files still sound, and at
    // position 3 the third has ended and gives 0.
    EXPECT_THAT(samplesOf(*input->getAudioPtr(0)), ElementsAre(102, 202, 302, 103, 203, 0));
    // Nine are asked for, but 6 - 4 = 2 are left. At position 5 the second file alone still
    // sounds, with 205.
    ASSERT_EQ(input->readSamples(9, 0), 2);
    EXPECT_THAT(samplesOf(*input->getAudioPtr(0)), ElementsAre(104, 204, 0, 0, 205, 0));
    EXPECT_EQ(input->readSamples(9, 0), OV_ERR_END_OF_STREAM);
    // The end of the stream is not kept as an error.
    EXPECT_EQ(input->errorCode(), OV_OK);
    // The clip takes on the first read failure of its files as its own.
    control().fail("testmxf.readSamples", OV_ERR_FILE_READ);
    EXPECT_EQ(input->readSamples(9, 0), OV_ERR_FAILED);
    EXPECT_EQ(input->errorCode(), OV_ERR_FILE_READ);
    EXPECT_STREQ(input->errorDesc(), "readSamples was told to fail");
    control().clearRule("testmxf.readSamples");
  }
}

TEST_F(P2Importer, AJobGetsTheSoundAndTheStartTimecode) {
  useTestOutput();
  linkStreams(keepInput(opened<OvDecodePipe>("p2dec", AnyDict("filename", writeClip({{}, {}})))));
  ASSERT_EQ(transcoder.transcode(true), OV_OK) << transcoder.errorDesc();
  // At 25 frames a second, 00:01:00:02 is 60 * 25 + 2 = 1502 frames.
  EXPECT_EQ(control().lastSet(kVideoEncoder, "timecodeOffset"), 1502);
  EXPECT_EQ(control().frames(kVideoEncoder).size(), 10u);
  std::vector<int32_t> sound;
  // Ten frames at 25 a second last 0.4 seconds, which is 19200 samples at 48000 a second. The two
  // mono files alternate as the channels of one stream.
  for (int i = 0; i < 19200; ++i) sound.insert(sound.end(), {100 + i, 200 + i});
  EXPECT_TRUE(control().samples(kAudioEncoder) == pcmBytes(pcmOf(sound)));
}

TEST_F(P2Importer, ASoundFileThatHasEndedIsSilentWhateverItsDecoderStillHolds) {
  const AnyDict whole("samples", 120LL);
  const auto input = openSelected(writeClip({whole, AnyDict("samples", 70LL, "keepsAtEnd", 1), whole, whole}));
  ASSERT_TRUE(input);
  std::vector<int32_t> second;
  // Blocks of 25 make the end at sample 70 fall inside the third block, 50 to 74: it must hold 20
  // samples of sound and then 5 of silence.
  while (input->readSamples(25, 0) > 0) {
    for (const int32_t value : channelOf(*input->getAudioPtr(0), 1)) second.push_back(value);
  }
  ASSERT_EQ(second.size(), 120u);
  for (int i = 0; i < 120; ++i) ASSERT_EQ(second[i], i < 70 ? 200 + i : 0) << i;
}

TEST_F(P2Importer, OnlyTheFirstSoundFileMayHoldAllChannels) {
  const auto input = openSelected(writeClip({AnyDict("channels", 2), {}}));
  // Both values come from the first file, whose samples start from 100; those of the second file
  // start from 200.
  EXPECT_THAT(readChannel(*input, 2, 1), ElementsAre(1100, 1101));
  // Each of these differs from the mono first file in one respect: channels, sample size or sample
  // rate.
  for (const AnyDict& second : {AnyDict("channels", 2), AnyDict("bitsPerSample", 24), AnyDict("samplerate", 44100)}) {
    writeClip({{}, second});
    EXPECT_EQ(input->open(), OV_ERR_FILE_READ);
    // The input was open with good files before, and none of those streams may remain after the
    // failed open.
    EXPECT_EQ(input->nrStreams(OV_STREAM_ALL), 0);
  }
  EXPECT_THAT(userMessages(OV_LOG_ERROR),
              testing::Contains(testing::EndsWith("has 2 channels and only 1 is allowed.")));
}

TEST_F(P2Importer, MakesDoWithTheFilesThatAreThere) {
  const auto input = configured<OvDecodePipe>("p2dec", AnyDict("filename", writeClip({})));
  // Each removal below takes away one more thing to fall back on. Without the main video the proxy
  // moves up to be stream 0, and the type of the clip is no longer known.
  std::filesystem::remove(dir / name("VIDEO/0001AB.MXF"));
  ASSERT_EQ(input->open(), OV_OK);
  EXPECT_EQ(input->getParam("video0/proxy"), 1);
  EXPECT_EQ(input->getParam("typeName"), "N/A");
  std::filesystem::remove(dir / name("PROXY/0001AB.MP4"));
  // The clip file can still be read but leads to no stream, which is a general failure. Once the
  // clip file is gone too, the code becomes a read error.
  EXPECT_EQ(input->open(), OV_ERR_FAILED);
  std::filesystem::remove(dir / name("CLIP/0001AB.XML"));
  EXPECT_EQ(input->open(), OV_ERR_FILE_READ);
  EXPECT_EQ(input->readFrame(0), OV_ERR_FAILED);
  EXPECT_STREQ(input->errorDesc(), "stream not opened");
}

TEST_F(P2Importer, SaysWhichFilesNeedAPlugIn) {
  const std::string clip = writeClip({{}});
  // Both modules have to go, because a clip opens with whatever files can be read.
  ov_registry()->module("testmxf")->setAttr("disabled", 1);
  ov_registry()->module("proxydec")->setAttr("disabled", 1);
  EXPECT_FALSE(CodecPtr<OvDecodePipe>(OvDecFactory::decodePipe(clip)));
  const auto needs = [&](const char* file, const char* ext) {
    return ovFormat("%s needs a plug-in that reads .%s files, and none is loaded", (dir / name(file)).c_str(), ext);
  };
  // The first error, which a host shows: other importers of XML files are tried after it.
  EXPECT_THAT(userMessages(OV_LOG_ERROR).at(0),
              testing::Eq("[P2Dec]No picture, sound or proxy of clip " + clip +
                          " opens: " + needs("AUDIO/0001AB00.MXF", "mxf") + "; " + needs("VIDEO/0001AB.MXF", "mxf") +
                          "; " + needs("PROXY/0001AB.MP4", "mp4")));
}

TEST_F(P2Importer, AStreamIsSelectedOnlyWhenItsDecodersAgree) {
  // A second module that works as testmxf does, so a decoder made from it can be told to fail by
  // its own name.
  addModule(OV_PLUGIN_MPEG_DECODER, "testmxf", AnyDict("priority", 1));
  const auto input = opened<OvDecodePipe>("p2dec", AnyDict("filename", writeClip({})));
  EXPECT_EQ(input->getParam("typeName"), "P2 AVCintra 100");
  // An open clip refuses another file with an exception, not with a status.
  EXPECT_THROW(input->setParam("filename", "other"), OvParamException);
  control().fail(OV_PLUGIN_MPEG_DECODER + std::string(".select"));
  // The second attempt shows that the first failure left nothing half selected that would let a
  // repeat pass.
  for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(input->select(OV_STREAM_VIDEO, 0), OV_ERR_FAILED);
  // Reading a stream that was never selected is a mistake of the caller and is asserted.
  EXPECT_ASSERTION(input->readFrame(0));
}

}  // namespace
