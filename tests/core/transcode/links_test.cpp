// The links on their own, stepped by hand.

#include <climits>

#include "core/base/fourcc.h"
#include "core/codec/module.h"
#include "core/transcode/audio_link.h"
#include "core/transcode/video_link.h"
#include "core/value/geometry.h"
#include "tests/plugin/signal.h"
#include "tests/support/assertions.h"
#include "tests/support/job.h"
#include "tests/support/log_capture.h"
#include "tests/support/pipes.h"
#include "tests/support/riff.h"
#include "tests/support/values.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Lets both kinds of link run without a job: connect() builds the two ends, open() applies the
// parameters, and the test then calls processFrame() itself. One link object is used again for
// each case of a test.
template <class Link>
class LinkTest : public JobTest {
 protected:
  using JobTest::JobTest;

  /// Connects the link from a new test decoder to stream `stream` of a new test output.
  void connect(const AnyDict& input = AnyDict(), const AnyDict& output = AnyDict(), int stream = 0) {
    // The link has to let go of the old decoder and pipe before new ones take their place.
    link.close();
    // Streams 0 to stream all get the same settings and the link goes to the last of them, so a
    // test can see that the earlier ones are left alone.
    const std::vector<AnyDict> streams(stream + 1, output);
    link.type() == OV_STREAM_VIDEO ? useTestOutput(streams, {}) : useTestOutput({}, streams);
    decoder = testInput(input, input);
    decoder->select(link.type(), 0);
    ASSERT_EQ(link.init(decoder, 0, pipe.get(), stream), OV_OK);
    control().clearRecords();
  }
  void open(const AnyDict& params = AnyDict()) { ASSERT_EQ(link.open(&params), OV_OK); }

  Link link;
  OvDecodePipe* decoder = nullptr;
};

AnyDict rate(double frames) { return AnyDict("framerate", OvFramerate(frames)); }

AnyDict with(AnyDict params, const AnyDict& more) {
  params.update(more);
  return params;
}

class VideoLink : public LinkTest<TransVLink> {
 protected:
  using LinkTest::LinkTest;

  /// Steps to the end or to the first failure, which it returns.
  int drain() {
    int status = OV_OK;
    while (status == OV_OK && !link.finished()) status = link.processFrame(0);
    return status;
  }
  AnyVector written() const { return control().arguments(kVideoEncoder + ".writeFrame"); }
  // Both ends have to agree: the decoder by giving srParams, the encoder by srPossible.
  void allowSmartRendering() {
    control().answer("testdec", "srParams", AnyDict("gop", 12));
    control().answer(kVideoEncoder, "srPossible", 1);
  }

  const AnyDict kSmart{{"smartRender", 2}};
  const AnyDict kFiltered{{"effects", withFilter("testvfilter")["filters"]}};
};

TEST_F(VideoLink, CountsTheFramesToExpect) {
  // The expected counts fit the place of the last input frame. Of 101 frames at 50, frame 100
  // lands on 100 * 25 / 50 = 50, which makes 51 with frame 0. Of 10 frames at 25, frame 9 lands on
  // 10.8 at 29.97, which makes 11. A count past the range of int is held at INT_MAX, and 2 seconds
  // at 25 are 50 frames.
  const struct {
    int frames;
    double inRate, outRate;
    AnyDict params;
    int expected;
  } cases[] = {
      {10, 9.1, 9.1, {}, 10},          {10, 11, 11, {}, 10},
      {101, 50, 25, {}, 51},           {10, 25, 29.97, {}, 11},
      {214748364, 2, 25, {}, INT_MAX}, {100, 25, 25, between(1, 3), 50},
  };
  for (const auto& [frames, inRate, outRate, params, expected] : cases) {
    connect(with(rate(inRate), {{"frames", frames}}), rate(outRate));
    open(params);
    EXPECT_EQ(link.totalOutFrames(), expected) << inRate << " to " << outRate;
  }
  // The link is still open from the last case, and opening it twice fails.
  EXPECT_EQ(link.open(nullptr), OV_ERR_FAILED);

  // An empty or reversed span is no error. The first step ends the link without a frame, and
  // completed() stays at 0.
  for (const AnyDict& nothing : {between(1, 1), between(2, 1)}) {
    connect();
    open(nothing);
    EXPECT_EQ(link.processFrame(0), OV_OK);
    EXPECT_TRUE(link.finished());
    EXPECT_EQ(link.completed(), 0.0);
    EXPECT_THAT(written(), IsEmpty());
  }
  link.close();
  const AnyDict obsolete("startFrame", 1);
  EXPECT_ASSERTION(link.open(&obsolete), "deprecated");
}

