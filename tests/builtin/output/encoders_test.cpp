/*
 * Checks the raw and pass-through encoders alone and wired to a muxer and sink by OutputRig. The
 * stand-alone tests set parameters, settings blocks or stored states and read back what was
 * accepted. The others open the rig, write frames or samples, close it and compare the file byte
 * for byte, since the last data may reach the file only on closing. The raw video encoder can
 * write from a thread of its own, so its tests hold, forbid or break that thread through a
 * UnitHook or NoNewThreads.
 */
#include <climits>
#include <cmath>
#include <future>
#include <optional>
#include <thread>

#include "core/base/format.h"
#include "core/codec/plugin_names.h"
#include "core/preset/profile.h"
#include "tests/builtin/output/output_rig.h"
#include "tests/support/assertions.h"
#include "tests/support/log_capture.h"
#include "tests/support/no_new_threads.h"
#include "tests/support/riff.h"
#include "tests/support/streams.h"
#include "tests/support/values.h"

namespace {

using namespace std::chrono_literals;
using RawAudioEncoder = EngineTest;
using RawVideoEncoder = EngineTest;
using PassThroughEncoder = EngineTest;

// Each check is labelled with its parameter name, since the failing line is the same for all of
// them.
void expectParams(const OvCodec& codec, const AnyDict& expected) {
  for (const auto& [name, value] : expected) EXPECT_EQ(codec.getParam(name.c_str()), value) << name;
}

// Runs on the encoder's thread after each unit.
struct UnitHook : OvAuxInfoObserver {
  explicit UnitHook(std::function<void()> action) : action(std::move(action)) {}

  // An exception from the action is not caught here, so it passes into the code that reports the
  // unit; the thread failure test relies on that.
  int auxCb(unsigned int, unsigned int, void*, unsigned int) override {
    action();
    return 0;
  }

