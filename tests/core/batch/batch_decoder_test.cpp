/*
 * Checks the decoder that joins cuts from several inputs into continuous video and audio streams.
 * A test declares the output streams first, then adds segments with one input stream for each
 * output, opens the batch and reads frames or samples to the end. The fixture supplies test inputs
 * whose frames and samples reveal their position in the source, so a result can be compared with
 * the exact cuts. Through control() a test makes a decoder or filter fail or answer in a given
 * way. Between them the tests cover seams, inputs that end early, rewinding, filters and errors.
 */
#include "core/batch/batch_decoder.h"

#include <cstring>

#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "core/base/log_level.h"
#include "core/codec/video_filter.h"
#include "core/media/pcm.h"
#include "tests/core/batch/fixture.h"
#include "tests/support/assertions.h"
#include "tests/support/frames.h"
#include "tests/support/pcm.h"

namespace {

using testing::ElementsAre;

// The stream is also selected in its decoder, so a test only has to name it once.
OvIStream streamOf(OvDecodePipe* decoder, int type, const ProcessParams& params, int number) {
  OvIStream stream(decoder, type, number);
  stream.params = params;
  decoder->select(type, number);
  return stream;
}

OvIStream video(OvDecodePipe* decoder, const ProcessParams& params = {}, int number = 0) {
  return streamOf(decoder, OV_STREAM_VIDEO, params, number);
}

OvIStream audio(OvDecodePipe* decoder, const ProcessParams& params = {}, int number = 0) {
  return streamOf(decoder, OV_STREAM_AUDIO, params, number);
}

class BatchDecoder : public BatchTest {
 protected:
  BatchDecoder() { batch.init(); }

  void addVideoOutput(const OvFramerate& rate = OvFramerate::f25p()) {
    VideoJobDescription job;
    job.outWidth = 64;
    job.outHeight = 48;
    job.outFourCC = OV_FCC_I420;
    job.outFramerate = rate;
    // At 64x48 this aspect makes the pixels 2.0 * 48 / 64 = 1.5 wide, which the last test reads
    // back.
    job.outFrameAspect = 2.0;
    batch.addOutputVideoStream(job);
  }

  void addAudioOutput(int samplerate = 48000) {
    AudioJobDescription job;
    job.outBitsPerSample = 16;
    job.outSamplerate = samplerate;
    job.outChannels = 2;
    batch.addOutputAudioStream(job);
  }

  int addSegment(std::vector<OvIStream> streams, const InOutPoints& points = {}, int pos = -1) {
    OvBatchDecoder::InputSegment segment;
    // Only the base part is assigned, so the list of streams in the segment is not touched.
    static_cast<InOutPoints&>(segment) = points;
    // The segment gets pointers to elements of this function's own parameter, which end with the
    // call. They must not be used after insertSegment has returned.
    for (OvIStream& stream : streams) segment.streams.append(&stream);
    return batch.insertSegment(segment, pos);
  }

  // Reads all video streams in turn to their ends.
  std::vector<std::vector<int>> readVideo() {
    std::vector<std::vector<int>> sources(batch.nrVideoStreams());
    // The flag is cleared at the start of a round and set again by a frame, so reading stops after
    // a round in which every stream had ended. A stream that ends early is asked again in later
    // rounds and has to stay at its end.
    for (bool any = true; std::exchange(any, false);) {
      for (int n = 0; n < batch.nrVideoStreams(); ++n) {
        const int status = batch.readFrame(n);
        if (status == OV_ERR_END_OF_STREAM) continue;
        EXPECT_EQ(status, OV_OK);
        if (status != OV_OK) return sources;
        // Frame numbers must run on across the segments, whatever their numbers in the sources.
        EXPECT_EQ(batch.getFramePtr(n)->frameNumber, std::ssize(sources[n]));
        EXPECT_TRUE(batch.getFramePtr(n)->hasShape(OV_FCC_I420, 64, 48));
        sources[n].push_back(sourceFrame(*batch.getFramePtr(n)));
        any = true;
      }
    }
    return sources;
  }

  // The same for the audio streams, in blocks that straddle the seams.
  std::vector<std::string> readAudio() {
    std::vector<std::string> bytes(batch.nrAudioStreams());
    for (bool any = true; std::exchange(any, false);) {
      for (int n = 0; n < batch.nrAudioStreams(); ++n) {
        // The block size divides none of the segment lengths used here, so blocks begin in one
        // segment and end in the next.
        const int result = batch.readSamples(1999, n);
        EXPECT_EQ(result, batch.getAudioPtr(n)->count > 0 ? batch.getAudioPtr(n)->count : OV_ERR_END_OF_STREAM);
        bytes[n] += pcmBytes(*batch.getAudioPtr(n));
        any = any || result > 0;
      }
    }
    return bytes;
  }