TEST_F(VideoLink, ChoosesThePixelFormatThatTheEncoderTakes) {
  const Any accepted = AnyVector(OV_FCC_UYVY, OV_FCC_Y216, OV_FCC_YV12);
  // A format in the encoder's list is passed on as it is, without a process pipe. Otherwise one is
  // chosen from the list, UYVY for I420 and Y216 for W016. selectedFOURCC overrules the list, and
  // 0 in place of a list leads to I420.
  const struct {
    uint32_t input;
    AnyDict encoder;
    uint32_t expected;
  } cases[] = {
      {OV_FCC_YV12, {{"inFOURCC", accepted}}, OV_FCC_YV12},
      {OV_FCC_I420, {{"inFOURCC", accepted}}, OV_FCC_UYVY},
      {OV_FCC_W016, {{"inFOURCC", accepted}}, OV_FCC_Y216},
      {OV_FCC_YV12, {{"inFOURCC", accepted}, {"selectedFOURCC", OV_FCC_BGR3}}, OV_FCC_BGR3},
      {OV_FCC_YV12, {{"inFOURCC", 0}}, OV_FCC_I420},
  };
  for (const auto& [input, encoder, expected] : cases) {
    connect({{"FOURCC", input}}, encoder);
    open();
    link.processFrame(0);
    EXPECT_EQ(control().frames(kVideoEncoder).at(0).four_cc(), expected) << ovFourCCText(input);
    EXPECT_EQ(link.processPipe() != nullptr, input != expected);
  }
}

TEST_F(VideoLink, LeavesDeinterlacingToAnEncoderThatCan) {
  connect({{"framerate", OvFramerate::f50i()}}, {{"canDeinterlace", 1}}, 1);
  open();
  EXPECT_EQ(pipe->getParam("video1/deinterlaceVideo"), Any(1));
  EXPECT_EQ(pipe->getParam("video0/deinterlaceVideo"), Any());
}

TEST_F(VideoLink, OnlyTheDecoderMayFailOnTheLastFrame) {
  // With 5 frames, a read that fails after 4 good ones hits the last frame and is forgiven: 4
  // frames are written and 5 count as processed. After 3 good reads the same error is returned. A
  // filter's error is returned even on the last frame, while an early end of stream from the
  // decoder is no failure.
  const struct {
    const char* event;
    int status, after;
    AnyDict params;
    int result, frames, processed;
  } cases[] = {
      {"testdec.readFrame", OV_ERR_END_OF_STREAM, 3, {}, OV_OK, 3, 4},
      {"testdec.readFrame", OV_ERR_END_OF_STREAM, 3, kFiltered, OV_OK, 3, 4},
      {"testdec.readFrame", OV_ERR_FILE_READ, 3, {}, OV_ERR_FILE_READ, 3, 4},
      {"testdec.readFrame", OV_ERR_FILE_READ, 4, kFiltered, OV_OK, 4, 5},
      {"testvfilter.writeFrame", OV_ERR_NO_MEMORY, 2, kFiltered, OV_ERR_NO_MEMORY, 2, 3},
      {"testvfilter.writeFrame", OV_ERR_NO_MEMORY, 4, kFiltered, OV_ERR_NO_MEMORY, 4, 5},
  };
  for (const auto& [event, status, after, params, result, frames, processed] : cases) {
    SCOPED_TRACE(ovFormat("%s %d after %d", event, status, after));
    connect({{"frames", 5}});
    open(params);
    control().fail(event, status, after);
    EXPECT_EQ(drain(), result);
    EXPECT_TRUE(link.finished());
    EXPECT_EQ(written().size(), frames);
    EXPECT_EQ(link.outProcessed(), processed);
    control().clearRule(event);
  }
}

