#include <cstring>
#include <filesystem>
#include <functional>

#include "core/base/format.h"
#include "core/base/log_buffer.h"
#include "tests/builtin/output/output_rig.h"
#include "tests/support/allocations.h"
#include "tests/support/assertions.h"
#include "tests/support/log_capture.h"
#include "tests/support/no_new_threads.h"
#include "tests/support/riff.h"
#include "tests/support/streams.h"

namespace {

// The bounds of what waits are hundreds of MiB. The tests that pass them check an order, which the sanitizers cannot
// change, and under the thread sanitizer take gigabytes and half a minute; the smaller tests run the same code under
// the sanitizers.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class AviMuxer : public EngineTest {
 protected:
  const std::string path = dir / "out.avi";
  OutputRig rig{"rawavimux", path};
};

std::string words(std::initializer_list<uint32_t> values) {
  std::string bytes;
  for (const uint32_t value : values) bytes += le32(value);
  return bytes;
}

TEST_F(AviMuxer, WritesBothStreamsUnderExactHeaders) {
  OvVideoEncoder& video = rig.addVideo(OV_FCC_I420, 32, 16);
  video.setParam("framerate", OvFramerate::f29p());
  OvAudioEncoder& audio = rig.addAudio({2, 3, 48000});
  ASSERT_EQ(rig.open(), OV_OK);
  std::vector<std::string> frames;
  for (int i = 0; i < 7; ++i) {
    frames.push_back(frameBytes(noiseFrame(OV_FCC_I420, 32, 16, i)));
    EXPECT_EQ(write(video, noiseFrame(OV_FCC_I420, 32, 16, i)), OV_OK);
    EXPECT_EQ(write(audio, rampPcm(1601, {2, 3}, i * 1601)), OV_OK);
  }
  ASSERT_EQ(rig.close(), OV_OK);

  const AviFile avi = readAvi(path);
  EXPECT_EQ(avi.video->chunks, frames);
  EXPECT_TRUE(avi.audio->joined() == pcmBytes(rampPcm(7 * 1601, {2, 3})));
  EXPECT_EQ(avi.header, words({33367, 2 * 30 * 768 + 288000, 0, 0x810, 7, 0, 2, 776, 32, 16, 0, 0, 0, 0}));
  EXPECT_EQ(avi.video->header, "vidsDIB " + words({0, 0, 0, 1001, 30000, 0, 7, 768, 0, 0, 0}) + le16(32) + le16(16));
  EXPECT_EQ(avi.video->format, words({40, 32, 16}) + le16(1) + le16(12) + "I420" + words({768, 0, 0, 0, 0}));
  EXPECT_EQ(avi.audio->header, "auds" + words({0, 0, 0, 0, 1, 48000, 0, 7 * 1601, 288000, 0, 6, 0, 0}));
  EXPECT_EQ(avi.audio->format, wavFormatChunk(2, 48000, 24).substr(8) + le16(0));

  const RiffChunk& headers = avi.extents[0].child("hdrl");
  EXPECT_EQ(avi.extents[0].childIds(), "hdrl movi");
  EXPECT_EQ(headers.childIds(), "avih strl strl odml");
  EXPECT_EQ(headers.child("strl", 1).childIds(), "strh strf JUNK indx");
  EXPECT_EQ(headers.child("strl").child("indx").data.size(), 32248u);
  for (const RiffChunk& chunk : avi.extents[0].child("movi").children) {
    EXPECT_TRUE((chunk.id != "01wb" && chunk.id != "ix01") || chunk.position % 4 == 0);
    EXPECT_TRUE(!chunk.id.starts_with("ix") || chunk.data.size() == 32248);
  }
}

// The stream numbers of the data chunks, in the order of the file: "00 " for a frame, "01 " for audio.
std::string streamOrder(const AviFile& avi) {
  std::string streams;
  for (const RiffChunk& chunk : avi.extents[0].child("movi").children) {
    if (!chunk.id.starts_with("ix")) streams += chunk.id.substr(0, 2) + " ";
  }
  return streams;
}

std::string repeated(const std::string& text, int64_t count) {
  std::string all;
  for (int64_t i = 0; i < count; ++i) all += text;
  return all;
}

