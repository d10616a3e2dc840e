/*
 * Checks how decode pipes name, count, select, seek, describe and override their streams, and how
 * they measure the peaks of an audio stream. Most tests drive "testdec", whose streams come from
 * the parameters set before it is opened; control() records its calls and can make them fail or
 * throw. The others use small importers filled by hand, which show what the base classes do
 * without their own open. Stream numbers start at 0 within each type.
 */
#include "core/codec/decode_pipe.h"

#include <cmath>

#include "core/codec/audio_stream_report.h"
#include "core/codec/base_decode_pipe.h"
#include "core/codec/elementary_stream.h"
#include "core/codec/stream_path.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

using testing::ElementsAre;

namespace {

// Full scale is 32768, as for 16-bit samples: a peak of 16384 gives about -6.02 dB. The peak must
// be above zero.
double decibels(int peak) { return 20 * std::log10(peak / 32768.0); }

// An importer that enters the open state without the base's open.
struct BareImporter : BaseDecodePipe {
  // Gives two video streams, one audio and one subpicture stream, and sets the state directly.
  // Whatever the base's open would prepare is absent, so the methods tested on this importer have
  // to manage without it.
  int open() override {
    for (int type : {OV_STREAM_VIDEO, OV_STREAM_VIDEO, OV_STREAM_AUDIO, OV_STREAM_SUBPIC}) {
      _streams.push_back(std::make_unique<DPipeStream>(type));
    }
    setState(State::Open);
    return OV_OK;
  }
  // The names that setOverride accepts, here the same for each stream.
  AnyVector overridableParams(int, int) const override { return AnyVector(Any("x")); }
  using BaseDecodePipe::checkState;
  using BaseDecodePipe::checkStream;
  using BaseDecodePipe::findStream;
};

// A decoder that publishes its streams through getParam, and knows only its first video stream.
struct NamedStreamsDecoder : BareImporter {
  // Answers the whole of "video0" and hands other names to OvDecodePipe, past BaseDecodePipe. So
  // "video0/width" is split there and its width taken from the dictionary given here.
  void getParam(const char* name, Any& value) const override {
    if (name != std::string_view("video0")) return OvDecodePipe::getParam(name, value);
    value = AnyDict("width", 720);
  }
  using OvCodec::getParam;
  // This and the next method also go past BaseDecodePipe, to the versions that get a stream's
  // values by asking getParam.
  void getStreamParams(int type, int stream, AnyDict& params) const override {
    OvDecodePipe::getStreamParams(type, stream, params);
  }
  void getStreamParam(int type, int stream, const char* name, Any& value) const override {
    OvDecodePipe::getStreamParam(type, stream, name, value);
  }
};

class DecodePipe : public EngineTest {
 protected:
  // The parameters go in before open, because they decide which streams there are. Clearing the
  // records last keeps the calls made by opening out of the lists that the tests compare.
  void open(const AnyDict& params = AnyDict()) {
    decoder->setParamDict(params);
    ASSERT_EQ(decoder->open(), OV_OK);
    control().clearRecords();
  }
  void openAudio(const AnyDict& stream) { open(AnyDict("audioStreams", AnyVector(Any(stream)))); }