TEST_F(VideoLink, RepeatsTheLastFrameForAnEvenNumber) {
  // Three frames are one short of an even number, so frame 2 is written twice and the count
  // becomes 4. The encoder is told through _repeatingLast.
  connect({{"frames", 3}}, {{"_needEven", 1}});
  open(kFiltered);
  EXPECT_EQ(drain(), OV_OK);
  EXPECT_EQ(written(), AnyVector(0, 1, 2, 2));
  EXPECT_EQ(link.outProcessed(), 4);
  EXPECT_EQ(control().lastSet(kVideoEncoder, "_repeatingLast"), Any(1));
}

TEST_F(VideoLink, AFailureIsNotHiddenByTheOtherCodesOfItsStep) {
  for (const int first : {OV_ERR_END_OF_STREAM, OV_ERR_INVALID_VALUE}) {
    // One frame with _needEven means two writes in the same step, and each can give its own code.
    // The second write's error replaces an end of stream, but not a real error from the first.
    connect({{"frames", 1}}, {{"_needEven", 1}});
    open();
    int calls = 0;
    control().on(kVideoEncoder + ".writeFrame",
                 [&](const OvCodec&, const Any&) { return calls++ == 0 ? first : OV_ERR_FILE_WRITE; });
    EXPECT_EQ(drain(), first == OV_ERR_END_OF_STREAM ? OV_ERR_FILE_WRITE : first);
    control().clearRule(kVideoEncoder + ".writeFrame");
  }
}

TEST_F(VideoLink, ChaptersAndFilterLengthsFollowTheFrameRate) {
  FiltersState filters;
  filters.appendFilter("testvfilter", AnyDict("name", "testvfilter", "_on", 1, "_front", 1));
  filters.appendFilter("testvfilter", AnyDict("name", "testvfilter", "_on", 1, "_front", 0));
  // Going from 25 to 50 frames a second doubles the chapter positions, 2 to 4 and 7 to 14. The
  // filter with _front set works before the rate is converted and expects the 10 frames of the
  // input, the other one the 20 of the output.
  connect({}, rate(50));
  open({{"chapters", AnyVector(2, 7)}, {"effects", filters}});
  EXPECT_EQ(control().lastSet(kVideoEncoder, "chapters"), Any(AnyVector(4, 14)));
  EXPECT_EQ(control().arguments("testvfilter.set._totalFrames"), AnyVector(10, 20));
  EXPECT_NE(link.filter("testvfilter", 1), nullptr);
  EXPECT_EQ(link.filter("testvfilter", 2), nullptr);

  const LogCapture log;
  link.log();
  EXPECT_TRUE(log.contains("Output: '" + kVideoEncoder + "'"));
  EXPECT_TRUE(log.contains("  1. frconvert "));
}

TEST_F(VideoLink, SmartRenderingHandsItsOwnEncoderNullFrames) {
  allowSmartRendering();
  connect({}, {}, 1);
  // At 25 frames a second, 0.08 s is frame 2 and the span up to 0.2 s holds 3 frames, which is
  // what decoderStruct must say.
  open(with(kSmart, between(0.08, 0.2)));
  EXPECT_EQ(control().arguments(kVideoEncoder + ".set.smartRender"), AnyVector(0, 1));
  EXPECT_EQ(control().lastSet(kVideoEncoder, "decoderStruct"), Any(AnyDict("gop", 12, "frame0", 2, "nrFrames", 3)));
  EXPECT_EQ(control().lastSet("testdec", "smartRenderingOn"), Any(Pair(OV_STREAM_VIDEO, 0)));
  EXPECT_EQ(drain(), OV_OK);
  // A null frame is written for each of the three, and the link itself reads none from the
  // decoder.
  EXPECT_EQ(written(), AnyVector(Any(), Any(), Any()));
  EXPECT_EQ(control().count("testdec.readFrame"), 0);

  // Of 10 frames, an end of stream at the fifth write ends the link without an error, and a
  // warning lets it run to the tenth.
  const struct {
    int status, after, result, calls;
  } endings[] = {
      {OV_ERR_FILE_WRITE, 9, OV_ERR_FILE_WRITE, 10}, {OV_ERR_END_OF_STREAM, 4, OV_OK, 5}, {OV_WARNINGS, 4, OV_OK, 10}};
  for (const auto [status, after, result, calls] : endings) {
    connect();
    open(kSmart);
    control().fail(kVideoEncoder + ".writeFrame", status, after);
    EXPECT_EQ(drain(), result);
    EXPECT_EQ(written().size(), calls);
  }
}

