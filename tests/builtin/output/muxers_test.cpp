/*
 * Runs the raw, null and memory muxers with real encoders and sinks through OutputRig and looks at
 * what is left behind: file names, file contents, queued units, error texts. Most tests add
 * streams, open the rig, write and close it, and only then read the results, because closing
 * finishes the files. Others provoke failures with a folder in the file's place, a lack of
 * descriptors or a file size limit, and expect an error that names the cause or at least no
 * success.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/base/log_buffer.h"
#include "core/codec/plugin_names.h"
#include "core/media/image.h"
#include "core/stream/auxinfo_queue.h"
#include "tests/builtin/output/output_rig.h"
#include "tests/support/assertions.h"
#include "tests/support/log_capture.h"
#include "tests/support/riff.h"
#include "tests/support/streams.h"

namespace {

using testing::ElementsAre;
using RawMuxer = EngineTest;
using NullMuxer = EngineTest;
using MemoryOutput = EngineTest;
using FullDisk = EngineTest;

TEST_F(RawMuxer, NamesItsFilesAfterTheOutputAndTheEncoders) {
  const struct {
    Any output, audio, video;
  } cases[] = {{"/a/clip.mxf", "/a/clip.wav", "/a/clip.raw"},
               {"./out", "./out.wav", "./out.raw"},
               {"/a.b/out", "/a.b/out.wav", "/a.b/out.raw"},
               {u"é.x.y", u"é.x.wav", u"é.x.raw"}};
  for (const auto& [output, audio, video] : cases) {
    OutputRig rig("rawmux", output);
    EXPECT_FALSE(rig.muxer->getParam("filenames").isValid());
    rig.addVideo(OV_FCC_I420, 16, 16);
    rig.addAudio();
    // The video stream was added first, yet the list starts with the audio file.
    EXPECT_EQ(rig.muxer->getParam("filenames"), Any(AnyVector(audio, video)));
  }

  OutputRig rig("rawmux", dir / "clip.mxf");
  rig.sink->setParam("filename", dir / "clip.mxf");
  rig.addVideo(OV_FCC_I420, 16, 16);
  for (int i = 0; i < 3; ++i) rig.addAudio();
  // A disabled stream gets neither a file nor a number: the video takes 00 and the two remaining
  // audio streams 01 and 02.
  rig.muxer->stream(OV_STREAM_AUDIO, 0)->setEnabled(false);
  EXPECT_EQ(rig.muxer->getParam("extension"), "raw,wav");
  EXPECT_EQ(rig.muxer->getParam("videoCodecs"), Any(AnyVector(Any("rawvenc"))));
  ASSERT_EQ(rig.open(), OV_OK);
  ASSERT_EQ(rig.close(), OV_OK);
  EXPECT_THAT(dir.names(), ElementsAre("clip#00.raw", "clip#01.wav", "clip#02.wav"));
}

TEST_F(RawMuxer, NamesTheFilesOfEncodersWithoutAnExtensionByTheirType) {
  OutputRig rig("rawmux", dir / "clip.mxf");
  OvVideoEncoder& video = rig.addVideo(OV_FCC_I420, 16, 8, "testvenc");
  rig.addAudio({}, "testaenc");
  EXPECT_EQ(rig.muxer->getParam("extension"), "vid,aud");
  EXPECT_EQ(rig.muxer->getParam("filenames"), Any(AnyVector(dir / "clip.aud", dir / "clip.vid")));
  ASSERT_EQ(rig.open(), OV_OK);
  // The audio encoder gets no samples, but its file is there all the same, as the list of names
  // shows.
  write(video, blankFrame(OV_FCC_I420, 16, 8));
  ASSERT_EQ(rig.close(), OV_OK);
  EXPECT_THAT(dir.names(), ElementsAre("clip.aud", "clip.vid"));
  EXPECT_EQ(readFile(dir / "clip.vid"), "V0;");
}

TEST_F(RawMuxer, WritesABlockLargerThanItsStreamEachTimeItIsOpened) {
  const PcmFormat format{5, 3, 44100};
  OutputRig rig("rawmux", dir / "out");
  OvAudioEncoder& encoder = rig.addAudio(format);
  // The first block is 200000 * 5 * 3 = 3000000 bytes in a single write. The second has only 105,
  // so leftovers of the longer file would show if reopening did not start it afresh.
  for (const int frames : {200000, 7}) {
    const OvPcm pcm = noisePcm(frames, format);
    ASSERT_EQ(rig.open(), OV_OK);
    EXPECT_EQ(write(encoder, pcm), OV_OK);
    ASSERT_EQ(rig.close(), OV_OK);
    const WavFile wav = readWav(dir / "out.wav");
    EXPECT_EQ(wav.format.sampleRate, 44100);
    EXPECT_TRUE(wav.samples == pcmBytes(pcm));
  }
}

TEST_F(RawMuxer, SplitsByFrameAndByChannelAsItsStoredStateSays) {
  const AnyDict state("name", "rawmux", "splitVideo", 1, "splitAudio", 1, "rawAsPng", 0);
  OutputRig rig("rawmux", dir / "out");
  ASSERT_EQ(rig.muxer->restore(state), OV_OK);
  AnyDict stored;
  rig.muxer->store(stored);
  EXPECT_EQ(stored, state);

  // The expected frame count sets the width of the numbers: 100 frames end at 99, hence two
  // digits. In the image test, which gives no count, the second file is simply out#1.
  rig.muxer->setParam("_totalFrames", 100);
  OvVideoEncoder& video = rig.addVideo(OV_FCC_UYVY, 16, 8);
  OvAudioEncoder& audio = rig.addAudio();
  ASSERT_EQ(rig.open(), OV_OK);
  for (int i = 0; i < 3; ++i) write(video, noiseFrame(OV_FCC_UYVY, 16, 8, i));
  // Two stereo sample frames, interleaved as left, right, left, right. The second channel's file
  // therefore holds -1 and -2.
  write(audio, pcmOf({1, -1, 2, -2}));
  ASSERT_EQ(rig.close(), OV_OK);

  EXPECT_THAT(dir.names(), ElementsAre("out#00.raw", "out#00.wav", "out#01.raw", "out#01.wav", "out#02.raw"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(readFile(dir / ovFormat("out#0%d.raw", i)), frameBytes(noiseFrame(OV_FCC_UYVY, 16, 8, i)));
  }
  EXPECT_EQ(readWav(dir / "out#01.wav").samples, pcmBytes(pcmOf({-1, -2}, {1})));
}

TEST_F(RawMuxer, SplitsOnlyTheStreamsOfFrameEncoders) {
  // The same test encoder under two names, so a difference in splitting can only come from the
  // encoder's name.
  addModule(OV_PLUGIN_JPEG2000_ENCODER, "testvenc");
  OutputRig rig("rawmux", dir / "out");
  rig.muxer->setParamDict(AnyDict("splitVideo", 1, "rawAsPng", 1));
  OvVideoEncoder* encoders[] = {&rig.addVideo(OV_FCC_I420, 16, 8, "testvenc"),
                                &rig.addVideo(OV_FCC_I420, 16, 8, OV_PLUGIN_JPEG2000_ENCODER)};
  for (OvVideoEncoder* encoder : encoders) encoder->setParam("extension", "es");
  ASSERT_EQ(rig.open(), OV_OK);
  // The frames go to the two encoders in turn, two to each. The first stream stays in one file
  // with both units; the second gets a file per frame, numbered after the stream's own number.
  for (int i = 0; i < 4; ++i) write(*encoders[i % 2], blankFrame(OV_FCC_I420, 16, 8));
  ASSERT_EQ(rig.close(), OV_OK);

  EXPECT_THAT(dir.names(), ElementsAre("out#00.es", "out#01#0.es", "out#01#1.es"));
  EXPECT_EQ(readFile(dir / "out#00.es"), "V0;V1;");
  EXPECT_EQ(readFile(dir / "out#01#1.es"), "V1;");
}

TEST_F(RawMuxer, SavesFramesAsImages) {
  const struct {
    uint32_t type, input;
    // The first triple is in the order of the input format, the second is the blue, green, red
    // expected in the image. For the YUV case 81, 90, 240 is pure red, shifted by 8 into 16-bit
    // samples.
    std::array<int, 3> colour, bgr;
  } cases[] = {{OV_FCC_BGR3, OV_FCC_BGR3, {10, 20, 200}, {10, 20, 200}},
               {OV_FCC_V210, OV_FCC_Y216, {81 << 8, 90 << 8, 240 << 8}, {0, 0, 255}}};
  for (const auto& [type, input, colour, bgr] : cases) {
    OutputRig rig("rawmux", dir / "out");
    rig.muxer->setParamDict(AnyDict("splitVideo", 1, "rawAsPng", 1));
    OvVideoEncoder& video = rig.addVideo(type, 48, 8);
    ASSERT_EQ(rig.open(), OV_OK);
    // A blank frame goes first, so that reading image 1 also shows that each frame went to its own
    // file.
    write(video, blankFrame(input, 48, 8));
    write(video, flatFrame(input, 48, 8, colour));
    ASSERT_EQ(rig.close(), OV_OK);

    OvFrame image;
    ASSERT_EQ(OvImage::loadFrame(image, dir / "out#1.png"), OV_OK);
    // The conversion from YUV rounds, so each colour may be off by up to 3.
    EXPECT_TRUE(nearPixels(image, flatFrame(OV_FCC_BGR4, 48, 8, bgr), 3));
  }
}

TEST_F(RawMuxer, AFailedOpenLeavesNoFileOpen) {
  // A folder with the video file's name makes opening that file fail with EISDIR.
  std::filesystem::create_directory(dir / "out.raw");
  OutputRig rig("rawmux", dir / "out");
  EXPECT_ASSERTION(rig.muxer->open(), "No enabled streams");
  rig.addVideo(OV_FCC_I420, 16, 16);
  rig.addAudio();
  EXPECT_EQ(rig.open(), OV_ERR_FAILED);
  EXPECT_EQ(rig.muxer->errorDesc(), "Unable to open output video file " + dir / "out.raw: " + std::strerror(EISDIR));
  // The audio side may have been opened before the video file failed, so its stream must not be
  // left initialised.
  EXPECT_FALSE(rig.muxer->stream(OV_STREAM_AUDIO, 0)->inited());
}

TEST_F(RawMuxer, AProcessOutOfDescriptorsIsToldSo) {
  {
    // The undefined-behaviour checks need a descriptor for each type that they have not seen yet, so the same failure
    // comes first once with descriptors to spare.
    std::filesystem::create_directory(dir / "seen.wav");
    OutputRig seen("rawmux", dir / "seen");
    seen.addAudio();
    ASSERT_EQ(seen.open(), OV_ERR_FAILED);
    // That refusal comes before the stream opens or anything is logged, which a whole open and the message buffer's
    // first use show them.
    OutputRig opened("rawmux", dir / "opened");
    opened.addAudio();
    ASSERT_EQ(opened.open(), OV_OK);
    ASSERT_NE(ov_log(), nullptr);
  }
  OutputRig rig("rawmux", dir / "out");
  rig.addAudio();
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Only the soft limit is lowered. The hard limit stays, because an ordinary process could not
  // raise it again afterwards.
  const rlimit lowered{64, limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> taken;
  for (int descriptor; (descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(descriptor);
  // The status is kept and checked only after the descriptors and the limit are given back, since
  // reporting a failed check may itself need a file.
  const int status = rig.open();
  for (const int descriptor : taken) close(descriptor);
  setrlimit(RLIMIT_NOFILE, &limit);
  EXPECT_EQ(status, OV_ERR_FAILED);
  EXPECT_EQ(rig.muxer->errorDesc(), "Unable to open output audio file " + dir / "out.wav: " + std::strerror(EMFILE));
}

// Wherever the disk fills up, the job either fails or has written all that it writes with room to spare.
TEST_F(FullDisk, NeverEndsAsASuccess) {
  const struct {
    const char* muxer;
    AnyDict params;
    bool video, audio;
  } cases[] = {{"rawavimux", {}, true, true},
               {"rawmux", {}, true, false},
               {"rawmux", {}, false, true},
               {"rawmux", AnyDict("splitVideo", 1), true, false},
               {"rawmux", AnyDict("splitVideo", 1, "rawAsPng", 1), true, false},
               {"rawmux", AnyDict("splitAudio", 1), false, true}};
  const OvFrame frame = noiseFrame(OV_FCC_BGR3, 48, 32);
  const OvPcm pcm = noisePcm(1000);

  for (const auto& job : cases) {
    const TempDir folder;
    // Runs one whole job with at most `room` bytes per file. A failed open is reported as
    // OV_ERR_FILE_WRITE, so that the caller can expect one status wherever the space ran out. The
    // results of the writes are ignored on purpose: the failure has to show in close().
    const auto run = [&](rlim_t room) {
      const FileSizeLimit limit(room);
      OutputRig rig(job.muxer, folder / "out.avi");
      rig.muxer->setParamDict(job.params);
      OvVideoEncoder* video = job.video ? &rig.addVideo(OV_FCC_BGR3, 48, 32) : nullptr;
      OvAudioEncoder* audio = job.audio ? &rig.addAudio() : nullptr;
      if (rig.open() != OV_OK) return OV_ERR_FILE_WRITE;
      for (int i = 0; i < 5; ++i) {
        if (video) write(*video, frame);
        if (audio) write(*audio, pcm);
      }
      return rig.close();
    };

    ASSERT_EQ(run(1 << 20), OV_OK);
    size_t needed = 0;
    // The limit holds for each file, not for the folder, so the largest file decides how much room
    // the job needs.
    for (const std::string& name : folder.names()) needed = std::max(needed, readFile(folder / name).size());
    EXPECT_EQ(run(needed), OV_OK);
    // needed - 1 is the tightest case: with `needed` bytes the job has just succeeded, and one
    // byte less must already be an error.
    for (const size_t room : {size_t{0}, size_t{60}, needed / 3, needed / 2, needed * 3 / 4, needed - 1}) {
      EXPECT_EQ(run(room), OV_ERR_FILE_WRITE) << job.muxer << " with room for " << room << " of " << needed;
    }
  }
}

TEST_F(NullMuxer, SwallowsItsStreamsAndKeepsTheSinkIdle) {
  OutputRig rig("nullmux");
  rig.sink->setParam("filename", dir / "out");
  OvVideoEncoder& video = rig.addVideo(OV_FCC_I420, 16, 16);
  OvAudioEncoder& audio = rig.addAudio();
  ASSERT_EQ(rig.open(), OV_OK);
  EXPECT_EQ(write(video, blankFrame(OV_FCC_I420, 16, 16)), OV_OK);
  EXPECT_EQ(write(audio, rampPcm(10)), OV_OK);
  ASSERT_EQ(rig.close(), OV_OK);
  // The stream still counts what it was given, 16 * 16 * 3 / 2 = 384 bytes for one I420 frame,
  // although no file exists.
  EXPECT_EQ(askInfo(rig.muxer->stream(OV_STREAM_VIDEO, 0)->input(), BYTECOUNT_INFO), 16u * 16 * 3 / 2);
  EXPECT_THAT(dir.names(), ElementsAre());

  const LogCapture log;
  rig.muxer->removeStreams(OV_STREAM_AUDIO);
  rig.muxer->stream(OV_STREAM_VIDEO, 0)->setEnabled(false);
  EXPECT_ASSERTION(rig.muxer->open());
  EXPECT_TRUE(log.contains("NullMux: no enabled streams!"));

  // Without the muxer the sink does create its file, which shows that it was the muxer that kept
  // it closed before.
  rig.muxer->detachOutStream();
  ASSERT_EQ(rig.sink->open(), OV_OK);
  EXPECT_THAT(dir.names(), ElementsAre("out"));
}

TEST_F(MemoryOutput, DeliversFullSizeFramesAndAllAudioOfEveryRun) {
  OutputRig rig("memmux", "", "memsink");
  auto* queue = static_cast<OvAuQueuePoll*>(rig.sink->getInterface(OV_INTERFACE_OUTPUT_QUEUE));
  OvVideoEncoder& video = rig.addVideo(OV_FCC_BGR3, 1920, 1080);
  OvAudioEncoder& audio = rig.addAudio({2, 3});
  const OvPcm pcm = noisePcm(400000, {2, 3});
  OvFrame frame = blankFrame(OV_FCC_BGR3, 1920, 1080);

  std::vector<std::string> frames;
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(rig.open(), OV_OK);
    for (int i = 0; i < 2; ++i) {
      // The number of frames so far shifts the row pattern, so the four frames differ and a
      // swapped or repeated one would be noticed.
      for (int y = 0; y < 1080; ++y) std::fill_n(frame.row(y), frame.rowBytes(), y * 7 + frames.size());
      frames.push_back(frameBytes(frame));
      EXPECT_EQ(write(video, frame), OV_OK);
    }
    EXPECT_EQ(write(audio, pcm), OV_OK);
    ASSERT_EQ(rig.close(), OV_OK);
  }

  std::vector<std::string> units;
  std::string samples;
  int ends = 0;
  // The queue is read only after both runs, so closing and reopening the rig must not discard
  // units that still wait.
  while (queue->hasData()) {
    const OvAuxinfoData record = queue->popData();
    const std::string payload(record.payload(), record.payload() + record.payloadSize());
    if (record.infoId() == VIDEO_AU_CODE) units.push_back(payload);
    if (record.infoId() == AUDIO_AU_CODE) samples += payload;
    // A sample frame has 2 channels * 3 bytes = 6 bytes, and no audio unit may cut one in two.
    EXPECT_TRUE(record.infoId() != AUDIO_AU_CODE || payload.size() % 6 == 0);
    ends += record.infoId() == STREAM_END_CODE;
  }
  EXPECT_TRUE(units == frames);
  EXPECT_TRUE(samples == pcmBytes(pcm) + pcmBytes(pcm));
  // One end mark for each of the two runs.
  EXPECT_EQ(ends, 2);
}

TEST_F(MemoryOutput, NeedsTheMemorySink) {
  OutputRig rig("memmux", "", "nullsink");
  EXPECT_EQ(rig.open(), OV_ERR_FAILED);
  EXPECT_THAT(rig.muxer->errorDesc(), testing::HasSubstr("use 'memsink' as output"));
  // With no sink attached at all the muxer reports a wrong state, not the wrong kind of sink as
  // above.
  rig.muxer->detachOutStream();
  EXPECT_EQ(rig.muxer->open(), OV_ERR_STATE);
}

}  // namespace