// The encoders deliver from threads of their own, so that either stream may come first. The file holds each frame's
// audio, from the first sample in its time, before the frame, as many bytes as the rates give.
TEST_F(AviMuxer, InterleavesByTimeHoweverTheStreamsArrive) {
  constexpr int kFrames = 12;
  // At one frame a second, twelve frames of audio do not fit into the audio stream's buffer.
  for (const OvFramerate& rate : {OvFramerate::f25p(), OvFramerate::f29p(), OvFramerate(OvRatio(1, 1))}) {
    SCOPED_TRACE(rate.rate().num);
    // The first sample in the time of frame `n`.
    const auto audioStart = [&](int n) { return n * 48000LL * rate.rate().den / rate.rate().num; };
    const OvPcm pcm = noisePcm(int(audioStart(kFrames)), {2, 2});
    const auto samples = [&](int64_t from, int64_t to) {
      OvPcm part;
      part.init(int(to - from), 2, 2, 48000);
      part.write(int(to - from), pcm.buffer + from * 4);
      return part;
    };
    // When each frame comes: after the audio up to that sample.
    const struct {
      const char* name;
      std::function<int64_t(int)> after;
    } schedules[] = {
        {"audio first", [&](int) { return audioStart(kFrames); }},
        {"each frame after its audio", [&](int n) { return audioStart(n + 1); }},
        {"each frame before its audio", [&](int n) { return audioStart(n); }},
        {"video three frames ahead", [&](int n) { return audioStart(std::max(n - 3, 0)); }},
        {"audio three frames ahead", [&](int n) { return audioStart(std::min(n + 3, kFrames)); }},
        {"audio in pieces of 700",
         [&](int n) { return std::min(audioStart(n) / 700 * 700 + 700, audioStart(kFrames)); }},
    };
    std::string first;
    for (const auto& [name, after] : schedules) {
      SCOPED_TRACE(name);
      OutputRig single("rawavimux", path);
      OvVideoEncoder& video = single.addVideo(OV_FCC_I420, 32, 16);
      video.setParam("framerate", rate);
      OvAudioEncoder& audio = single.addAudio({2, 2, 48000});
      ASSERT_EQ(single.open(), OV_OK);
      int64_t written = 0;
      const auto writeAudioTo = [&](int64_t end) {
        for (; written < end; written = std::min(end, written + 700)) {
          ASSERT_EQ(write(audio, samples(written, std::min(end, written + 700))), OV_OK);
        }
      };
      for (int n = 0; n < kFrames; ++n) {
        writeAudioTo(after(n));
        ASSERT_EQ(write(video, noiseFrame(OV_FCC_I420, 32, 16, n)), OV_OK);
      }
      writeAudioTo(audioStart(kFrames));
      ASSERT_EQ(single.close(), OV_OK);

      const AviFile avi = readAvi(path);
      EXPECT_EQ(streamOrder(avi), repeated("01 00 ", kFrames));
      ASSERT_EQ(avi.audio->chunks.size(), size_t{kFrames});
      for (int n = 0; n < kFrames; ++n) {
        EXPECT_EQ(avi.audio->chunks[n], pcmBytes(samples(audioStart(n), audioStart(n + 1)))) << n;
      }
      if (first.empty()) first = readFile(path);
      EXPECT_TRUE(readFile(path) == first);
    }
  }
}

// When eight frames wait for their audio, the oldest goes ahead of it, and the frames after it keep their places.
TEST_F(AviMuxer, WritesTheOldestFrameAheadOfItsAudioWhenEightWait) {
  constexpr int kFrames = 12;
  rig.addVideo(OV_FCC_UYVY, 10, 5, "testvenc").setParam("_outFrameSize", 100);
  OvAudioEncoder& audio = rig.addAudio();
  ASSERT_EQ(rig.open(), OV_OK);
  // Through the stream and from this thread, so that the frames arrive in a known order with the audio, each in the
  // memory where the one before it arrived.
  const std::string bytes = patternBytes(kFrames * 100);
  std::vector<std::string> frames;
  for (int n = 0; n < kFrames; ++n) {
    frames.push_back(bytes.substr(n * 100, 100));
    ASSERT_EQ(copyIn(rig.muxer->stream(OV_STREAM_VIDEO, 0)->input(), frames.back()), 100u);
    ASSERT_EQ(rig.muxer->process(), OV_OK);
  }
  // The audio of each frame's time at 25 frames a second.
  ASSERT_EQ(write(audio, rampPcm(1920 * kFrames)), OV_OK);
  ASSERT_EQ(rig.close(), OV_OK);

  // Frames 7 to 11, each the eighth to wait, sent frames 0 to 4 ahead. The audio up to the start of frame 6 then goes
  // first, and from frame 5 on each frame follows its own.
  const AviFile avi = readAvi(path);
  EXPECT_EQ(streamOrder(avi), repeated("00 ", 5) + repeated("01 ", 6) + "00 " + repeated("01 00 ", 6));
  EXPECT_EQ(avi.video->chunks, frames);
  EXPECT_TRUE(avi.audio->joined() == pcmBytes(rampPcm(1920 * kFrames)));
}