TEST_F(VideoLink, SmartRenderingIsOfferedOnlyWhereNothingWouldBeLost) {
  // A null first frame is the sign of smart rendering, as the link then passes no pictures of its
  // own.
  const auto rendersSmartly = [&](const AnyDict& output, const AnyDict& params) {
    connect({}, output);
    open(params);
    link.processFrame(0);
    return !written().at(0).isValid();
  };
  control().answer("testdec", "srParams", AnyDict("gop", 12));
  EXPECT_FALSE(rendersSmartly({}, kSmart));
  allowSmartRendering();
  EXPECT_FALSE(rendersSmartly({}, {}));
  EXPECT_FALSE(rendersSmartly({}, with(kSmart, kFiltered)));
  EXPECT_FALSE(rendersSmartly({}, with(kSmart, {{"chapters", AnyVector(Any(1))}})));
  EXPECT_FALSE(rendersSmartly({{"height", 56}}, kSmart));
  // The input is 48 lines high, and 8 lines of blanking make up the difference to 56, so no
  // scaling is needed.
  EXPECT_TRUE(rendersSmartly({{"height", 56}, {"_needTopBlanking", 8}}, kSmart));
}

TEST_F(VideoLink, Dv100IsWidenedByItsFormatAndStillRendersSmartly) {
  const std::string encoder = addModule(OV_PLUGIN_DV_ENCODER, "testvenc")->name();
  addModule(OV_PLUGIN_DV_CAMERA_DECODER, "testdec");
  const AnyDict camera("videoStreams", AnyVector(Any(AnyDict("width", 960))), "srParams", AnyDict("gop", 1));
  for (const int width : {1280, 1920}) {
    connect();
    // The encoder that connect() made is replaced, so the link has to be initialised again with
    // the new one before it is opened.
    pipe->videoStream()->adoptEncoder(
        configured<OvVideoEncoder>(encoder.c_str(), {{"width", width}, {"srPossible", 1}}).release());
    decoder = keepInput(opened<OvDecodePipe>(OV_PLUGIN_DV_CAMERA_DECODER, camera));
    decoder->select(OV_STREAM_VIDEO, 0);
    link.init(decoder, 0, pipe.get(), 0);
    open(kSmart);
    EXPECT_EQ(control().lastSet(encoder, "smartRender"), Any(width == 1280));
  }
}

class VideoLinkWithoutExceptions : public VideoLink {
 protected:
  VideoLinkWithoutExceptions() : VideoLink(AnyDict("disable_exceptions", 1)) {}
};

TEST_F(VideoLinkWithoutExceptions, ARejectedParameterCountsAsTheException) {
  allowSmartRendering();
  connect();
  control().fail(kVideoEncoder + ".set.decoderStruct", OV_ERR_INVALID_PARAM);
  open(kSmart);
  // After the encoder has refused decoderStruct, the decoder must not be switched to smart
  // rendering, yet the link still opens.
  EXPECT_EQ(control().count("testdec.set.smartRenderingOn"), 0);

  link.close();
  link.addMetaSource(decoder, OV_STREAM_SUBPIC, 0, MetaProcessParams());
  control().fail(kVideoEncoder + ".set.ccMode", OV_ERR_INVALID_PARAM);
  EXPECT_EQ(link.open(nullptr), OV_ERR_INVALID_PARAM);
  EXPECT_EQ(transcoder.setParam("speed", 1), OV_ERR_INVALID_PARAM);
}

