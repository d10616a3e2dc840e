/*
 * Wires test encoders, a muxer and a file sink together through output streams and follows frames
 * and samples from a decoder into the written file. Further tests cover what the base classes
 * contribute: spreading a bitrate over several parameters, answering common parameters, numbering
 * streams within their type, and refusing changes to a muxer's connections while it is open.
 */
#include "core/base/fourcc.h"
#include "core/codec/base_muxer.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/factory.h"
#include "core/codec/sink.h"
#include "core/stream/buf_stream.h"
#include "tests/plugin/signal.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/values.h"

namespace {

class Encoders : public EngineTest {
 protected:
  CodecPtr<OvSink> sink = createCodec<OvSink>("filesink");
  CodecPtr<OvMuxer> muxer = createCodec<OvMuxer>("testmux");
  CodecPtr<OvVideoEncoder> video = createCodec<OvVideoEncoder>("testvenc");
  CodecPtr<OvAudioEncoder> audio = createCodec<OvAudioEncoder>("testaenc");
};

TEST_F(Encoders, DataTravelsFromADecoderThroughEncodersAndMuxerIntoAFile) {
  const CodecPtr<OvDecodePipe> decoder(OvDecFactory::decodePipe("in.tst"));
  // Wiring runs from the sink backwards, because each codec attaches to a stream that the next one
  // down has to supply first.
  sink->setParam("filename", dir / "out");
  muxer->attachOutStream(sink->outputStream());
  audio->attachOutStream(muxer->addStream(OV_STREAM_AUDIO, {}));
  video->attachOutStream(muxer->addStream(OV_STREAM_VIDEO, {}));
  EXPECT_EQ(muxer->stream(OV_STREAM_VIDEO, 0)->atachee(), video.get());
  // Both opening and closing go through the chain from the encoders down to the sink.
  const std::vector<OvCodec*> chain = {video.get(), audio.get(), muxer.get(), sink.get()};
  for (OvCodec* codec : chain) ASSERT_EQ(codec->open(), OV_OK);

  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_EQ(decoder->readFrame(0), OV_OK);
    ASSERT_EQ(video->writeFrame(decoder->getFramePtr(0)), OV_OK);
    ASSERT_EQ(decoder->readSamples(1, 0), 1);
    ASSERT_EQ(audio->writePcm(decoder->getAudioPtr(0)), OV_OK);
  }
  for (OvCodec* codec : chain) ASSERT_EQ(codec->close(), OV_OK);

  // The samples are 16 bits wide with the low byte first, so E8 03 is 0x03E8, or 1000. The length
  // is given because the literal begins with a zero byte, which would otherwise end the string.
  const std::string samples("\x00\x00\xE8\x03\x01\x00\xE9\x03", 8);  // 0 and 1000, then 1 and 1001.
  // Frames and samples were written in turn, and audio was attached first, yet the file holds both
  // frames before any samples.
  EXPECT_EQ(readFile(dir / "out"), "V0;V1;" + samples);
  EXPECT_EQ(control().samples("testaenc"), samples);
  EXPECT_EQ(*control().frames("testvenc").at(1).plane(), testPixel(1));
}

TEST_F(Encoders, ABitrateIsSpreadOverTheEncodersOwnParametersAndGatheredAgain) {
  EXPECT_FALSE(video->getParam("bitrate").isValid());
  // The names are the parameters set on the encoder, in order, beginning with the compound one
  // itself. Limits are passed on only for a variable bitrate, and a constant quantiser passes on
  // no rate at all.
  const struct {
    OvBitrate bitrate;
    std::vector<std::string> names;
  } cases[] = {{{OV_BITRATE_CBR, 4000000}, {"bitrate", "vbr", "vBitrate"}},
               {{OV_BITRATE_VBR, 5000, 1000, 9000}, {"bitrate", "vbr", "minVBitrate", "maxVBitrate", "vBitrate"}},
               {{OV_BITRATE_CQT, 0}, {"bitrate", "vbr"}}};
  // The binding is a copy, so the events can be given their prefix in place.
  for (auto [bitrate, events] : cases) {
    control().clearRecords();
    EXPECT_EQ(video->setParam("bitrate", bitrate), OV_OK);
    for (std::string& event : events) event.insert(0, "testvenc.set.");
    EXPECT_EQ(control().events(), events);
    EXPECT_EQ(video->getParam("bitrate"), Any(bitrate));
    EXPECT_EQ(video->getParam("bitrate").asBitrate().target, bitrate.target);
  }
  // Left over from the variable bitrate case, as the constant quantiser case after it did not
  // touch this parameter.
  EXPECT_EQ(video->getParam("vBitrate"), Any(5000.0));
  EXPECT_THROW(video->setParam("bitrate", 4000000), OvParamException);
}