// Audio that waits past its bound of 64 MiB goes ahead of the frames before it, as few chunks of it as bring it back
// within the bound. The late frames then follow, each in its place.
TEST_F(AviMuxer, WritesAudioAheadOfLateFramesOnlyPastItsBound) {
  if (kSanitized) GTEST_SKIP() << "Past the bounds of what waits: too large for the sanitizers";
  constexpr int kFrames = 760;
  constexpr int kFrameSamples = 96000 / 25;
  constexpr int64_t kChunkBytes = kFrameSamples * 8 * 3;  // 92,160: the audio of a frame's time.
  const PcmFormat format{8, 3, 96000};
  OvVideoEncoder& video = rig.addVideo(OV_FCC_I420, 32, 16);
  OvAudioEncoder& audio = rig.addAudio(format);
  ASSERT_EQ(rig.open(), OV_OK);
  for (int n = 0; n < kFrames; ++n) {
    ASSERT_EQ(write(audio, rampPcm(kFrameSamples, format, int64_t{n} * kFrameSamples)), OV_OK);
  }
  std::vector<std::string> frames;
  for (int n = 0; n < kFrames; ++n) {
    const OvFrame frame = noiseFrame(OV_FCC_I420, 32, 16, n);
    frames.push_back(frameBytes(frame));
    ASSERT_EQ(write(video, frame), OV_OK);
  }
  ASSERT_EQ(rig.close(), OV_OK);

  // The audio of frame 0 goes in its turn. Of the 759 frames' audio that then waits, 69,949,440 bytes, 31 go ahead,
  // which leaves 728 × 92,160 = 67,092,480 bytes, no more than 64 MiB = 67,108,864.
  constexpr int64_t kAhead = 1 + ((kFrames - 1) * kChunkBytes - (int64_t{64} << 20) + kChunkBytes - 1) / kChunkBytes;
  static_assert(kAhead == 32);
  const AviFile avi = readAvi(path);
  EXPECT_EQ(streamOrder(avi), repeated("01 ", kAhead) + repeated("00 ", kAhead) + repeated("01 00 ", kFrames - kAhead));
  EXPECT_EQ(avi.video->chunks, frames);
  EXPECT_EQ(avi.audio->chunks.size(), size_t{kFrames});
  EXPECT_TRUE(avi.audio->joined() == pcmBytes(rampPcm(kFrameSamples * kFrames, format)));
}

// A frame larger than the bound of the frames that wait, 256 MiB, still waits for the audio before it.
TEST_F(AviMuxer, KeepsAFrameLargerThanTheBoundAfterItsAudio) {
  if (kSanitized) GTEST_SKIP() << "Past the bounds of what waits: too large for the sanitizers";
  constexpr int kSide = 11600;  // 11600 × 11600 UYVY: 269,120,000 bytes.
  constexpr size_t kBytes = size_t{kSide} * kSide * 2;
  static_assert(kBytes > size_t{256} << 20);
  rig.addVideo(OV_FCC_UYVY, kSide, kSide, "testvenc").setParam("_outFrameSize", int(kBytes));
  OvAudioEncoder& audio = rig.addAudio();
  ASSERT_EQ(rig.open(), OV_OK);
  // Numbered blocks of a pattern, which are quicker to make than a pattern of this size.
  const std::string block = patternBytes(size_t{1} << 20);
  std::string frame;
  for (uint32_t i = 0; frame.size() < kBytes; ++i) frame += le32(i) + block;
  frame.resize(kBytes);
  bufstream* input = rig.muxer->stream(OV_STREAM_VIDEO, 0)->input();
  for (size_t from = 0; from < kBytes;) {
    const uint32_t copied =
        copyIn(input, std::string_view(frame).substr(from, std::min(kBytes - from, size_t{1} << 20)));
    ASSERT_GT(copied, 0u);
    from += copied;
    ASSERT_EQ(rig.muxer->process(), OV_OK);
  }
  // One frame's time at 25 frames a second.
  ASSERT_EQ(write(audio, rampPcm(1920)), OV_OK);
  ASSERT_EQ(rig.close(), OV_OK);

  const AviFile avi = readAvi(path);
  EXPECT_EQ(streamOrder(avi), "01 00 ");
  EXPECT_TRUE(avi.video->joined() == frame);
  EXPECT_TRUE(avi.audio->joined() == pcmBytes(rampPcm(1920)));
}