TEST_F(VideoLink, WritesTheIconThatTheMuxerAsksFor) {
  control().answer(kMuxer, "needBMP", 1);
  connect({{"FOURCC", OV_FCC_BGR3}}, {{"selectedFOURCC", OV_FCC_BGR3}});
  open();
  // Frame 100 lies past the end of the clip, so the link ends without an icon and without an
  // error.
  decoder->seekToFrame(100, 0);
  EXPECT_EQ(drain(), OV_OK);
  EXPECT_THAT(dir.names(), IsEmpty());

  link.close();
  open();
  decoder->seekToFrame(3, 0);
  EXPECT_EQ(drain(), OV_OK);
  const std::string icon = readFile(dir / "out.BMP");
  EXPECT_EQ(numberAt(icon, 18), 80u);
  EXPECT_EQ(numberAt(icon, 22), 60u);
  // Offsets 10, 18 and 22 of a BMP give the start of the pixels, the width and the height. Rows of
  // 80 * 3 = 240 bytes are a multiple of four, so no padding comes between them and the pixels can
  // be compared as one run.
  EXPECT_TRUE(icon.substr(numberAt(icon, 10)) == std::string(80 * 60 * 3, testPixel(3)));
  EXPECT_THAT(userMessages(OV_LOG_INFO), ElementsAre("Creating video stream icon " + dir / "out.BMP"));
}

TEST_F(VideoLink, CopiesTheFormatOfItsInput) {
  EXPECT_EQ(link.copyFormat(), OV_ERR_FAILED);
  connect({{"width", 320}}, {}, 1);
  EXPECT_EQ(link.copyFormat(), OV_OK);
  EXPECT_EQ(pipe->getParam("video1/width"), Any(320));
  EXPECT_EQ(pipe->getParam("video0/width"), Any(64));
}

// Opens up the operations that are there for derived links.
struct MixingLink : TransALink {
  using TransALink::_connMatrix, TransALink::_connMatrixToFilter, TransALink::_getNeededInputStreams,
      TransALink::_muxBuffer, TransALink::_muxStreams, TransALink::_neededChannels, TransALink::_neededStreams,
      TransALink::_selectedStreams;
};

class AudioLink : public LinkTest<MixingLink> {
 protected:
  std::string written() const { return control().samples(kAudioEncoder); }

  /// The first samples of the test decoder, from these channels.
  static std::string ramp(int samples, const std::vector<int>& channels = {0, 1}) {
    std::string bytes;
    for (int i = 0; i < samples; ++i) {
      for (const int channel : channels) bytes += le16(channel < 0 ? 0 : testSample(i, channel));
    }
    return bytes;
  }
  static AnyDict from(int channel) { return AnyDict("channel", channel); }

  const AnyDict kFiltered{{"audioEffects", withFilter("testafilter")["filters"]}};
};

TEST_F(AudioLink, CountsAtTheOutputsRate) {
  connect({{"samples", 960000LL}}, {{"samplerate", 44100}});
  // 960000 samples at 48000 Hz last 20 s, of which 10 s are used, and these make 441000 samples at
  // 44100 Hz.
  open(between(0, 10));
  EXPECT_EQ(link.totalOutSamples(), 441000);
  EXPECT_EQ(link.outSamplesPerFrames(250, OvFramerate::f25p()), 441000);
  EXPECT_EQ(link.processFrame(0), OV_OK);
  EXPECT_EQ(control().count("testdec.readSamples"), 0);
  EXPECT_EQ(link.processFrame(44101), OV_OK);
  EXPECT_NEAR(link.completed(), 10.0, 1e-9);
  EXPECT_ASSERTION(link.processFrame(-1));
  EXPECT_ASSERTION(link.totalOutFrames());
  EXPECT_ASSERTION(link.addMetaSource(decoder, OV_STREAM_SUBPIC, 0, MetaProcessParams()));
}

TEST_F(AudioLink, ANegativeDelayStartsTheInputLater) {
  addModule("adelay", "testafilter");
  const ProcessParams early = withFilter("adelay", {{"delay", -40}, {"settings", AnyDict("delay", -40)}});
  connect();
  open({{"audioEffects", early["filters"]}});
  // A delay of -40 ms moves the in-point to 40 ms while the out-point stays at 400 ms. At 48
  // samples per ms, 1920 of the 19200 fall away.
  EXPECT_EQ(link.inPoint().ms(), 40);
  EXPECT_EQ(link.outPoint().ms(), 400);
  EXPECT_EQ(link.totalOutSamples(), 19200 - 1920);
}