  std::function<void()> action;
};

TEST_F(RawAudioEncoder, DescribesItsFormat) {
  const auto encoder = createCodec<OvAudioEncoder>("rawaenc");
  encoder->setParam("samplerate", 48000);
  // Two channels of 16 bits at 48000 Hz give 2 * 16 * 48000 = 1536000 bits a second, which is 1500
  // when divided by 1024. The settings block holds channels, rate and bits, each as a 32-bit
  // little-endian number.
  expectParams(*encoder, {{"aBitrate", 1500},
                          {"estimateSecKb", 1500.0},
                          {"bitrate", OvBitrate(OV_BITRATE_CBR, 1536000)},
                          {"settings", blockOf(le32(2) + le32(48000) + le32(16))},
                          {"channelName", "which channel?"}});
  // The parameter works in both directions: the channel number goes in through the same Any that
  // brings the name back. A plain read passes no number, hence the question above.
  Any channel = 17;
  encoder->getParam("channelName", channel);
  EXPECT_EQ(channel, "channel 2");
  // The bit rate follows from the format, so it can be read but not set.
  EXPECT_EQ(encoder->setParam("aBitrate", 128), OV_ERR_FAILED);
  EXPECT_ASSERTION(encoder->setParam("settings", blockOf("short")), "parameter error");

  // Moves the rate away from 48000 first, so that the profile is seen to put it back.
  encoder->setParam("samplerate", 8000);
  encoder->setParam("profile", OV_LEGACY_PROFILE_DCI_2K);
  expectParams(*encoder, {{"samplerate", 48000}, {"bitsPerSample", 24}, {"samplerateRange", AnyVector(Any(48000))}});
}

TEST_F(RawAudioEncoder, RefusesAChannelCountThatNoWavFileCanHold) {
  // A WAV header counts the channels in 16 bits.
  const auto encoder = createCodec<OvAudioEncoder>("rawaenc");
  // 4294967298 is 2^32 + 2 and would pass as 2 if it were cut to 32 bits before the check. NaN
  // compares false with both bounds, so a test for "too small or too large" alone would let it
  // through.
  const std::pair<Any, const char*> refused[] = {
      {0, "0"},        {-1, "-1"},           {65536, "65536"}, {INT_MAX, "2147483647"}, {4294967298LL, "4294967298"},
      {1e10, "1e+10"}, {std::nan(""), "nan"}};
  for (const auto& [channels, text] : refused) {
    EXPECT_EQ(encoder->setParam("channels", channels), OV_ERR_INVALID_VALUE) << text;
    EXPECT_EQ(encoder->errorDesc(),
              ovFormat("Invalid number of channels (%s), an output holds 1 to 65535 channels", text));
    const AnyDict state("name", "rawaenc", "settingsDict", AnyDict("channels", channels, "samplerate", 32000));
    EXPECT_EQ(encoder->restore(state), OV_ERR_INVALID_VALUE) << text;
  }
  // A refused block is dropped whole: its rate of 48000 and its 24 bits do not show below, where
  // 32000 from the dictionary state and 16 bits are still in force.
  EXPECT_EQ(encoder->setParam("settings", blockOf(le32(65536) + le32(48000) + le32(24))), OV_ERR_INVALID_VALUE);
  // The rest of a state is taken.
  EXPECT_EQ(encoder->getParam("settings"), blockOf(le32(2) + le32(32000) + le32(16)));

  for (const int channels : {1, 65535}) {
    EXPECT_EQ(encoder->setParam("channels", channels), OV_OK);
    EXPECT_EQ(encoder->getParam("channels"), channels);
  }
}

// Samples reach it as 32-bit words with 24-bit values, which it would write 48 dB too quietly as 32 bits.
TEST_F(RawAudioEncoder, WritesOnlyTheWidthsItsRangeGives) {
  const auto encoder = createCodec<OvAudioEncoder>("rawaenc");
  // The text "24" is refused although the number 24 is valid. It stands last because the message
  // checked after the loop is that of the latest refusal.
  for (const Any& bits : {Any(32), Any(0), Any(12), Any(64), Any(std::nan("")), Any("24")}) {
    EXPECT_EQ(encoder->setParam("bitsPerSample", bits), OV_ERR_INVALID_VALUE) << bits.utf8();
  }
  EXPECT_STREQ(encoder->errorDesc(), "Invalid bits per sample (24), the raw audio encoder writes 8, 16, 20 or 24");
  // Repeats a refusal from the loop, so that the message is seen to name the value of the latest
  // call.
  encoder->setParam("bitsPerSample", 32);
  EXPECT_STREQ(encoder->errorDesc(), "Invalid bits per sample (32), the raw audio encoder writes 8, 16, 20 or 24");
  EXPECT_EQ(encoder->setParam("settings", blockOf(le32(2) + le32(48000) + le32(32))), OV_ERR_INVALID_VALUE);
  const AnyDict state("name", "rawaenc", "settingsDict", AnyDict("bitsPerSample", 32));
  EXPECT_EQ(encoder->restore(state), OV_ERR_INVALID_VALUE);
  EXPECT_EQ(encoder->getParam("bitsPerSample"), 16);
  for (const int bits : {8, 16, 20, 24}) {
    EXPECT_EQ(encoder->setParam("bitsPerSample", bits), OV_OK);
    EXPECT_EQ(encoder->getParam("bitsPerSample"), bits);
  }
  EXPECT_EQ(encoder->getParam("bitsPerSampleRange"), AnyVector(16, 24));
}

TEST_F(RawAudioEncoder, PutsAHeaderBeforeTheFirstBlockForTheMxfMuxerOnly) {
  // Registers the test muxer under the MXF muxer's name as well, so the two rounds differ only in
  // the name that the encoder sees.
  addModule(OV_PLUGIN_MXF_MUXER, "testmux");
  const PcmFormat format{4, 3, 96000};
  const OvPcm pcm = rampPcm(10, format);
  for (const char* muxer : {OV_PLUGIN_MXF_MUXER, "testmux"}) {
    OutputRig rig(muxer);
    rig.sink->setParam("filename", dir / "out");
    OvAudioEncoder& encoder = rig.addAudio(format);
    ASSERT_EQ(rig.open(), OV_OK);
    EXPECT_EQ(write(encoder, pcm), OV_OK);
    // Writes only the first 2 sample frames of the block: 2 * 4 channels * 3 bytes = 24 bytes, the
    // length of the tail expected below. No second header may come before it.
    EXPECT_EQ(encoder.writePcm(&pcm, 2), OV_OK);
    ASSERT_EQ(rig.close(), OV_OK);
    // The length is given because the header ends in a zero byte, at which a plain C string would
    // stop.
    const std::string header = muxer == OV_PLUGIN_MXF_MUXER ? std::string("LPCM\x6D\0", 6) : "";
    EXPECT_EQ(readFile(dir / "out"), header + pcmBytes(pcm) + pcmBytes(pcm).substr(0, 24));
  }
}

TEST_F(RawVideoEncoder, WorksItsSizesOutFromTheSettings) {
  const auto encoder = createCodec<OvVideoEncoder>("rawvenc");
  // 720 * 576 * 3 is 1244160 bytes a frame; 25 frames a second make 31104000 bytes, or 31104
  // thousand.
  expectParams(*encoder, {{"_outFrameSize", 720 * 576 * 3}, {"estimateSecKb", 31104.0}, {"frameAspect", 1.25}});

  encoder->setParamDict(AnyDict("width", 1920, "height", 1080, "framerate", 50.0));
  // 1920 * 1080 * 3 bytes * 8 bits * 50 frames is 2488320000, more than a 32-bit int holds. The
  // floating-point vBitrate gives it in full, and the integer fields stop at INT32_MAX.
  expectParams(*encoder, {{"vBitrate", 2488320000.0},
                          {"bitrate", OvBitrate(OV_BITRATE_CBR, INT32_MAX)},
                          {"vBitrateRange", AnyVector(INT32_MAX, INT32_MAX)}});
  EXPECT_EQ(encoder->getParam("bitrate").asBitrate().target, INT32_MAX);

  // The bytes of the double 30.0 in little-endian order; the length keeps the leading zeros.
  const std::string thirty("\0\0\0\0\0\0\x3E\x40", 8);
  encoder->setParam("settings", blockOf(le32(100) + le32(10) + thirty + "v210" + le32(0)));
  // A v210 row is padded to whole groups of 48 pixels with 128 bytes each. A width of 100 needs 3
  // groups, so a row has 384 bytes and ten rows have 3840.
  expectParams(*encoder, {{"_outFrameSize", 3 * 128 * 10},
                          {"dstBuffSize", 3 * 128 * 10 + 10},
                          {"selectedFOURCC", OV_FCC_Y216},
                          {"framerate", OvFramerate(30.0)}});

  EXPECT_EQ(encoder->getParam("allowedTypes").size(), 10);
  encoder->setParam("profile", OV_PROFILE_AVI_RAW);
  EXPECT_EQ(encoder->getParam("allowedTypes").size(), 7);
}

TEST_F(RawVideoEncoder, RestoresTheCurrentStateAndTheOlderOnes) {
  const AnyDict settings("width", 64, "height", 32, "type", OV_FCC_I420, "framerate",
                         OvFramerate(OvRatio(30000, 1001), OV_BOTTOM_FIELD_FIRST, true, OV_PULLDOWN_ADVANCED));
  const Any block = blockOf(le32(64) + le32(32) + le32(30000) + le32(1001) + le32(1) + le32(3) + le32(2) + "I420");
  const AnyDict current("name", "rawvenc", "settingsDict", settings);
  AnyDict flat = settings;
  flat.set("name", "rawvenc");

  // Three layouts of one state: settings in their own dictionary, settings beside the name, and a
  // binary block. Each has to come back from store() in the first form, with a fresh encoder per
  // round so that nothing is left over.
  for (const AnyDict& state : {current, flat, AnyDict("name", "rawvenc", "settings", block)}) {
    const auto encoder = createCodec<OvVideoEncoder>("rawvenc");
    ASSERT_EQ(encoder->restore(state), OV_OK);
    AnyDict stored;
    encoder->store(stored);
    EXPECT_EQ(stored, current);
    EXPECT_EQ(encoder->getParam("settings"), block);
  }
  // The state names another codec, so it is refused.
  EXPECT_EQ(createCodec<OvAudioEncoder>("rawaenc")->restore(current), OV_ERR_FAILED);
}

TEST_F(RawVideoEncoder, WritesDefaultRowsWithAndWithoutItsThreadAndKeepsTheLastFrame) {
  for (const bool threaded : {true, false}) {
    OutputRig rig("rawmux", dir / "out");
    OvVideoEncoder& encoder = rig.addVideo(OV_FCC_I420, 32, 16);
    std::optional<NoNewThreads> noThreads;
    // Threads are forbidden only while the rig opens, which is when the encoder would start its
    // own. It then has to write in the caller's thread with the same result.
    if (!threaded) noThreads.emplace();
    ASSERT_EQ(rig.open(), OV_OK);
    noThreads.reset();
    EXPECT_EQ(encoder.getOutFrame(), nullptr);
    encoder.setParam("getOut", 1);

    std::string expected;
    // Ten frames are more than the three that can wait for the thread, so places in the queue have
    // to be used again.
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(write(encoder, noiseFrame(OV_FCC_I420, 32, 16, i, 8)), OV_OK);
      expected += frameBytes(noiseFrame(OV_FCC_I420, 32, 16, i));
    }
    EXPECT_TRUE(samePixels(*encoder.getOutFrame(), noiseFrame(OV_FCC_I420, 32, 16, 9)));
    ASSERT_EQ(rig.close(), OV_OK);
    EXPECT_TRUE(readFile(dir / "out.raw") == expected);
    EXPECT_EQ(encoder.getParam("_outFrameSize"), Any(32 * 16 * 3 / 2));
  }
}