  OvBatchDecoder batch;
};

TEST_F(BatchDecoder, EveryVideoStreamGivesExactlyItsFramesOfEachSegment) {
  addVideoOutput();
  addVideoOutput();
  OvDecodePipe* same = clip("a.tst", {AnyDict(), AnyDict()});
  // These inputs differ in rate from the output of 25 frames per second. From 0.4 s the 50 per
  // second stream gives every second frame, 20, 22 and 24; from 0.08 s the 12.5 per second stream
  // repeats frames, 1, 1 and 2.
  const AnyDict large{{"width", 128}, {"height", 96}, {"framerate", OvFramerate::f50p()}, {"frames", 30}};
  const AnyDict slow{{"framerate", OvFramerate(12.5)}};
  OvDecodePipe* other = clip("b.tst", {large, slow});
  addSegment({video(same, between(0.2, 0.24)), video(same, between(0.32, 0.36), 1)});
  addSegment({video(other, between(0.4, 0.52)), video(other, between(0.08, 0.2), 1)});
  // Cuts of the first file again, each through the other's stream.
  addSegment({video(same, between(0, 0.08), 1), video(same, between(0.08, 0.16))});
  addSegment({video(same, between(0.32, 0.6)), video(same, between(0.12, 0.2), 1)});
  ASSERT_EQ(batch.open(), OV_OK);
  // The count follows the cuts and not what the files can give: 0.28 s in the last segment are 7
  // frames, of which the file holds only 8 and 9.
  EXPECT_EQ(batch.nrFrames(0), 1 + 3 + 2 + 7);

  for (int pass = 0; pass < 2; ++pass) {
    // The last segment of stream 0 reaches beyond its file.
    EXPECT_THAT(readVideo(), ElementsAre(ElementsAre(5, 20, 22, 24, 0, 1, 8, 9), ElementsAre(8, 1, 1, 2, 2, 3, 3, 4)));
    EXPECT_EQ(batch.getParam("currentSegment"), 3);
    // The seek names stream 1 but rewinds the whole batch, since the second pass must read both
    // streams from the start again.
    ASSERT_EQ(batch.seekToFrame(0, 1), OV_OK);
    EXPECT_EQ(batch.getParam("currentSegment"), 0);
  }
  // A batch can only be rewound; any frame but the first is refused by an assertion.
  EXPECT_ASSERTION(batch.seekToFrame(5, 0));
}

TEST_F(BatchDecoder, AudioAloneGivesExactlyItsSamplesOfEachSegment) {
  addAudioOutput();
  addAudioOutput();
  OvDecodePipe* two = clip("a.tst", {}, {AnyDict(), AnyDict()});
  // The first stream declares 3000 samples but delivers 1000. The missing 2000 must come out as
  // silence, or everything behind them would move forward.
  OvDecodePipe* cutOff = clip("b.tst", {}, {{{"samples", 3000LL}, {"available", 1000LL}}, {{"samples", 3000LL}}});
  addSegment({audio(two, between(0.1, 0.2)), audio(two, between(0.3, 0.4), 1)});
  addSegment({audio(two, between(0, 0.01), 1), audio(two, between(0.2, 0.21))});
  addSegment({audio(cutOff), audio(cutOff, {}, 1)});
  addSegment({audio(two, between(0.05, 0.1)), audio(two, between(0.05, 0.1), 1)});
  ASSERT_EQ(batch.open(), OV_OK);
  // The cuts are 0.1 s, 0.01 s, a whole file of 3000 samples and 0.05 s, at 48000 samples per
  // second.
  EXPECT_EQ(batch.nrSamples(0), 4800 + 480 + 3000 + 2400);

  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<std::string> bytes = readAudio();
    EXPECT_TRUE(sameBytes(bytes[0],
                          signal(4800, 4800) + signal(0, 480) + signal(0, 1000) + silence(2000) + signal(2400, 2400)));
    EXPECT_TRUE(sameBytes(bytes[1], signal(14400, 4800) + signal(9600, 480) + signal(0, 3000) + signal(2400, 2400)));
    ASSERT_EQ(batch.seekToSample(0, 0), OV_OK);
  }
}