TEST_F(AudioLink, AfterTheInputEndsOrFailsTheRestIsSilence) {
  for (const AnyDict& params : {AnyDict(), kFiltered}) {
    for (const int status : {OV_OK, OV_ERR_FILE_READ, OV_WARNINGS}) {
      // With OV_OK the input runs dry by itself after 100 samples; otherwise the second read fails
      // although samples are left.
      connect({{"available", status != OV_OK ? 1000LL : 100LL}});
      open(params);
      control().fail("testdec.readSamples", status, 1);
      // Asks for as many samples as are lacking up to 100 * i, whatever number the steps before
      // have delivered.
      for (int i = 1; i <= 4; ++i) EXPECT_EQ(link.processFrame(int(100 * i - link.outProcessed())), OV_OK);
      EXPECT_TRUE(link.finished());
      EXPECT_TRUE(written() == ramp(100) + std::string(300 * 4, '\0'));
      control().clearRule("testdec.readSamples");
    }
  }
  control().fail(kAudioEncoder + ".writePcm", OV_ERR_FILE_WRITE);
  EXPECT_EQ(link.processFrame(100), OV_ERR_FILE_WRITE);
  control().clearRule(kAudioEncoder + ".writePcm");

  connect({{"samples", 1LL}, {"bitsPerSample", 8}}, {{"bitsPerSample", 8}});
  open();
  link.processFrame(1);
  link.processFrame(2);
  // Silence in unsigned 8-bit sound is 0x80 and not 0. The first stereo sample takes 2 bytes, and
  // the 2 silent ones after it 4.
  EXPECT_EQ(written().substr(2), std::string(4, '\x80'));
}

TEST_F(AudioLink, TakesNothingFromTheReadThatEndsTheInput) {
  // The decoder keeps its last samples when it finds the end; directly and through a filter they are not new.
  for (const AnyDict& params : {AnyDict(), kFiltered}) {
    connect({{"available", 200LL}, {"keepsAtEnd", 1}});
    open(params);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(link.processFrame(int(100 * i - link.outProcessed())), OV_OK);
    EXPECT_TRUE(link.finished());
    EXPECT_TRUE(written() == ramp(200) + std::string(200 * 4, '\0'));
  }
}

TEST_F(AudioLink, FailsWithoutAnySampleAndWhenAFilterFails) {
  for (const AnyDict& params : {AnyDict(), kFiltered}) {
    // Silence may follow sound but not replace it: an input without a single sample is a failure
    // at the first step.
    connect({{"available", 0LL}});
    open(params);
    EXPECT_EQ(link.processFrame(100), OV_ERR_FAILED);
  }
  // With a positive result the filter records no error of its own.
  for (const int status : {OV_ERR_NO_MEMORY, 1}) {
    connect();
    open(kFiltered);
    control().fail("testafilter.writePcm", status, 1);
    EXPECT_EQ(link.processFrame(100), OV_OK);
    EXPECT_EQ(link.processFrame(100), status);
  }

  connect({{"samplerate", 0}}, {{"samplerate", 0}});
  EXPECT_EQ(link.open(nullptr), OV_ERR_FAILED);
}

TEST_F(AudioLink, AMatrixThatDoesNotFitGivesWayToTheDefault) {
  // Each entry names the source of one output channel. A list around a single source is accepted,
  // and an invalid entry mutes its channel. The default of 0 and 1 is used if the number of
  // entries is not 2, or if an entry has no channel, names a channel or stream that does not
  // exist, or holds something other than a dictionary.
  const struct {
    AnyVector matrix;
    std::vector<int> channels;
  } cases[] = {
      {AnyVector(from(1), AnyVector(Any(from(0)))), {1, 0}},
      {AnyVector(Any(), from(0)), {-1, 0}},
      {AnyVector(from(1), from(0), from(0)), {0, 1}},
      {AnyVector(from(1), from(2)), {0, 1}},
      {AnyVector(from(1), from(-1)), {0, 1}},
      {AnyVector(from(1), AnyDict("channel", 0, "stream", -1)), {0, 1}},
      {AnyVector(from(1), AnyDict("channel", 0, "stream", 1)), {0, 1}},
      {AnyVector(from(1), AnyDict("stream", 0)), {0, 1}},
      {AnyVector(from(1), AnyVector(Any(0))), {0, 1}},
  };
  const LogCapture log;
  for (const auto& [matrix, channels] : cases) {
    connect();
    // The user is told once, at the first of the opens.
    const int warnings = log.count("The audio channel map", OV_LOG_WARNING);
    open({{"connMatrix", matrix}});
    link.close();
    open({{"connMatrix", matrix}});
    link.processFrame(10);
    EXPECT_EQ(written(), ramp(10, channels)) << testing::PrintToString(matrix);
    const bool fallsBack = channels == std::vector<int>{0, 1};
    EXPECT_EQ(log.count("The audio channel map", OV_LOG_WARNING) - warnings, fallsBack ? 1 : 0);
  }
  EXPECT_TRUE(log.contains("0 <- MUTE"));
}