TEST_F(RawVideoEncoder, PacksEachFrameAsV210AtItsOwnSize) {
  OutputRig rig("rawmux", dir / "out");
  OvVideoEncoder& encoder = rig.addVideo(OV_FCC_V210, 48, 4);
  ASSERT_EQ(rig.open(), OV_OK);
  // Y216 holds 10-bit values in the upper bits of 16, hence the shift by 6. The second frame is
  // wider than the stream was set up for, and its size has to follow the frame.
  for (const int width : {48, 96}) write(encoder, flatFrame(OV_FCC_Y216, width, 4, {300 << 6, 400 << 6, 500 << 6}));
  ASSERT_EQ(rig.close(), OV_OK);

  const auto word = [](uint32_t a, uint32_t b, uint32_t c) { return le32(a | b << 10 | c << 20); };
  // Six pixels take four words in the order U Y V, Y U Y, V Y U, Y V Y, with Y = 300, U = 400 and
  // V = 500. Both widths are multiples of 48, so no padding follows: 144 / 6 * 4 rows = 96 groups.
  const std::string sixPixels = word(400, 300, 500) + word(300, 400, 300) + word(500, 300, 400) + word(300, 500, 300);
  std::string expected;
  for (int i = 0; i < (48 + 96) / 6 * 4; ++i) expected += sixPixels;
  EXPECT_EQ(readFile(dir / "out.raw"), expected);
}