TEST_F(AviMuxer, LabelsEachPixelFormatAndStoresRgbBottomUp) {
  const std::string rgb = le32(0);
  const struct {
    uint32_t type;
    std::string handler, compression;
    size_t rowBytes;
    bool bottomUp;
  } cases[] = {{OV_FCC_BGR3, "DIB ", rgb, 56, true},      {OV_FCC_BGR4, "DIB ", rgb, 72, true},
               {OV_FCC_YUYV, "DIB ", "YUY2", 36, false},  {OV_FCC_UYVY, "DIB ", "UYVY", 36, false},
               {OV_FCC_V210, "v210", "v210", 128, false}, {OV_FCC_Y216, "Y216", "Y216", 72, false}};
  for (const auto& [type, handler, compression, rowBytes, bottomUp] : cases) {
    OutputRig single("rawavimux", path);
    OvVideoEncoder& video = single.addVideo(type, 18, 5);
    const OvFrame frame = noiseFrame(type, 18, 5);
    ASSERT_EQ(single.open(), OV_OK);
    write(video, frame);
    ASSERT_EQ(single.close(), OV_OK);

    std::string expected;
    for (int y = 0; y < 5; ++y) expected += frameBytes(frame).substr((bottomUp ? 4 - y : y) * rowBytes, rowBytes);
    const AviFile avi = readAvi(path);
    EXPECT_FALSE(avi.audio);
    EXPECT_THAT(avi.video->chunks, testing::ElementsAre(expected)) << ovFourCCText(type);
    EXPECT_EQ(avi.video->header.substr(4, 4), handler);
    EXPECT_EQ(avi.video->format.substr(16, 8), compression + le32(5 * rowBytes));
  }
}

TEST_F(AviMuxer, LeavesADisabledStreamOutAndTakesAudioBlocksOfAnySize) {
  rig.addVideo(OV_FCC_I420, 32, 16);
  rig.muxer->stream(OV_STREAM_VIDEO, 0)->setEnabled(false);
  OvAudioEncoder& audio = rig.addAudio({6, 3});
  audio.setParam("bitsPerSample", 20);
  const OvPcm pcm = noisePcm(150000, {6, 3});
  ASSERT_EQ(rig.open(), OV_OK);
  EXPECT_EQ(write(audio, pcm), OV_OK);

  // Another encoder may write more than a chunk across the end of the ring, and stop inside a sample frame.
  bufstream* input = rig.muxer->stream(OV_STREAM_AUDIO, 0)->input();
  const std::string more = patternBytes(100000 * 18);
  for (const std::string& part : {more.substr(0, more.size() - 1001), more.substr(more.size() - 1001)}) {
    ASSERT_EQ(copyIn(input, part), part.size());
    EXPECT_EQ(rig.muxer->process(), OV_OK);
  }
  ASSERT_EQ(rig.close(), OV_OK);

  const AviFile avi = readAvi(path);
  EXPECT_FALSE(avi.video);
  EXPECT_TRUE(avi.audio->joined() == pcmBytes(pcm) + more);
  EXPECT_EQ(avi.audio->format, wavFormatChunk(6, 48000, 20, 0x3F).substr(8));
  EXPECT_EQ(avi.header, words({0, 18 * 48000, 0, 0x810, 0, 0, 1, 8, 0, 0, 0, 0, 0, 0}));
}