TEST_F(AudioLink, RendersSmartlyOnlyWhenTheEncoderTookEverything) {
  control().answer("testdec", "srParams", AnyDict("frameSize", 1536));
  const AnyDict params = with(between(0.1, 0.2), {{"smartRender", 2}});
  // Both OV_OK and OV_WARNINGS count as consent of the encoder; a result of 1 means ordinary
  // encoding.
  const auto rendersSmartly = [&](const Any& possible) {
    connect({}, {{"samplerate", 32000}, {"srPossible", possible}});
    open(params);
    EXPECT_EQ(link.processFrame(100), OV_OK);
    return written().empty();
  };
  EXPECT_FALSE(rendersSmartly(1));
  EXPECT_TRUE(rendersSmartly(OV_WARNINGS));
  EXPECT_TRUE(rendersSmartly(OV_OK));
  EXPECT_EQ(pipe->getParam("audio0/smartRender"), Any(2));
  EXPECT_EQ(pipe->getParam("audio0/decoderStruct"), Any(AnyDict("frameSize", 1536, "sample0", 4800LL)));
  // Smart rendering counts in the input's samples: 0.1 s at 48000 Hz is 4800, and a frame at 25 is
  // 1920. Once the encoder refuses decoderStruct, the link falls back to the output's 32000 Hz and
  // the total is 3200.
  EXPECT_EQ(link.totalOutSamples(), 4800);
  EXPECT_EQ(link.outSamplesPerFrames(1, OvFramerate::f25p()), 1920);
  EXPECT_EQ(control().arguments(kAudioEncoder + ".writePcm"), AnyVector(Any(100)));

  control().fail(kAudioEncoder + ".set.decoderStruct", OV_ERR_INVALID_PARAM);
  EXPECT_FALSE(rendersSmartly(OV_OK));
  EXPECT_EQ(link.totalOutSamples(), 3200);
  EXPECT_EQ(pipe->getParam("audio0/smartRender"), Any(0));
}

TEST_F(AudioLink, ADerivedLinkCanLayStreamsSideBySide) {
  connect();
  decoder->close();
  decoder->setParam("audioStreams", AnyVector(AnyDict(), AnyDict(), AnyDict("channels", 1)));
  decoder->open();
  decoder->select(OV_STREAM_AUDIO, 0);
  open();

  const AnyDict third("channel", 0, "stream", 2);
  // Output 0 takes the mono stream 2, output 1 is mute, and output 2 mixes channel 1 of stream 0
  // with stream 2.
  link._connMatrix = AnyVector(third, Any(), AnyVector(from(1), third));
  link._neededStreams = link._getNeededInputStreams(link._connMatrix, link._selectedStreams, true);
  link._neededChannels = AnyVector(2, 1);
  EXPECT_EQ(link._neededStreams, AnyVector(0, 2));
  // Laid side by side, stream 0 fills channels 0 and 1 and stream 2 fills channel 2, since stream
  // 1 is not needed. So channel 0 of stream 2 becomes 2, and a muted output -1.
  EXPECT_EQ(link._connMatrixToFilter(), AnyVector(2, -1, AnyVector(1, 2)));

  link._muxBuffer.init(10, 3, 2, 48000);
  for (const int stream : {0, 2}) decoder->readSamples(5, stream);
  link._muxStreams();
  EXPECT_EQ(pcmBytes(link._muxBuffer), ramp(5, {0, 1, 0}));
  // close() gives up stream 2, which the link selected itself; stream 0 was selected by the test
  // and stays so.
  link.close();
  EXPECT_TRUE(decoder->isSelected(OV_STREAM_AUDIO, 0));
  EXPECT_FALSE(decoder->isSelected(OV_STREAM_AUDIO, 2));
}

}  // namespace