TEST_F(BatchDecoder, ASegmentWhoseInputHasEndedIsSilentWhateverItsDecoderStillHolds) {
  addAudioOutput();
  // It ends after the first read of 1999 samples, which was whole.
  OvDecodePipe* keeps = clip("a.tst", {}, {{{"samples", 4000LL}, {"available", 1999LL}, {"keepsAtEnd", 1}}});
  OvDecodePipe* next = clip("b.tst", {}, {AnyDict()});
  addSegment({audio(keeps)});
  addSegment({audio(next, between(0, 0.01))});
  ASSERT_EQ(batch.open(), OV_OK);
  EXPECT_TRUE(sameBytes(readAudio()[0], signal(0, 1999) + silence(2001) + signal(0, 480)));
}

TEST_F(BatchDecoder, KeepsTheLastSampleWhereThatIsNoWholeNumberOfTicks) {
  addAudioOutput(96000);
  // A sample at 96 kHz lasts 281.25 ticks of 27 MHz, so 9601 of them end at 2700281.25. If that
  // end were simply cut to whole ticks, the last sample would fall outside the segment.
  const OvPcm first = noisePcm(9601, {.sampleRate = 96000}, 1);
  const OvPcm second = noisePcm(777, {.sampleRate = 96000}, 2);
  addSegment({audio(wavInput(first, "a.wav"))});
  addSegment({audio(wavInput(second, "b.wav"))});
  ASSERT_EQ(batch.open(), OV_OK);
  EXPECT_TRUE(sameBytes(readAudio()[0], pcmBytes(first) + pcmBytes(second)));
}

TEST_F(BatchDecoder, ResampledAudioJoinsInPhase) {
  addAudioOutput();
  addSegment({audio(wavInput(tonePcm(4410, 1000, 0.5, {.sampleRate = 44100}), "a.wav"))});
  addSegment({audio(wavInput(rampPcm(500), "b.wav"))});
  ASSERT_EQ(batch.open(), OV_OK);
  const std::string bytes = readAudio()[0];
  // The 4410 samples at 44100 Hz last 0.1 s and become 4800. A stereo sample of 16 bits takes 4
  // bytes.
  ASSERT_EQ(bytes.size(), 4u * (4800 + 500));
  EXPECT_TRUE(sameBytes(bytes.substr(4 * 4800), pcmBytes(rampPcm(500))));

  // The tone goes on up to the seam: its last period is not lost in the resampler.
  int16_t tail[2 * 48];
  std::memcpy(tail, bytes.data() + 4 * 4800 - sizeof tail, sizeof tail);
  EXPECT_NEAR(*std::ranges::max_element(tail), 16384, 300);
}

TEST_F(BatchDecoder, AudioLeadsWhenTheVideoIsSmartRendered) {
  addVideoOutput();
  addAudioOutput();
  OvDecodePipe* input = clip("a.tst");
  addSegment({video(input), audio(input)}, *between(0.2, 0.4).inOutPoints());
  // Position 0 puts this segment before the one added above, so it is the first to play.
  addSegment({video(input), audio(input)}, *between(0, 0.04).inOutPoints(), 0);
  ASSERT_EQ(batch.open(), OV_OK);
  batch.setParam("smartRenderingOn", Pair(OV_STREAM_VIDEO, 0));
  // Only audio is read, yet the batch moves on to its second segment: 0.04 s are 1920 samples, and
  // the next cut starts at 0.2 s, sample 9600.
  EXPECT_TRUE(sameBytes(readAudio()[0], signal(0, 1920) + signal(9600, 9600)));

  const auto entries = [&] { return batch.getParam("srParams").asDict().getVector("segments"); };
  EXPECT_EQ(entries()[1], AnyDict("decoder_name", "n/a"));
  control().answer("testdec", "srParams", AnyDict("own", 1));
  // The batch adds the cut to the decoder's own answer: 0.2 s at 25 frames per second is frame 5,
  // and the length is 5 frames as well. Without an answer, the entry has only a placeholder name.
  EXPECT_EQ(entries()[1], AnyDict("own", 1, "frame0", 5, "nrFrames", 5));
}