TEST_F(Encoders, TheBasesAnswerWhatTheTranscoderAsksOfEveryCodec) {
  EXPECT_EQ(video->getParam("inFOURCC"), Any(AnyVector(Any(OV_FCC_I420))));
  EXPECT_EQ(video->getParam("frameAspectEx"), video->getParam("frameAspect"));
  EXPECT_EQ(video->getParam("palRange"), Any(AnyVector(1, 0)));
  EXPECT_EQ(muxer->getParam("maxStreams"), Any(AnyDict("vids", 1, "auds", 1, "subs", 0, "total", 2)));

  // The qualified calls bypass the overrides of the test codecs, so the base classes answer by
  // themselves. Each base accepts its own parameter and throws for one that belongs to another.
  EXPECT_EQ(video->OvVideoEncoder::setParam("extension", "x"), OV_OK);
  EXPECT_EQ(audio->OvAudioEncoder::setParam("tsAdjust", 1), OV_OK);
  EXPECT_EQ(muxer->OvMuxer::setParam("_totalFrames", 1), OV_OK);
  EXPECT_THROW(video->OvVideoEncoder::setParam("tsAdjust", 1), OvParamException);
  EXPECT_THROW(audio->OvAudioEncoder::setParam("extension", "x"), OvParamException);
  EXPECT_THROW(muxer->OvMuxer::setParam("extension", "x"), OvParamException);
}

TEST_F(Encoders, AMuxerAddsUpTheResultsOfStreamParameters) {
  // Overrides nothing that concerns stream parameters, so BaseMuxer refuses each of the three and
  // the sum is three times the error code.
  struct PlainMuxer : BaseMuxer {
    int open() override { return OV_OK; }
    int close() override { return OV_OK; }
    OvBufStream* addStream(int, const AnyDict&) override { return nullptr; }
  } plain;
  const AnyDict params("a", 1, "b", 2, "c", 3);
  EXPECT_EQ(plain.setStreamParams(OV_STREAM_VIDEO, 0, params), 3 * OV_ERR_INVALID_PARAM);

  muxer->addStream(OV_STREAM_VIDEO, {});
  // The test muxer accepts the parameters, so its results add up to OV_OK, and it remembers the
  // values.
  EXPECT_EQ(muxer->setStreamParams(OV_STREAM_VIDEO, 0, params), OV_OK);
  Any value;
  muxer->getStreamParam(OV_STREAM_VIDEO, 0, "b", value);
  EXPECT_EQ(value, Any(2));
}

TEST_F(Encoders, AMuxerNumbersItsStreamsWithinEachType) {
  muxer->addStream(OV_STREAM_VIDEO, {});
  muxer->addStream(OV_STREAM_AUDIO, {});
  const OvBufStream* second = muxer->addStream(OV_STREAM_VIDEO, {});
  muxer->addStream(OV_STREAM_SUBPIC, {});
  // Type 0 counts streams of every type, while a mask counts those of the types it names.
  EXPECT_EQ(muxer->nrStreams(0), 4);
  EXPECT_EQ(muxer->nrStreams(OV_STREAM_AUDIO | OV_STREAM_SUBPIC), 2);

  EXPECT_ASSERTION(muxer->removeStream(OV_STREAM_AUDIO, -1));
  EXPECT_ASSERTION(muxer->stream(OV_STREAM_AUDIO, 1));
  EXPECT_STREQ(muxer->errorDesc(), "Invalid stream number 1, nStreams=1");
  // A lookup needs exactly one type. The mask of video and audio has the value 3, which the
  // message repeats.
  EXPECT_ASSERTION(muxer->stream(OV_STREAM_VIDEO | OV_STREAM_AUDIO, 2));
  EXPECT_STREQ(muxer->errorDesc(), "Invalid stream type 3");
  EXPECT_EQ(muxer->errorCode(), OV_ERR_INVALID_ARG);

  // Removing the first video stream moves the second one down to number 0.
  muxer->removeStream(OV_STREAM_VIDEO, 0);
  EXPECT_EQ(muxer->stream(OV_STREAM_VIDEO, 0), second);
  // Unlike in nrStreams, type 0 selects nothing here, so all three remaining streams stay. The
  // mask after it then leaves just the subpicture stream.
  muxer->removeStreams(0);
  EXPECT_EQ(muxer->nrStreams(0), 3);
  muxer->removeStreams(OV_STREAM_VIDEO | OV_STREAM_AUDIO);
  EXPECT_EQ(muxer->nrStreams(0), 1);
}

TEST_F(Encoders, AnOpenMuxerKeepsItsStreams) {
  OvBufStream* output = sink->outputStream();
  muxer->attachOutStream(output);
  muxer->open();
  EXPECT_ASSERTION(muxer->attachOutStream(output), "attachOutStream: illegal state");
  EXPECT_ASSERTION(muxer->detachOutStream(), "detachOUtStream: illegal state");
  EXPECT_ASSERTION(muxer->removeStreams(OV_STREAM_ALL), "removeStream: illegal state");
  EXPECT_EQ(muxer->errorCode(), OV_ERR_STATE);
  // The refused detach must not have broken the link to the sink's stream.
  EXPECT_EQ(output->atachee(), muxer.get());

  muxer->close();
  EXPECT_EQ(muxer->detachOutStream(), OV_OK);
  EXPECT_EQ(output->atachee(), nullptr);
}

}  // namespace