// Readers of AVI files round the chroma of an odd size up; the chroma that the frame lacks repeats its neighbour.
std::string readerLayoutOf(const OvFrame& frame) {
  const int width = frame.width();
  const int height = frame.height();
  // No reader takes W016 from an AVI file: it is stored as it arrives.
  if (frame.four_cc() == OV_FCC_W016) return frameBytes(frame);
  std::string bytes;
  if (frame.planes() == 1) {
    // Packed 4:2:2: the last pair of pixels is completed by the second half of the pair before it.
    const int pixelBytes = frame.format().bytesPerPixel;
    for (int y = 0; y < height; ++y) {
      const std::string row = rowOf(frame, y);
      bytes += row + row.substr(size_t(width - 2) * pixelBytes, pixelBytes);
    }
    return bytes;
  }
  for (int y = 0; y < height; ++y) bytes += rowOf(frame, y);
  const int shiftY = frame.format().chromaShiftY;
  for (const int plane : {1, 2}) {
    for (int y = 0; y < (height + shiftY) >> shiftY; ++y) {
      for (int x = 0; x < (width + 1) / 2; ++x) {
        bytes += char(frame.row(std::min(y, (height >> shiftY) - 1), plane)[std::min(x, width / 2 - 1)]);
      }
    }
  }
  return bytes;
}