TEST_F(RawVideoEncoder, QueuesThreeFramesWhichCloseWritesAndAbortDrops) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "the encoder has no thread";
  const OvFrame frame = noiseFrame(OV_FCC_UYVY, 16, 8);
  // Holds the thread in its first frame while `finish` starts, and returns the number of frames in the file.
  const auto framesAfter = [&](auto finish, std::chrono::milliseconds hold) {
    Gate gate;
    // Gate and hook are declared before the rig and so are destroyed after it, because the
    // encoder's thread may call the hook for as long as the rig lives.
    UnitHook hook([&] { gate.pass(); });
    OutputRig rig("rawmux", dir / "out");
    OvVideoEncoder& encoder = rig.addVideo(OV_FCC_UYVY, 16, 8);
    rig.muxer->stream(OV_STREAM_VIDEO, 0)->registerObserver(&hook);
    EXPECT_EQ(rig.open(), OV_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(write(encoder, frame), OV_OK);
    gate.waitUntilReached();
    auto result = std::async(std::launch::async, finish, std::ref(encoder));
    // `finish` has to be blocked while the thread is held, so the timeout is the expected outcome
    // and an early return is an error.
    EXPECT_EQ(result.wait_for(hold), std::future_status::timeout);
    gate.release();
    EXPECT_EQ(result.get(), OV_OK);
    EXPECT_EQ(rig.close(), OV_OK);
    return readFile(dir / "out.raw").size() / frame.total_bytes();
  };

  // The fourth write finds no room and waits until the gate opens; close then writes what is
  // queued, so all four frames arrive.
  EXPECT_EQ(framesAfter([&](OvVideoEncoder& encoder) { return write(encoder, frame); }, 20ms), 4u);
  // Nothing shows when `abort` has made its request, so it is given more and more time for that.
  size_t frames = 0;
  // The waits run 5, 20, 80, 320, 1280 and 5120 ms. Once abort has made its request before the
  // release, only the frame that the thread was busy with is in the file.
  for (auto hold = 5ms; frames != 1 && hold < 10s; hold *= 4) frames = framesAfter(&OvVideoEncoder::abort, hold);
  EXPECT_EQ(frames, 1u);
}