TEST_F(BatchDecoder, FramesKeepTheirSourcesStridesAndMetadata) {
  addVideoOutput();
  OvDecodePipe* input = clip("a.tst");
  addSegment({video(input)});
  ASSERT_EQ(batch.open(), OV_OK);
  OvFrame& source = *input->getFramePtr(0);
  // The strides are wider than the rows, so code that derives them from the width would find the
  // wrong address for the second row.
  const AnyVector strides(96, 64, 64);
  source.init(OV_FCC_I420, 64, 48, nullptr, &strides);
  for (int i = 0; i < 2; ++i) {
    source.setTimestamp(1000 + i);
    ASSERT_EQ(batch.readFrame(0), OV_OK);
    EXPECT_EQ(batch.getFramePtr(0)->getTimestamp(), 1000 + i);
    // This compares addresses: the batch hands on the source's pixels without copying them.
    EXPECT_EQ(batch.getFramePtr(0)->row(1, 2), source.row(1, 2));
  }
}

TEST_F(BatchDecoder, TelecineSurvivesARewind) {
  addVideoOutput(OvFramerate::f59i());
  addSegment({video(clip("a.tst", {{{"framerate", OvFramerate::f23p()}, {"frames", 4}}}))});
  ASSERT_EQ(batch.open(), OV_OK);
  for (int pass = 0; pass < 2; ++pass) {
    // The first number is the source frame of the top field, the second that of the bottom field,
    // read from the frame's second row.
    std::vector<std::pair<int, int>> fields;
    while (batch.readFrame(0) == OV_OK) {
      fields.emplace_back(sourceFrame(*batch.getFramePtr(0)), *batch.getFramePtr(0)->row(1) - testPixel(0));
    }
    // Four film frames fill ten fields, in turns of three and two: frame 0 three, frame 1 two,
    // frame 2 three and frame 3 two. After a rewind the pattern must begin again at its start.
    EXPECT_EQ(fields, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 2}, {2, 2}, {3, 3}}));
    ASSERT_EQ(batch.seekToFrame(0, 0), OV_OK);
  }
}

TEST_F(BatchDecoder, AFilterThatAsksGetsThePeakOfItsOwnSegment) {
  addAudioOutput();
  control().answer("testafilter", "_needsReport", 1);
  ProcessParams params = withFilter("testafilter");
  params.update(between(0, 0.03));
  addSegment({audio(clip("a.tst"), params)});
  ASSERT_EQ(batch.open(), OV_OK);
  // The first group of 1600 samples rises to 2599.
  EXPECT_NEAR(control().lastSet("testafilter", "_streamReport").asDict().getDouble("peakLeveldB"), -22.01, 0.01);
  // Measuring the peak has read from the input, so the batch must return to the beginning of the
  // cut: all 1440 samples of 0.03 s are still there.
  EXPECT_TRUE(sameBytes(readAudio()[0], signal(0, 1440)));
}

TEST_F(BatchDecoder, RefusesWhatDoesNotFit) {
  addVideoOutput();
  addAudioOutput();
  OvDecodePipe* mono = clip("a.tst", {AnyDict()}, {{{"channels", 1}}});
  // Two outputs are declared, so a segment needs both a video and an audio stream.
  EXPECT_EQ(addSegment({video(mono)}), OV_ERR_FAILED);
  EXPECT_STREQ(batch.errorDesc(), "Invalid number of audio streams in segment.");
  EXPECT_ASSERTION(addSegment({video(mono), audio(mono)}, *between(1, 1).inOutPoints()), "duration = 0");
  EXPECT_EQ(batch.nrSegments(), 0);

  // The cut of 20 s is longer than the clip. It is accepted with a warning and reduced to 0.4 s,
  // which gives 10 frames.
  ASSERT_EQ(addSegment({video(mono, withFilter("testvfilter")), audio(mono)}, *between(0, 20).inOutPoints()), OV_OK);
  EXPECT_THAT(userMessages(OV_LOG_WARNING), ElementsAre(testing::HasSubstr("of 0.400000 s, reducing.")));
  EXPECT_EQ(batch.nrFrames(0), 10);
  EXPECT_EQ(batch.open(), OV_ERR_FAILED);
  EXPECT_STREQ(batch.errorDesc(), "channel number differ, conn matrix required");
  // The channel mismatch still exists, but the message now names the video pipe, so that failure
  // is reported first. After either failure the batch remains initialized and can be opened again.
  control().fail("testvfilter.open");
  EXPECT_EQ(batch.open(), OV_ERR_FAILED);
  EXPECT_STREQ(batch.errorDesc(), "Failed to open video process pipe");
  EXPECT_EQ(batch.getState(), OvCodec::State::Initialized);
}