TEST_F(AviMuxer, StoresOddSizesOfSubsampledFormatsAsReadersExpectThem) {
  const struct {
    uint32_t type;
    int width, height;
    int storedBytes;
  } cases[] = {{OV_FCC_I420, 5, 3, 15 + 2 * 3 * 2}, {OV_FCC_YV12, 5, 3, 15 + 2 * 3 * 2},
               {OV_FCC_I420, 4, 3, 12 + 2 * 2 * 2}, {OV_FCC_I420, 3, 2, 6 + 2 * 2 * 1},
               {OV_FCC_I422, 5, 3, 15 + 2 * 3 * 3}, {OV_FCC_I422, 5, 4, 20 + 2 * 3 * 4},
               {OV_FCC_YUYV, 5, 2, 6 * 2 * 2},      {OV_FCC_UYVY, 3, 1, 4 * 2 * 1},
               {OV_FCC_W016, 5, 3, 30 + 2 * 7},     {OV_FCC_W016, 5, 4, 40 + 2 * 10}};
  for (const auto& [type, width, height, storedBytes] : cases) {
    SCOPED_TRACE(testing::Message() << ovFourCCText(type) << " " << width << "x" << height);
    OutputRig single("rawavimux", path);
    OvVideoEncoder& video = single.addVideo(type, width, height);
    ASSERT_EQ(single.open(), OV_OK);
    const std::vector<OvFrame> frames = {noiseFrame(type, width, height, 1), noiseFrame(type, width, height, 2)};
    for (const OvFrame& frame : frames) EXPECT_EQ(write(video, frame), OV_OK);
    ASSERT_EQ(single.close(), OV_OK);

    const AviFile avi = readAvi(path);
    EXPECT_THAT(avi.video->chunks, testing::ElementsAre(readerLayoutOf(frames[0]), readerLayoutOf(frames[1])));
    EXPECT_EQ(avi.video->chunks[0].size(), size_t(storedBytes));
    EXPECT_EQ(avi.video->format.substr(20, 4), le32(storedBytes));
  }

  // Without a second chroma sample in a row or column there is nothing to repeat; readers of Y216 leave the last
  // column of an odd width out.
  std::filesystem::remove(path);
  for (const auto& [type, width, height] :
       {std::tuple(OV_FCC_I420, 1, 4), std::tuple(OV_FCC_YV12, 4, 1), std::tuple(OV_FCC_I422, 1, 3),
        std::tuple(OV_FCC_UYVY, 1, 2), std::tuple(OV_FCC_Y216, 5, 2), std::tuple(OV_FCC_Y216, 5, 4)}) {
    OutputRig single("rawavimux", path);
    single.addVideo(type, width, height);
    EXPECT_EQ(single.muxer->open(), OV_ERR_FAILED);
    EXPECT_EQ(single.muxer->errorDesc(),
              ovFormat("AVI files cannot hold %s frames of %dx%d.", ovFourCCText(type).c_str(), width, height));
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(AviMuxer, AnotherProgramReadsAnOddSizedPictureBackExactly) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  for (const auto& [type, width, height, pixelFormat] :
       {std::tuple(OV_FCC_I420, 641, 361, "yuv420p"), std::tuple(OV_FCC_I422, 5, 3, "yuv422p"),
        std::tuple(OV_FCC_I422, 641, 4, "yuv422p"), std::tuple(OV_FCC_YUY2, 5, 3, "yuyv422"),
        std::tuple(OV_FCC_UYVY, 7, 4, "uyvy422")}) {
    SCOPED_TRACE(testing::Message() << ovFourCCText(type) << " " << width << "x" << height);
    OutputRig single("rawavimux", path);
    OvVideoEncoder& video = single.addVideo(type, width, height);
    const OvFrame frame = noiseFrame(type, width, height);
    ASSERT_EQ(single.open(), OV_OK);
    ASSERT_EQ(write(video, frame), OV_OK);
    ASSERT_EQ(single.close(), OV_OK);

    const std::string decoded = dir / "decoded.yuv";
    const std::string command =
        "ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt " + pixelFormat + " -y '" + decoded + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(readFile(decoded) == readerLayoutOf(frame));
  }
}

TEST_F(AviMuxer, CutsTheBytesOfAnotherEncoderIntoFrames) {
  rig.addVideo(OV_FCC_UYVY, 10, 5, "testvenc").setParam("_outFrameSize", 100);
  ASSERT_EQ(rig.open(), OV_OK);
  const std::string bytes = patternBytes(350);
  for (const auto& [from, count] : {std::pair{0, 30}, {30, 200}, {230, 120}}) {
    copyIn(rig.muxer->stream(OV_STREAM_VIDEO, 0)->input(), bytes.substr(from, count));
    EXPECT_EQ(rig.muxer->process(), OV_OK);
  }
  ASSERT_EQ(rig.close(), OV_OK);
  EXPECT_THAT(readAvi(path).video->chunks,
              testing::ElementsAre(bytes.substr(0, 100), bytes.substr(100, 100), bytes.substr(200, 100)));
}

TEST_F(AviMuxer, RefusesAFrameOfAnotherSizeAndGoesOn) {
  OvVideoEncoder& video = rig.addVideo(OV_FCC_UYVY, 16, 8);
  ASSERT_EQ(rig.open(), OV_OK);
  EXPECT_EQ(write(video, noiseFrame(OV_FCC_UYVY, 16, 6)), OV_ERR_STATE);
  EXPECT_EQ(write(video, noiseFrame(OV_FCC_UYVY, 16, 8)), OV_OK);
  ASSERT_EQ(rig.close(), OV_OK);
  EXPECT_EQ(readAvi(path).video->joined(), frameBytes(noiseFrame(OV_FCC_UYVY, 16, 8)));
}

TEST_F(AviMuxer, AllocatesNothingForAFrame) {
  OvVideoEncoder& video = rig.addVideo(OV_FCC_BGR3, 32, 16);
  OvAudioEncoder& audio = rig.addAudio();
  const OvFrame frame = noiseFrame(OV_FCC_BGR3, 32, 16);
  const OvPcm pcm = noisePcm(100);
  ASSERT_EQ(rig.open(), OV_OK);
  const auto writeSome = [&](int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(write(video, frame) | write(audio, pcm), OV_OK);
  };
  // Frames whose audio has yet to come wait in buffers of the muxer's own: as many frames as may ever wait make them
  // all first, so that the count does not depend on how the threads deliver them later.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(write(video, frame), OV_OK);
  writeSome(10);
  const AllocationCounter allocations;
  writeSome(1000);
  EXPECT_EQ(allocations.count(), 0);
}

TEST_F(AviMuxer, WritesEachFrameRateThatItsHeadersCanHold) {
  const uint32_t kLongest = 0xFFFFFFFF;
  const struct {
    OvRatio rate;
    uint32_t microseconds;
    bool warns;
  } held[] = {
      {OvRatio(24000, 1001), 41708, false}, {OvRatio(2000000, 1), 1, false}, {OvRatio(1, 10000), kLongest, true}};
  for (const auto& [rate, microseconds, warns] : held) {
    SCOPED_TRACE(testing::Message() << rate.num << "/" << rate.den);
    ov_log()->clear();
    OutputRig single("rawavimux", path);
    single.addVideo(OV_FCC_BGR3, 8, 8).setParam("framerate", OvFramerate(rate));
    ASSERT_EQ(single.open(), OV_OK);
    ASSERT_EQ(single.close(), OV_OK);
    const AviFile avi = readAvi(path);
    EXPECT_EQ(avi.header.substr(0, 4), le32(microseconds));
    EXPECT_EQ(avi.video->header.substr(20, 8), le32(rate.den) + le32(rate.num));
    EXPECT_EQ(ov_log()->nrWarnings(), warns ? 1 : 0);
  }

  // A number that no fraction holds is named as it was given.
  const struct {
    Any rate;
    const char* refusal;
  } refused[] = {{OvFramerate(OvRatio(0, 1)), "An AVI file cannot hold the frame rate 0/1."},
                 {OvFramerate(OvRatio(-25, 1)), "An AVI file cannot hold the frame rate -25/1."},
                 {OvFramerate(OvRatio(2000001, 1)), "The frame rate 2000001/1 is too high for an AVI file"},
                 {OvFramerate(OvRatio(999999999, 1)), "The frame rate 999999999/1 is too high"},
                 {0.0001, "An AVI file cannot hold the frame rate 0.0001."},
                 {2147483647.0, "An AVI file cannot hold the frame rate 2147483647."},
                 {0.0, "An AVI file cannot hold the frame rate 0/1."}};
  std::filesystem::remove(path);
  for (const auto& [rate, refusal] : refused) {
    OutputRig single("rawavimux", path);
    single.addVideo(OV_FCC_BGR3, 8, 8).setParam("framerate", rate);
    EXPECT_EQ(single.muxer->open(), OV_ERR_FAILED);
    EXPECT_THAT(single.muxer->errorDesc(), testing::StartsWith(refusal));
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(AviMuxer, SaysWhyItCannotOpen) {
  OvAudioEncoder& audio = rig.addAudio();
  EXPECT_ASSERTION(rig.muxer->addStream(OV_STREAM_AUDIO, AnyDict()));
  const auto expectFailure = [&](const std::string& text, int level) {
    const LogCapture log;
    EXPECT_EQ(rig.muxer->open(), OV_ERR_FAILED);
    EXPECT_EQ(rig.muxer->errorDesc(), text);
    EXPECT_THAT(log.lines(level), testing::Contains(text));
  };
  {
    const FileSizeLimit limit(100);
    expectFailure("Failed to start writing to file.", OV_LOG_ERROR);
  }
  {
    const NoNewThreads noThreads;
    expectFailure("Failed to create avi writer for file " + path + ".", OV_LOG_ERROR);
  }
  // The encoder keeps a sample size that no writer could take from reaching it.
  EXPECT_EQ(audio.setParam("bitsPerSample", 0), OV_ERR_INVALID_VALUE);
  rig.muxer->setParam("filename", dir / "missing/out.avi");
  expectFailure("Failed to create avi file " + dir / "missing/out.avi for writing.", OV_LOG_DEBUG);
}

// A full disk leaves no index and a header that tells no length. The file goes when the job made it; one that was there
// before, which the job emptied, stays, and the message says what it holds. Either way it tells the system's reason.
TEST_F(AviMuxer, AFileThatTheDiskRefusesGoesWhenTheJobMadeItAndIsNamedWithTheReason) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "emptied" : "made");
    if (existed) dir.write("out.avi", "the user's");
    OutputRig single("rawavimux", path);
    OvVideoEncoder& video = single.addVideo(OV_FCC_I420, 64, 48);
    const LogCapture log;
    {
      // Room for the headers and a few frames of 4,608 bytes.
      const FileSizeLimit limit(50000);
      ASSERT_EQ(single.open(), OV_OK);
      for (int i = 0; i < 20; ++i) write(video, noiseFrame(OV_FCC_I420, 64, 48, i));
      EXPECT_EQ(single.close(), OV_ERR_FILE_WRITE);
    }
    const std::string reason = "Cannot write " + path + ": " + std::strerror(EFBIG) + ". ";
    if (existed) {
      const std::string outcome = path + " could not be finished: it has no index, and its header gives no length.";
      EXPECT_EQ(single.muxer->errorDesc(), reason + outcome);
      EXPECT_TRUE(log.contains(outcome));
      const std::string file = readFile(path);
      ASSERT_GT(file.size(), 4608u);
      EXPECT_EQ(file.substr(0, 4), "RIFF");
      EXPECT_EQ(numberAt(file, 4), 0u) << "the size of the RIFF list";
      EXPECT_EQ(numberAt(file, 48), 0u) << "the frames of the main header";
    } else {
      EXPECT_EQ(single.muxer->errorDesc(), reason + "The unfinished file " + path + " was removed.");
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_TRUE(log.contains(reason.substr(0, reason.size() - 2)));
  }
}

}  // namespace