TEST_F(RawVideoEncoder, ReportsAFailureOfItsThreadFromTheNextWriteAndFromClose) {
  const OvFrame frame = noiseFrame(OV_FCC_BGR4, 128, 64);
  UnitHook thrower([] { throw std::runtime_error("observer"); });
  for (const bool diskIsFull : {true, false}) {
    const LogCapture log;
    OutputRig rig("rawmux", dir / "out");
    OvVideoEncoder& encoder = rig.addVideo(OV_FCC_BGR4, 128, 64);
    if (!diskIsFull) rig.muxer->stream(OV_STREAM_VIDEO, 0)->registerObserver(&thrower);
    // A frame has 128 * 64 * 4 = 32768 bytes, so 1000 bytes fail at the first one, while the five
    // frames of the other round, 163840 bytes, fit well within 1 << 20.
    const FileSizeLimit limit(diskIsFull ? 1000 : 1 << 20);
    ASSERT_EQ(rig.open(), OV_OK);

    int status = OV_OK;
    // Only the last status counts: the thread fails after a write has already returned, so the
    // first calls may still succeed.
    for (int i = 0; i < 5; ++i) status = write(encoder, frame);
    EXPECT_EQ(status, OV_ERR_FAILED);
    EXPECT_EQ(encoder.close(), OV_ERR_FAILED);
    // The bool compares as 1 or 0: the message appears once for the full disk and not at all for
    // the observer's exception.
    EXPECT_EQ(log.count("Error in raw encoder, can not allocate buffer, size=32768"), diskIsFull);
  }
}

TEST_F(PassThroughEncoder, HandsItsParametersAndEverySampleToTheMuxer) {
  OutputRig rig("testmux");
  rig.sink->setParam("filename", dir / "out");
  OvAudioEncoder& encoder = rig.addAudio({6, 3, 32000}, "dummyaenc");
  encoder.setParam("later", 1);
  encoder.setParam("profile", 1);
  EXPECT_EQ(encoder.getParam("samplerate"), Any(32000));
  // "later" is passed on although the encoder does not know it, while "profile" is missing from
  // the list and so stays with the encoder.
  EXPECT_THAT(control().events("testmux.set."),
              testing::ElementsAre("testmux.set.filename", "testmux.set.bitsPerSample", "testmux.set.channels",
                                   "testmux.set.samplerate", "testmux.set.later"));

  const OvPcm pcm = noisePcm(150000, {6, 3});
  ASSERT_EQ(rig.open(), OV_OK);
  EXPECT_EQ(write(encoder, pcm), OV_OK);
  ASSERT_EQ(rig.close(), OV_OK);
  EXPECT_TRUE(readFile(dir / "out") == pcmBytes(pcm));
  EXPECT_EQ(encoder.attachOutStream(rig.sink->outputStream()), OV_ERR_FAILED);
}

TEST_F(PassThroughEncoder, LetsAFullStreamDrainAndFailsWhenItDoesNot) {
  OutputRig rig("rawavimux", dir / "out.avi");
  // The raw encoder is there to describe the format to the AVI muxer. It is closed after the
  // opening so that the pass-through encoder can feed the same stream.
  OvAudioEncoder& raw = rig.addAudio();
  OvBufStream* stream = rig.muxer->stream(OV_STREAM_AUDIO, 0);
  // The samples come to 2000 * 2 channels * 2 bytes = 8000 bytes, far more than this buffer holds,
  // so one write has to wait for the muxer several times.
  stream->resize(1000, 100);
  ASSERT_EQ(rig.open(), OV_OK);
  raw.close();

  const auto encoder = createCodec<OvAudioEncoder>("dummyaenc");
  ASSERT_EQ(encoder->attachOutStream(stream), OV_OK);
  const OvPcm pcm = noisePcm(2000);
  EXPECT_EQ(write(*encoder, pcm), OV_OK);
  ASSERT_EQ(rig.close(), OV_OK);
  EXPECT_EQ(readAvi(dir / "out.avi").audio->joined(), pcmBytes(pcm));

  const LogCapture log;
  // The rig is closed, so nothing empties the stream any more and the write has to give up instead
  // of waiting for ever.
  EXPECT_EQ(write(*encoder, pcm), OV_ERR_FAILED);
  EXPECT_TRUE(log.contains("Audio write pcm failed, bytes to write 8000, but "));
}

}  // namespace