// The frames would be taken as if they had the shape that the output declares.
TEST_F(BatchDecoder, AFilterThatBreaksItsWordFailsTheReadAndIsNamed) {
  const auto shape = [](uint32_t fourcc, int width, int height) {
    return Any(AnyDict("FOURCC", int(fourcc), "width", width, "height", height));
  };
  const struct {
    Any gives;
    const char* error;
  } cases[] = {
      {shape(OV_FCC_I420, 32, 24),
       "Video filter testvfilter gave a frame of I420 32x24, where the stream takes I420 64x48"},
      {shape(OV_FCC_I420, 128, 96),
       "Video filter testvfilter gave a frame of I420 128x96, where the stream takes I420 64x48"},
      {shape(OV_FCC_UYVY, 64, 48),
       "Video filter testvfilter gave a frame of UYVY 64x48, where the stream takes I420 64x48"},
      {"nothing", "Video filter testvfilter said that a frame was ready, but gave none"},
  };
  addVideoOutput();
  OvDecodePipe* input = clip("a.tst");
  for (const auto& [gives, error] : cases) {
    SCOPED_TRACE(error);
    ProcessParams breaking = withFilter("testvfilter", {{"settings", AnyDict("gives", gives)}});
    // The cut is merged into the parameters that already hold the filter.
    breaking.update(between(0.2, 0.4));
    // The batch is reused for each case, so the segments of the previous one must go first.
    batch.clearSegments();
    addSegment({video(input, between(0, 0.08))});
    addSegment({video(input, breaking)});
    ASSERT_EQ(batch.open(), OV_OK);
    // Messages from opening are dropped, so the check below sees only what the reads report.
    ov_log()->clear();
    EXPECT_EQ(batch.readFrame(0), OV_OK);
    EXPECT_EQ(batch.readFrame(0), OV_OK);
    // The first segment has two frames and no filter, so the third read is the first to meet the
    // faulty frame.
    EXPECT_EQ(batch.readFrame(0), OV_ERR_STATE);
    EXPECT_THAT(userMessages(OV_LOG_ERROR), ElementsAre(error));
    batch.close();
  }
}

TEST_F(BatchDecoder, PassesFailuresOfItsDecodersOn) {
  addVideoOutput();
  OvDecodePipe* input = clip("a.tst");
  addSegment({video(input, between(0, 0.04))});
  addSegment({video(input, between(0.2, 0.4))});
  ASSERT_EQ(batch.open(), OV_OK);
  ASSERT_EQ(batch.readFrame(0), OV_OK);
  // The second segment starts elsewhere in the same file, so the next read has to seek. The seek's
  // own status must reach the caller.
  control().fail("testdec.seekToFrame", OV_ERR_UNSUPPORTED);
  EXPECT_EQ(batch.readFrame(0), OV_ERR_UNSUPPORTED);
  control().clearRule("testdec.seekToFrame");
  control().fail("testdec.readFrame", OV_ERR_FILE_READ);
  // The failed change of segment did not end the batch: another read tries again and gets as far
  // as reading a frame.
  EXPECT_EQ(batch.readFrame(0), OV_ERR_FILE_READ);
}

TEST_F(BatchDecoder, DescribesItsStreams) {
  addVideoOutput();
  addAudioOutput();
  addAudioOutput(24000);
  OvDecodePipe* input = clip("a.tst", {AnyDict()}, {AnyDict(), AnyDict()});
  // Two segments of 0.4 s make 0.8 s, which is 20 frames and, at 24000 Hz, 19200 samples.
  for (int i = 0; i < 2; ++i) addSegment({video(input), audio(input), audio(input, {}, 1)});
  // A stream number that does not exist gives an empty dictionary, and a single value from such a
  // stream an invalid one. The number is read in full, so audio10 is not audio1.
  const std::pair<const char*, Any> answers[] = {
      {"video0/width", 64},        {"video0/frames", 20},     {"video0/duration", 0.8}, {"video0/pixelAspect", 1.5},
      {"audio1/samples", 19200LL}, {"audio1/aDuration", 0.8}, {"audio10", AnyDict()},   {"audio2/samples", Any()},
      {"filename", "N/A"},         {"videoCodec", Any()}};
  for (const auto& [name, value] : answers) EXPECT_EQ(batch.getParam(name), value) << name;
  EXPECT_THROW(batch.setParam("filename", "x"), OvParamException);
}

}  // namespace