  // createCodec gives a codec that is initialized but not open, so each test chooses its streams
  // first.
  CodecPtr<OvDecodePipe> decoder = createCodec<OvDecodePipe>("testdec");
};

TEST(StreamPath, NeedsATypeANumberAndThenAnEndOrASlash) {
  // A slash with nothing after it is accepted, and the text comes back unchanged.
  for (const char* name : {"video0", "audio12/samplerate", "subpic1/a/b", "video3/"}) {
    EXPECT_EQ(OvStreamPath::parse(name).value().text(), name);
  }
  // The last number does not fit into 32 bits and is refused rather than wrapped to some other
  // stream.
  for (const char* name : {"", "video", "videoCodec", "video/width", "audio-1", "video3D", "audio99999999999"}) {
    EXPECT_FALSE(OvStreamPath::parse(name)) << name;
  }
}

TEST_F(DecodePipe, PathsReachTheParametersOfAStream) {
  open(AnyDict("audioStreams", AnyVector(AnyDict(), AnyDict("samplerate", 44100))));
  EXPECT_EQ(decoder->getParam("audio1/samplerate"), Any(44100));
  // A path without a slash gives all parameters of the stream as a dictionary.
  EXPECT_EQ(decoder->getParam("video0").asDict()["width"], Any(64));
  EXPECT_FALSE(decoder->getParam("audio0/width").isValid());
  // Starts like a path but has no number, so it is just an unknown parameter name.
  EXPECT_FALSE(decoder->getParam("videoCodec").isValid());
}

TEST_F(DecodePipe, AStreamThatThePipeDoesNotHaveIsInvalid) {
  // Without parameters the decoder has one video and one audio stream and no subpictures.
  open();
  for (const char* name : {"audio1", "audio3/channels", "video1", "video1/width", "subpic0", "subpic0/width"}) {
    EXPECT_FALSE(decoder->getParam(name).isValid()) << name;
  }
  EXPECT_FALSE(decoder->getVideoParam(1, "width").isValid());
  EXPECT_FALSE(decoder->getAudioParam(-1, "channels").isValid());
  AnyDict params("stale", 1);
  // The dictionary is emptied even though the stream does not exist, so old entries cannot pass
  // for its parameters.
  decoder->getStreamParams(OV_STREAM_VIDEO, 1, params);
  EXPECT_TRUE(params.empty());
  EXPECT_EQ(decoder->getVideoParam(0, "width"), Any(64));
}

TEST_F(DecodePipe, AStreamThatTheDecoderDoesNotAnswerIsEmpty) {
  const NamedStreamsDecoder named;
  EXPECT_EQ(named.getVideoParam(0, "width"), Any(720));
  EXPECT_EQ(named.getParam("video0/width"), Any(720));
  // Nothing is known of this stream: asked for whole, it is an empty dictionary, while a single
  // parameter of it is invalid.
  EXPECT_EQ(named.getParam("audio0"), Any(AnyDict()));
  EXPECT_FALSE(named.getParam("audio0/channels").isValid());
}

TEST_F(DecodePipe, AnOverrideRemembersTheDecodersOwnValue) {
  open();
  const LogCapture log;
  // Read before any override, for comparison with the "_orig" entry below.
  const Any own = decoder->getVideoParam(0, "frameAspect");
  EXPECT_EQ(decoder->setOverride(OV_STREAM_VIDEO, 0, "width", 1), OV_ERR_FAILED);
  EXPECT_THAT(log.lines(OV_LOG_WARNING), ElementsAre("[testdec] Tried to override width -  not allowed"));
  // An invalid value removes an override. Removing one that was never set succeeds and leaves
  // nothing to store.
  EXPECT_EQ(decoder->setOverride(OV_STREAM_VIDEO, 0, "frameAspect", Any()), OV_OK);
  EXPECT_ASSERTION(decoder->setOverride(OV_STREAM_VIDEO, 1, "frameAspect", 2.0));
  AnyDict state;
  decoder->store(state);
  EXPECT_EQ(state, AnyDict("name", "testdec"));

  decoder->setOverride(OV_STREAM_VIDEO, 0, "frameAspect", 2.0);
  // The second override must not take the first for the original: "_orig" stays the decoder's own
  // value and does not become 2.0.
  decoder->setOverride(OV_STREAM_VIDEO, 0, "frameAspect", 3.0);
  decoder->store(state);
  const AnyDict slot("frameAspect", 3.0, "frameAspect_orig", own);
  EXPECT_EQ(state, AnyDict("name", "testdec", "vidsOverride", AnyVector(Any(slot))));

  decoder->setOverride(OV_STREAM_VIDEO, 0, "frameAspect", Any());
  // With the override removed, the decoder's own value is in force again.
  EXPECT_EQ(decoder->override(OV_STREAM_VIDEO, 0, "frameAspect"), own);
}

TEST_F(DecodePipe, ClosingDropsOverridesAndReportsSoThatItOpensAgain) {
  open();
  decoder->setOverride(OV_STREAM_AUDIO, 0, "language", "de");
  ASSERT_NE(decoder->getAudioStreamReport(0), nullptr);
  EXPECT_EQ(decoder->close(), OV_OK);
  // Type 0 stands for all types, so no stream of any kind is left.
  EXPECT_EQ(decoder->nrStreams(0), 0);
  open();
  // The new session has one empty slot for its audio stream; "language" is gone.
  EXPECT_EQ(decoder->overrides(OV_STREAM_AUDIO), AnyVector(Any(AnyDict())));
  EXPECT_ASSERTION(decoder->open());
}

TEST_F(DecodePipe, TimesBecomeFramesAndSamplesAtEachStreamsRate) {
  open(AnyDict("videoStreams", AnyVector(Any(AnyDict("frames", 250))), "audioStreams",
               AnyVector(AnyDict(), AnyDict("samplerate", 8000)), "subpicStreams", AnyVector(AnyDict(), AnyDict()),
               "framerate", OvFramerate(50.0)));
  // 250 frames last 10 seconds, so the video runs at 25 frames a second, not at the 50 given for
  // the pipe.
  EXPECT_EQ(decoder->duration(OV_STREAM_VIDEO, 0), MediaTime(10.0, OV_TIMESCALE));
  EXPECT_EQ(decoder->duration(OV_STREAM_AUDIO, 1), MediaTime(2.4, OV_TIMESCALE));
  // Subpicture streams have no duration, and asking for one asserts.
  EXPECT_ASSERTION(decoder->duration(OV_STREAM_SUBPIC, 0));

  const MediaTime time(2.0, OV_TIMESCALE);
  EXPECT_EQ(decoder->seekAll(time), OV_OK);
  // Two seconds are sample 96000 at the default 48000 and sample 16000 at 8000.
  EXPECT_EQ(control().arguments("testdec.seekToSample"), AnyVector(AnyVector(96000LL, 0), AnyVector(16000LL, 1)));
  decoder->seek(time, OV_STREAM_SUBPIC, 0);
  decoder->seek(time, OV_STREAM_SUBPIC, 1);
  // seekAll moved the video to frame 50 and left the subpictures alone. Subpicture 0 goes to frame
  // 50 too, at 25 a second; subpicture 1, with no video stream of its number, goes to 100, at the
  // pipe's rate of 50.
  EXPECT_EQ(control().arguments("testdec.seekToFrame"),
            AnyVector(AnyVector(50LL, 0), AnyVector(50LL, 0), AnyVector(100LL, 1)));

  control().fail("testdec.seekToFrame", OV_ERR_END_OF_STREAM);
  EXPECT_EQ(decoder->seekAll(time), OV_ERR_FAILED);
  // Two sample seeks from the first seekAll and two from this one: the failed video seek does not
  // keep the audio streams from being moved.
  EXPECT_EQ(control().count("testdec.seekToSample"), 4);
}

TEST_F(DecodePipe, DescribesElementaryStreams) {
  // The fraction tells cutting from rounding: the bit rate comes out as 4000000, not 4000001.
  const AnyDict video("vBitrate", 4e6 + 0.9, "codecParams", AnyDict("pid", 256));
  open(AnyDict("filename", "in.tst", "filesize", 1LL << 40, "videoStreams", AnyVector(Any(video)), "audioStreams",
               AnyVector(Any(AnyDict("aBitrate", 192)))));
  OvElementaryStream described;
  EXPECT_EQ(decoder->elementaryStream(OV_STREAM_VIDEO, 0, &described), OV_OK);
  EXPECT_EQ(described.codec, "N/A");
  AnyDict state;
  described.store(state);
  EXPECT_EQ(state, AnyDict("name", "muxStream", "stream_type", OV_STREAM_VIDEO, "filename", "in.tst", "filesize",
                           1LL << 40, "stream_id", 0, "substream_id", 0, "bitrate", 4000000, "pid", 256, "delay_ms", 0,
                           "lang_code", "", "font_file", Any(), "framerate", OvFramerate(25.0)));

  decoder->elementaryStream(OV_STREAM_AUDIO, 0, &described);
  // The audio rate is given in thousands, 192 for 192000, unlike the video rate above.
  EXPECT_EQ(described.bitrate, 192000);
  // The object is used again, so the 256 of the video stream must not linger.
  EXPECT_EQ(described.pid, 0);
  EXPECT_ASSERTION(decoder->elementaryStream(OV_STREAM_AUDIO, 1, &described), "Invalid stream number");
  EXPECT_ASSERTION(decoder->elementaryStream(OV_STREAM_SUBPIC, 0, &described), "Invalid stream type");
}

TEST(ElementaryStream, RestoresTheMembersThatHaveTheirType) {
  OvElementaryStream stream;
  // The last two entries have another type than their members, a 64-bit number for pid and a
  // number for filename, and must be skipped without failing the rest.
  const AnyDict state("name", "muxStream", "delay_ms", -40, "lang_code", u"de", "framerate", OvFramerate(50.0),
                      "filesize", 9LL, "pid", 7LL, "filename", 5);
  // A dictionary of another name is refused before any member is taken, so pid is still 0 at the
  // end.
  EXPECT_EQ(stream.restore(AnyDict("name", "muxFileConfig", "pid", 1)), OV_ERR_FAILED);
  EXPECT_EQ(stream.restore(state), OV_OK);
  EXPECT_EQ(stream.delayMs, -40);
  EXPECT_EQ(stream.langCode, u"de");
  EXPECT_EQ(stream.framerate, OvFramerate(50.0));
  EXPECT_EQ(stream.filesize, 9);
  EXPECT_EQ(stream.pid, 0);
  EXPECT_EQ(stream.filename, "");
}

TEST_F(DecodePipe, TheAudioReportReadsTheStreamOnceAndRewindsItBeforeDeselecting) {
  openAudio(AnyDict("samples", 4000LL));
  const OvAudioStreamReport* report = decoder->getAudioStreamReport(0);
  ASSERT_NE(report, nullptr);
  // The report is kept: the same pointer comes back, and the events below show a single pass over
  // the stream.
  EXPECT_EQ(decoder->getAudioStreamReport(0), report);
  EXPECT_EQ(decoder->getAudioStreamReport(1), nullptr);
  // Three reads cover 4000 samples as 1600, 1600 and 800. The seek back comes while the stream is
  // still selected.
  EXPECT_THAT(control().events(),
              ElementsAre("testdec.select", "testdec.seekToSample", "testdec.readSamples", "testdec.readSamples",
                          "testdec.readSamples", "testdec.seekToSample", "testdec.deselect"));
  EXPECT_EQ(control().arguments("testdec.readSamples").back(), Any(AnyVector(800, 0)));
  // The second channel runs 1000 above the position.
  EXPECT_DOUBLE_EQ(report->peakdB(0, 0), decibels(2599));
  // The last sample is the loudest, 3999 + 1000 = 4999. Sample 0 alone stood for its whole group,
  // hence 1599 + 1000 = 2599 above.
  EXPECT_DOUBLE_EQ(report->peakdB(0, 3999), decibels(4999));
}

TEST_F(DecodePipe, TheAudioReportCoversWhatATruncatedStreamHolds) {
  // The stream claims 2^60 samples but delivers 2000. Room for all the claimed groups of 1600
  // could not be had, so the report must follow what is read.
  openAudio(AnyDict("samples", 1LL << 60, "available", 2000LL));
  // Selected by the caller beforehand, so the report has to leave it selected, as the last check
  // shows.
  decoder->select(OV_STREAM_AUDIO, 0);
  const OvAudioStreamReport* report = decoder->getAudioStreamReport(0);
  ASSERT_NE(report, nullptr);
  EXPECT_DOUBLE_EQ(report->peakdB(0, 1LL << 60), decibels(2999));
  EXPECT_TRUE(decoder->isSelected(OV_STREAM_AUDIO, 0));
}

TEST_F(DecodePipe, AFailedAudioReportIsNotKeptAndLeavesTheStreamDeselected) {
  open();
  for (const char* event : {"testdec.seekToSample", "testdec.readSamples"}) {
    control().fail(event, OV_ERR_FILE_READ);
    EXPECT_EQ(decoder->getAudioStreamReport(0), nullptr);
    // The same event now throws instead of returning a code; the stream must be deselected on this
    // way out too.
    control().raise(event);
    EXPECT_THROW(decoder->getAudioStreamReport(0), OvFileException);
    EXPECT_FALSE(decoder->isSelected(OV_STREAM_AUDIO, 0));
    // Otherwise the failing seek would also stop the round that tests the read.
    control().clearRule(event);
  }
  // Succeeds because none of the failures was kept as the stream's report.
  EXPECT_NE(decoder->getAudioStreamReport(0), nullptr);
}

TEST(BaseDecoder, CountsAndSelectsStreamsByType) {
  BareImporter importer;
  EXPECT_EQ(importer.init(), OV_OK);
  // For this importer init succeeds but does not move the state on.
  EXPECT_EQ(importer.getState(), OvCodec::State::Constructed);
  importer.open();
  EXPECT_EQ(importer.nrStreams(0), 4);
  // Types can be combined: two video streams and one subpicture stream make 3.
  EXPECT_EQ(importer.nrStreams(OV_STREAM_VIDEO | OV_STREAM_SUBPIC), 3);
  EXPECT_EQ(importer.select(OV_STREAM_VIDEO, 1), OV_OK);
  EXPECT_ASSERTION(importer.select(OV_STREAM_AUDIO, 1));
  EXPECT_FALSE(importer.isSelected(OV_STREAM_AUDIO, 1));

  AnyDict streams;
  importer.selected(streams);
  // Only video stream 1 was selected, yet this version lists the video and audio streams that
  // exist. The version of OvDecodePipe, called next, lists the selected ones, with an empty entry
  // for a type that has none.
  EXPECT_EQ(streams, AnyDict("video", AnyVector(0, 1), "audio", AnyVector(Any(0))));
  importer.OvDecodePipe::selected(streams);
  EXPECT_EQ(streams, AnyDict("video", AnyVector(Any(1)), "audio", AnyVector(), "subpic", AnyVector()));
  EXPECT_EQ(importer.deselect(OV_STREAM_VIDEO, 1), OV_OK);
  EXPECT_FALSE(importer.isSelected(OV_STREAM_VIDEO, 1));
}

TEST(BaseDecoder, GuardsItsStateAndStreamNumbers) {
  BareImporter importer;
  // checkState returns an error and records the state as a number, where nrFrames asserts.
  EXPECT_EQ(importer.checkState(OvCodec::State::Open, "readFrame"), OV_ERR_STATE);
  EXPECT_STREQ(importer.errorDesc(), "Invalid state 3 in readFrame call");
  EXPECT_ASSERTION(importer.nrFrames(0), "nrFrames: illegal state");

  importer.open();
  EXPECT_EQ(importer.checkStream(OV_STREAM_AUDIO, 0), OV_OK);
  EXPECT_EQ(importer.checkStream(OV_STREAM_AUDIO, -1), OV_ERR_INVALID_ARG);
  EXPECT_EQ(importer.checkStream(OV_STREAM_AUDIO, 1), OV_ERR_INVALID_ARG);
  // The text is of the last failed check, number 1, one past the only audio stream.
  EXPECT_STREQ(importer.errorDesc(), "Invalid stream audio#1 in method call");
  EXPECT_ASSERTION(importer.nrSamples(1), "invalid audio stream #1");
  importer.findStream(OV_STREAM_AUDIO, 0)->params().set("samples", 100);
  // The number of samples among the stream's parameters is not enough for the base to answer.
  EXPECT_EQ(importer.nrSamples(0), OV_ERR_UNSUPPORTED);
}

TEST(BaseDecoder, TakesOverridesWithoutTheBasesOpen) {
  BareImporter importer;
  importer.open();
  // No override was set and the base's open made no slots, so the answer is an invalid value.
  EXPECT_FALSE(importer.override(OV_STREAM_VIDEO, 1, "x").isValid());
  EXPECT_EQ(importer.setOverride(OV_STREAM_VIDEO, 1, "x", 5), OV_OK);
  // Setting one override makes slots up to that stream, with an empty one for stream 0. The stream
  // has no "x" of its own, so its original is invalid.
  EXPECT_EQ(importer.overrides(OV_STREAM_VIDEO), AnyVector(AnyDict(), AnyDict("x", 5, "x_orig", Any())));
  EXPECT_EQ(importer.getAudioStreamReport(0), nullptr);
}

}  // namespace
