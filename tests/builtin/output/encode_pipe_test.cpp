/*
 * Drives an encode pipe through set-up, open, writing and close, with test plugins registered for
 * the compressed formats. The fixture registers them and their canned answers first and then makes
 * a fresh pipe, which makeTwoPrograms() can grow into a transport stream with two programs. Tests
 * force failures through control() rules and judge the pipe by its status codes, errorDesc(),
 * parameters and stored state. layoutOf() reduces a pipe to its muxer and encoders, and stateOf()
 * takes a snapshot to compare before and after a call. Structural changes are made while the pipe
 * is closed, since an open one refuses them.
 */
#include "core/transcode/encode_pipe.h"

#include <climits>
#include <map>

#include "core/base/exception.h"
#include "core/base/fourcc.h"
#include "core/base/log_level.h"
#include "core/codec/library.h"
#include "core/codec/plugin_names.h"
#include "core/preset/preset.h"
#include "core/preset/profile.h"
#include "core/stream/auxinfo.h"
#include "core/stream/auxinfo_queue.h"
#include "core/stream/buf_stream.h"
#include "core/value/bitrate.h"
#include "core/value/geometry.h"
#include "tests/support/assertions.h"
#include "tests/support/frames.h"
#include "tests/support/job.h"
#include "tests/support/pcm.h"
#include "tests/support/presets.h"
#include "tests/support/riff.h"
#include "tests/support/values.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Held as std::string so that a rule name can be built with +, as in kAac + ".open"; calls that
// want a C string need c_str().
const std::string kH264 = OV_PLUGIN_H264_ENCODER;
const std::string kAac = OV_PLUGIN_AAC_ENCODER;
const std::string kMpegAudio = OV_PLUGIN_MPEG_AUDIO_ENCODER;
const std::string kMp4 = OV_PLUGIN_MP4_MUXER;
const std::string kTs = OV_PLUGIN_TS_MUXER;

// The muxer, and the encoder of each stream in list order.
std::string layoutOf(const OvEncodePipe& pipe) {
  std::string text = pipe.muxer()->name();
  for (const OvOStream* output : pipe.streams())
    text += ovFormat(" %s", output->encoder ? output->encoder->name() : "-");
  return text;
}

// Two snapshots can be compared with ==, which covers settings that no test reads one by one.
AnyDict stateOf(const OvEncodePipe& pipe) {
  AnyDict state;
  pipe.store(state);
  return state;
}

// Asks the muxer, not the encoder, for a value such as "pid". The call's status is dropped, so a
// failed lookup shows only in the value that the caller compares.
Any streamParam(const OvEncodePipe& pipe, int type, int n, const char* name) {
  Any value;
  pipe.muxer()->getStreamParam(type, n, name, value);
  return value;
}

// The pipe starts as an MP4 of H.264 and AAC. Its transport stream takes many streams, and programs.
class EncodePipe : public PresetTest {
 protected:
  EncodePipe() {
    addStandIns({OV_PLUGIN_H264_ENCODER, OV_PLUGIN_AAC_ENCODER, OV_PLUGIN_MPEG_AUDIO_ENCODER, OV_PLUGIN_DTS_ENCODER,
                 OV_PLUGIN_WMA_ENCODER, OV_PLUGIN_MP4_MUXER, OV_PLUGIN_TS_MUXER, OV_PLUGIN_ASF_MUXER});
    // The total of 5 is below the sum of the single limits, 2 + 3 + 1 = 6, so a test can reach the
    // total while one more audio stream would still fit its own limit.
    control().answer(kTs, "maxStreams", AnyDict("vids", 2, "auds", 3, "subs", 1, "total", 5));
    control().answer(kTs, "programsSupported", 1);
    // Comes after the plugins and their answers, because the new pipe is built from them straight
    // away.
    pipe = newPipe(OV_PROFILE_H264_MAIN);
    pipe->setFilename(dir / "out.tst");
  }

  // A second program with a video and an audio stream of its own, and settings on every level.
  void makeTwoPrograms() {
    // ASSERT_* leaves only this method when it fails, not the test that called it.
    ASSERT_EQ(pipe->setMuxer(kTs.c_str()), OV_OK);
    ASSERT_EQ(pipe->programSetup()->appendProgram(&kSecondProgram), OV_OK);
    // Programs are addressed by an index from 0, so 1 is the one just appended. The first video
    // and audio streams stay with program 0, and each add returns the new stream's index within
    // its type, hence 1 for both.
    const AnyDict inSecond("program", 1);
    ASSERT_EQ(pipe->addVideoStream(AnyDict("stream", inSecond)), 1);
    ASSERT_EQ(pipe->addAudioStream(AnyDict("codec", kMpegAudio, "stream", inSecond)), 1);
    pipe->setParam("video1", AnyDict("width", 1280, "height", 720));
    pipe->setParam("audio1/samplerate", 32000);
    pipe->setParam("muxer/muxRate", 19392658);
  }

  static constexpr OvProgramInfo kSecondProgram{2, 0x200, 0x201};
  CodecPtr<OvEncodePipe> pipe;
};

// A plain TEST, because it has to start and stop the library itself and must find it stopped on
// entry.
TEST(EncodePipeStart, NoPipeCanBeMadeBeforeThePresets) {
  // The presets outlive the library's stop; an update while it is stopped empties them.
  ovPresetMgr()->update();
  init_wrapper(nullptr);
  EXPECT_EQ(CodecPtr<OvEncodePipe>(OvEncodePipe::create()), nullptr);
  // The CodecPtr in the check is a temporary that ends with its statement, so nothing it might
  // hold outlives the library.
  cleanup_wrapper();
}

TEST_F(EncodePipe, FramesAndSamplesReachRawFilesAnAviAndMemory) {
  const std::vector<OvFrame> clip = noiseClip(3, OV_FCC_I420, 64, 48, OvFramerate::f25p());
  // At 48000 Hz a frame of 25 fps lasts 48000 / 25 = 1920 samples, so sound and picture are
  // equally long.
  const OvPcm sound = rampPcm(3 * 1920);
  const auto encode = [&](int profile, const char* muxer, const char* name) {
    pipe = newPipe(profile);
    pipe->setParam("video0", formatOf(clip[0]));
    pipe->setParam("audio0", formatOf(sound));
    // The name has to be set before the muxer: once "memmux" is in place its memory output refuses
    // a file name, and the third job below would stop here.
    pipe->setFilename(dir / name);
    ASSERT_EQ(pipe->setMuxer(muxer), OV_OK);
    ASSERT_EQ(pipe->open(), OV_OK) << pipe->errorDesc();
    for (OvFrame frame : clip) ASSERT_EQ(pipe->writeFrame(&frame), OV_OK);
    ASSERT_EQ(pipe->writePcm(&sound), OV_OK);
    ASSERT_EQ(pipe->close(), OV_OK);
  };

  encode(OV_PROFILE_RAW, "rawmux", "new/folder/out.yuv");
  // The output name out.yuv only supplies folder and stem. The muxer lists its real files with
  // audio first, so index 1 is the video file.
  EXPECT_TRUE(readFile(pipe->getParam("muxer/filenames").asVector()[1].utf8()) == clipBytes(clip));
  EXPECT_TRUE(readWav(dir / "new/folder/out.wav").samples == pcmBytes(sound));

  encode(OV_PROFILE_AVI_RAW, "rawavimux", "out.avi");
  const AviFile avi = readAvi(dir / "out.avi");
  EXPECT_TRUE(avi.video->joined() == clipBytes(clip));
  EXPECT_TRUE(avi.audio->joined() == pcmBytes(sound));

  encode(OV_PROFILE_RAW, "memmux", "unused");
  std::map<uint32_t, std::string> units;
  // The loop has no step of its own; popData() shortens the queue until hasData() turns false.
  // Payloads are joined per kind, so it does not matter how many units a frame or a block of
  // samples was cut into.
  for (OvAuQueuePoll* queue = pipe->outputQueue(); queue->hasData();) {
    const OvAuxinfoData unit = queue->popData();
    units[unit.infoId()].append(unit.payload(), unit.payload() + unit.payloadSize());
  }
  EXPECT_TRUE(units[VIDEO_AU_CODE] == clipBytes(clip));
  // Only the tail is compared, so bytes ahead of the samples are accepted, whereas the video must
  // match exactly.
  EXPECT_TRUE(units[AUDIO_AU_CODE].ends_with(pcmBytes(sound)));
}

TEST_F(EncodePipe, TheMemoryOutputRefusesAFileNameAndSaysWhy) {
  ASSERT_EQ(pipe->setMuxer("memmux"), OV_OK);
  const std::string refusal =
      "memsink::setParam - invalid parameter \"filename\": the memory output writes no file, its units are read "
      "from outputQueue()";
  // A try block instead of EXPECT_THROW, as the text of the exception is compared too.
  try {
    pipe->setFilename(dir / "out.tst");
    ADD_FAILURE() << "no exception";
  } catch (const OvParamException& exception) {
    EXPECT_EQ(std::string(exception.what()), refusal);
  }
  // With exceptions disabled the same refusal has to arrive as a status, with the same text in
  // errorDesc().
  ov_registry()->setConfig(AnyDict("disable_exceptions", 1));
  EXPECT_EQ(pipe->setFilename(dir / "out.tst"), OV_ERR_INVALID_PARAM);
  EXPECT_EQ(std::string(pipe->errorDesc()), refusal);
}

TEST_F(EncodePipe, AFailureOfOneComponentLeavesNoneOpen) {
  control().fail(kAac + ".open", OV_ERR_UNSUPPORTED);
  EXPECT_EQ(pipe->open(), OV_ERR_UNSUPPORTED);
  EXPECT_STREQ(pipe->errorDesc(), "open was told to fail");
  EXPECT_EQ(pipe->videoEncoder()->getState(), OvCodec::State::Initialized);
  EXPECT_EQ(pipe->muxer()->getState(), OvCodec::State::Initialized);

  // A disabled stream takes its encoder out of the opening, so the failure rule for AAC can stay
  // in force and open() still succeeds.
  pipe->audioStream()->stream->setEnabled(false);
  ASSERT_EQ(pipe->open(), OV_OK);
  // The encoder's close now throws. The pipe has to turn that into a status and still go on to
  // close the muxer.
  control().raise(kH264 + ".close");
  EXPECT_EQ(pipe->close(), OV_ERR_FAILED);
  EXPECT_EQ(pipe->muxer()->getState(), OvCodec::State::Initialized);
  control().clearRule(kH264 + ".close");

  ASSERT_EQ(pipe->open(), OV_OK);
  OvFrame frame = blankFrame(OV_FCC_I420, 64, 48);
  pipe->writeFrame(&frame);
  // The limit of one byte is set after opening and writing, so the error has to surface from
  // close() when the data is flushed to the file.
  const FileSizeLimit fullDisk(1);
  EXPECT_LT(pipe->close(), 0);
  EXPECT_THAT(userMessages(OV_LOG_ERROR), testing::Contains("Closing sink failed."));
}

TEST_F(EncodePipe, NothingIsReplacedWhileItIsOpen) {
  // Taken from this same pipe while closed, so the state itself is valid and the later refusal to
  // restore it can only come from the pipe being open.
  const AnyDict before = stateOf(*pipe);
  ASSERT_EQ(pipe->open(), OV_OK);
  EXPECT_EQ(pipe->setMuxer(kTs.c_str()), OV_ERR_STATE);
  EXPECT_EQ(pipe->applyPreset(OV_PROFILE_RAW), OV_ERR_STATE);
  EXPECT_EQ(pipe->setCodec(OV_STREAM_AUDIO, 0, OV_PLUGIN_DTS_ENCODER), OV_ERR_STATE);
  EXPECT_EQ(pipe->setSink("nullsink"), OV_ERR_STATE);
  EXPECT_EQ(pipe->restore(before), OV_ERR_STATE);
  EXPECT_ASSERTION(pipe->clearStreams());
  EXPECT_EQ(pipe->nrStreams(), 2);
}

TEST_F(EncodePipe, OpeningFitsTheEncodersToEachOtherAndToTheFormat) {
  makeTwoPrograms();
  // Only the first video stream gets a frame rate here; opening has to carry it over to the second
  // video, the second audio and the muxer.
  pipe->setParam("video0",
                 AnyDict("framerate", OvFramerate::f59i(), "_isAVCHD", 1, "maxVBitrate", 24e6, "vBitrate", 2e7));
  pipe->setParam("audio0/aBitrate", 384);
  ASSERT_EQ(pipe->open(), OV_OK);
  for (const char* name : {"video1/framerate", "audio1/framerate", "muxer/framerate"}) {
    EXPECT_EQ(pipe->getParam(name), OvFramerate::f59i()) << name;
  }
  // The audio rate is given in thousands, so 384 takes 384000 from 22536000 and leaves 22152000
  // for the video. The 24e6 asked for is cut to that, while the 2e7 of vBitrate lies below it and
  // stays.
  EXPECT_EQ(pipe->getParam("video0/maxVBitrate"), 22536000.0 - 384000);
  EXPECT_EQ(pipe->getParam("video0/vBitrate"), 2e7);
  EXPECT_EQ(pipe->getParam("video0/tsAdjust"), 1);
  EXPECT_EQ(pipe->getParam("audio0/aacTsAdjust"), 1);
  // The second audio stream is MPEG audio, which has no such parameter, so reading it gives an
  // invalid value.
  EXPECT_FALSE(pipe->getParam("audio1/aacTsAdjust").isValid());
}

TEST_F(EncodePipe, StreamsKeepToTheLimitsOfMuxerAndPreset) {
  EXPECT_EQ(pipe->addVideoStream(), OV_ERR_ADD_STREAM);
  EXPECT_STREQ(pipe->errorDesc(), "No (more) video streams allowed with currentlyselected preset / muxer.");
  // The answer is -1 here but 0 for the full transport stream below, so a caller who looks for
  // room must test for a positive number.
  EXPECT_EQ(pipe->canAddStreams(OV_STREAM_SUBPIC), -1);

  ASSERT_EQ(pipe->setMuxer(kTs.c_str()), OV_OK);
  EXPECT_EQ(pipe->addAudioStream("missing"), OV_ERR_FAILED);
  EXPECT_EQ(pipe->addAudioStream(OV_PLUGIN_WMA_ENCODER), OV_ERR_FAILED);
  EXPECT_THAT(pipe->errorDesc(), HasSubstr("not compatible"));
  EXPECT_ASSERTION(pipe->addAudioStream(AnyDict("filters", 1)), "unrecognized parameters supplied");
  EXPECT_EQ(pipe->addSubpicStream(), 0);
  EXPECT_EQ(pipe->addVideoStream(), 1);
  EXPECT_EQ(pipe->addAudioStream(kMpegAudio), 1);
  // One video and one audio stream were there, and a subpicture, a video and an audio stream came
  // on top: five, the total, although a third audio stream would be within the audio limit.
  EXPECT_EQ(pipe->canAddStreams(OV_STREAM_AUDIO), 0) << "the total is reached";

  // Kept before the removal to show that the later stream moves down from index 1 to 0 as the same
  // object, in the pipe and in the muxer alike.
  const OvOStream* second = pipe->videoStream(1);
  pipe->removeVideoStream(0);
  EXPECT_EQ(pipe->videoStream(0), second);
  EXPECT_EQ(pipe->muxer()->stream(OV_STREAM_VIDEO, 0), second->stream);
  pipe->removeStreams(OV_STREAM_AUDIO);
  // The "-" is the subpicture stream, which has no encoder. It comes first because it was added
  // before the video stream that is left.
  EXPECT_EQ(layoutOf(*pipe), kTs + " - " + kH264);
  EXPECT_ASSERTION(pipe->removeStream(newPipe(OV_PROFILE_RAW)->videoStream()));
}

TEST_F(EncodePipe, ChangingTheMuxerKeepsStreamsAndSettings) {
  makeTwoPrograms();
  pipe->setParam("video0/width", 704);
  pipe->muxer()->setStreamParam(OV_STREAM_AUDIO, 0, "pid", 482);
  const FiltersState filters = *withFilter("testvfilter").filters();
  pipe->setFilters(OV_STREAM_VIDEO, 0, filters);

  // The muxer is refused as a whole: all four streams must still be there afterwards.
  EXPECT_EQ(pipe->setMuxer(OV_PLUGIN_ASF_MUXER), OV_ERR_FAILED);
  EXPECT_EQ(pipe->nrStreams(), 4);
  ASSERT_EQ(pipe->setMuxer(kMp4.c_str()), OV_OK);
  // MP4 takes one stream of each kind, so the second video and audio streams are dropped on the
  // way.
  EXPECT_EQ(layoutOf(*pipe), kMp4 + " " + kH264 + " " + kAac);
  EXPECT_EQ(pipe->getParam("muxer/filename"), Any(dir / "out.tst"));

  ASSERT_EQ(pipe->setMuxer(kTs.c_str()), OV_OK);
  // Everything from here on was set under the first transport stream and has to survive the detour
  // through MP4, including the muxer's own settings, the stream's pid and the list of programs.
  EXPECT_EQ(pipe->getParam("video0/width"), 704);
  EXPECT_EQ(Any(pipe->filters(OV_STREAM_VIDEO, 0)), Any(filters));
  EXPECT_EQ(pipe->getParam("muxer/muxRate"), 19392658);
  EXPECT_EQ(streamParam(*pipe, OV_STREAM_AUDIO, 0, "pid"), 482);
  EXPECT_EQ(pipe->programSetup()->nrPrograms(), 2);

  ASSERT_EQ(pipe->setCodec(OV_STREAM_AUDIO, 0, kMpegAudio.c_str()), OV_OK);
  ASSERT_EQ(pipe->setMuxer(kMp4.c_str()), OV_OK);
  EXPECT_STREQ(pipe->audioEncoder()->name(), kAac.c_str()) << "MP4 takes no MPEG audio";
}

TEST_F(EncodePipe, AReplacedEncoderComesBackWithItsSettings) {
  pipe->setParam("audio0/samplerate", 22050);
  EXPECT_EQ(pipe->setCodec(OV_STREAM_AUDIO, 0, kH264.c_str()), OV_ERR_FAILED);
  // An encoder of the wrong kind gives a status, but a profile among the extra settings is a
  // mistake of the caller and asserts. Either way AAC stays in place.
  EXPECT_ASSERTION(pipe->setCodec(OV_STREAM_AUDIO, 0, OV_PLUGIN_DTS_ENCODER, {{"profile", OV_PROFILE_RAW}}));
  EXPECT_STREQ(pipe->audioEncoder()->name(), kAac.c_str());

  ASSERT_EQ(pipe->setCodec(OV_STREAM_AUDIO, 0, OV_PLUGIN_DTS_ENCODER, {{"samplerate", 96000}}), OV_OK);
  EXPECT_EQ(pipe->getParam("audio0/samplerate"), 96000);
  ASSERT_EQ(pipe->setCodec(OV_STREAM_AUDIO, 0, kAac.c_str()), OV_OK);
  // The rate set on AAC before the exchange comes back; the 96000 given to the DTS encoder belongs
  // to that encoder alone.
  EXPECT_EQ(pipe->getParam("audio0/samplerate"), 22050);

  EXPECT_EQ(pipe->setSink("testmux"), OV_ERR_FAILED);
  EXPECT_EQ(pipe->open(), OV_OK);
}

TEST_F(EncodePipe, AProgramGoesWithItsStreams) {
  makeTwoPrograms();
  // The muxer's answer names further streams as pairs of type and index. There is no audio stream
  // 7, so the removal has to pass over entries that match nothing.
  control().answer(kTs, "moreProgramStreams", AnyVector(Pair(OV_STREAM_VIDEO, 1), Pair(OV_STREAM_AUDIO, 7)));
  OvIProgramSetup& programs = *pipe->programSetup();
  EXPECT_ASSERTION(programs.removeProgram(2), "invalid program index");
  programs.removeProgram(1);
  // The last program cannot be removed: the count stays at 1 and its two streams stay as well.
  programs.removeProgram(0);
  EXPECT_EQ(programs.nrPrograms(), 1);
  EXPECT_EQ(layoutOf(*pipe), kTs + " " + kH264 + " " + kAac);
  EXPECT_ASSERTION(newPipe(OV_PROFILE_RAW)->programSetup()->nrPrograms());
}

TEST_F(EncodePipe, StoreThenRestoreGivesAnEqualPipe) {
  makeTwoPrograms();
  pipe->addSubpicStream(AnyDict("stream", AnyDict("language", "fin")));
  pipe->setCreateOutFolder(false);
  const AnyDict state = stateOf(*pipe);

  // Starts from another profile, so that an agreement below comes from the restored state and not
  // from equal defaults.
  const auto restored = newPipe(OV_PROFILE_RAW);
  ASSERT_EQ(restored->restore(state), OV_OK);
  EXPECT_EQ(layoutOf(*restored), layoutOf(*pipe));
  EXPECT_EQ(restored->getParam("preset"), presets.findByProfile(OV_PROFILE_H264_MAIN));
  EXPECT_EQ(restored->getParam("video1/width"), 1280);
  EXPECT_EQ(streamParam(*restored, OV_STREAM_SUBPIC, 0, "language"), "fin");
  OvProgramInfo program;
  restored->programSetup()->getProgram(1, &program);
  EXPECT_EQ(program, kSecondProgram);
  // Covers what has no check of its own, such as the create-folder flag that was switched off
  // above.
  EXPECT_EQ(stateOf(*restored), state);
}

TEST_F(EncodePipe, ReadsTheOlderLayoutsAndRefusesWhatItCannotBuild) {
  AnyDict state = stateOf(*pipe);
  const AnyVector entries = state.getVector("streams");
  // An older layout keeps one list per stream type instead of a single list in order. The restored
  // pipe still has its video before its audio.
  state.set("streams", AnyDict("auds", AnyVector(entries[1]), "vids", AnyVector(entries[0])));
  const auto other = newPipe(OV_PROFILE_RAW);
  ASSERT_EQ(other->restore(state), OV_OK);
  EXPECT_EQ(layoutOf(*other), layoutOf(*pipe));

  // Builds the oldest layout, where each component sits in "settings" under a name such as
  // "audio0".
  const auto oldest = [](AnyDict settings) { return AnyDict("name", "encpipe", "settings", settings); };
  EXPECT_EQ(other->restore(oldest({{"muxer", AnyDict("name", kTs)}, {"audio0", AnyDict("name", kMpegAudio)}})), OV_OK);
  EXPECT_EQ(layoutOf(*other), kTs + " " + kMpegAudio);
  EXPECT_EQ(other->restore(oldest({{"video0", AnyDict("name", "missing")}})), OV_ERR_FAILED);
  // This failed restore does remove the old streams: only the transport stream muxer of the
  // restore before is left. The refusals below leave their pipe as it was.
  EXPECT_EQ(layoutOf(*other), kTs);

  const AnyDict before = stateOf(*pipe);
  state.set("muxer", AnyDict("name", "missing"));
  EXPECT_EQ(pipe->restore(state), OV_ERR_FAILED);
  // The state still names the missing muxer, yet the status changes, so the profile is looked up
  // before the muxer is built.
  state.set("profile", 0x2FF0001);
  EXPECT_EQ(pipe->restore(state), OV_ERR_NO_INSTANCE);
  EXPECT_ASSERTION(pipe->restore({{"name", "filesink"}}), "Cannot restore - invalid state structure.");
  EXPECT_EQ(stateOf(*pipe), before);
}

TEST_F(EncodePipe, APresetRebuildsTheStreamsThatThereAreOrThoseThatItHolds) {
  makeTwoPrograms();
  const OvPreset custom(pipe.get(), "Two programs");

  const auto other = newPipe(OV_PROFILE_RAW);
  // With only a video stream left, the plain applyPreset() rebuilds just that one from the preset.
  // OV_PRESET_FULL_RESTORE then brings all four streams that the preset holds.
  other->removeAudioStream(0);
  ASSERT_EQ(other->applyPreset(&custom), OV_OK);
  EXPECT_EQ(layoutOf(*other), kTs + " " + kH264);
  EXPECT_EQ(other->getParam("muxer/muxRate"), 19392658);
  ASSERT_EQ(other->applyPreset(&custom, OV_PRESET_FULL_RESTORE), OV_OK);
  EXPECT_EQ(layoutOf(*other), layoutOf(*pipe));
  EXPECT_EQ(other->getParam("audio1/samplerate"), 32000);

  // -1 and the count lie just outside the valid indexes, which run from 0 to count - 1.
  for (int nr : {-1, presets.builtinPresets().count(), OV_PROFILE_UV_PD}) {
    EXPECT_EQ(other->applyPreset(nr), OV_ERR_INVALID_ARG);
  }
  ASSERT_EQ(other->applyPreset(OV_PROFILE_AVI_RAW), OV_OK);
  EXPECT_EQ(layoutOf(*other), "rawavimux rawvenc rawaenc");
}

TEST_F(EncodePipe, ParametersReachTheComponentsThatTheyConcern) {
  // The video encoder throws on this parameter. The pipe must still return OV_OK and pass the
  // value on to the audio encoder and the muxer.
  control().raise(kH264 + ".set.timecodeOffset");
  EXPECT_EQ(pipe->setParam("timecodeOffset", 90000), OV_OK);
  EXPECT_EQ(pipe->getParam("audio0/timecodeOffset"), 90000);
  EXPECT_EQ(pipe->getParam("muxer/timecodeOffset"), 90000);
  pipe->setParam("twoPass", 1);
  EXPECT_EQ(pipe->getParam("twoPass"), 1);
  EXPECT_FALSE(pipe->getParam("audio0/twoPass").isValid());

  // Each name fails in its own way, for example a stream that does not exist, a name without its
  // slash, or a whole component given a plain number where settings belong.
  for (const char* name : {"video1/width", "videoWidth", "video0", "sinkName", "unknown"}) {
    EXPECT_THROW(pipe->setParam(name, 1), OvParamException) << name;
  }
  EXPECT_FALSE(pipe->getParam("video0").isValid());
  EXPECT_ASSERTION(pipe->setParam("video", 1), "'video' parameter OBSOLETE, use OvEncodePipe::setCodec()");
}

TEST_F(EncodePipe, RefusesForAnyAudioEncoderMoreChannelsThanAnOutputCanHold) {
  // WAV and AVI headers count the channels in 16 bits.
  for (const Any& channels : {Any(0), Any(65536), Any(INT_MAX)}) {
    EXPECT_EQ(pipe->setParam("audio0/channels", channels), OV_ERR_INVALID_VALUE);
    EXPECT_THAT(pipe->errorDesc(), HasSubstr("an output holds 1 to 65535 channels"));
    // The valid rate in the same dictionary must not slip through with the refused count: the
    // sample rate read after the loop is still 48000.
    EXPECT_EQ(pipe->setParam("audio0", AnyDict("channels", channels, "samplerate", 32000)), OV_ERR_INVALID_VALUE);
    EXPECT_EQ(pipe->setParam("audio0/settings", AnyDict("channels", channels)), OV_ERR_INVALID_VALUE);
  }
  EXPECT_EQ(pipe->getParam("audio0/channels"), 2);
  EXPECT_EQ(pipe->getParam("audio0/samplerate"), 48000);
  EXPECT_EQ(pipe->setParam("audio0/channels", 65535), OV_OK);

  // Nor does a stored state or a preset bring such a count back.
  AnyDict state = stateOf(*pipe);
  // Makes sure that entry 1 is the audio stream before the next line writes through that path.
  ASSERT_EQ(*state.descendant("streams.1.type"), OV_STREAM_AUDIO);
  *state.descendant("streams.1.codec.settings.channels") = INT_MAX;
  const auto other = newPipe(OV_PROFILE_RAW);
  EXPECT_EQ(other->restore(state), OV_ERR_INVALID_VALUE);
  EXPECT_STREQ(other->errorDesc(), "Invalid number of channels (2147483647), an output holds 1 to 65535 channels");
  OvPreset preset(pipe.get(), "Many channels");
  *preset.descendant("streams.1.codec.settings.channels") = 65536;
  EXPECT_EQ(other->applyPreset(&preset, OV_PRESET_FULL_RESTORE), OV_ERR_INVALID_VALUE);
}

TEST_F(EncodePipe, EstimatesTheSizeFromTheBitRates) {
  const auto rate = [](int type, int target) {
    OvBitrate bitrate;
    bitrate.type = type;
    bitrate.target = target;
    return bitrate;
  };
  control().answer(kH264, "bitrate", rate(OV_BITRATE_CBR, 8000000));
  // 8192 * 24 bits a second are 24 units of 1024 bytes, and 8000000 / 8 / 1024 is 976.5625 for the
  // video. With no correction from the muxer the estimate is their plain sum, 1000.5625.
  control().answer(kAac, "bitrate", rate(OV_BITRATE_VBR, 8192 * 24));
  control().answer(kMp4, "correctEstimate", Any());
  EXPECT_EQ(pipe->getParam("estimateSecKb"), 976.5625 + 24);
  // The muxer's correction is in bytes and replaces the sum: 1100 * 1024 bytes come out as 1100.
  control().answer(kMp4, "correctEstimate", 1100 * 1024);
  EXPECT_EQ(pipe->getParam("estimateSecKb"), 1100.0);

  EXPECT_EQ(pipe->getParam("enableSetSize"), 0);
  // Setting a target size becomes available once the video encoder reports a variable bit rate
  // with a range.
  control().answer(kH264, "bitrateRange", AnyVector(Any(AnyDict("type", OV_BITRATE_VBR, "range", Pair(1000, 9000)))));
  EXPECT_EQ(pipe->getParam("enableSetSize"), 1);

  AnyVector texts;
  pipe->getStreamDesc(OV_STREAM_AUDIO, 0, texts);
  EXPECT_THAT(texts, ElementsAre(testing::_, "48000Hz", "stereo", testing::_));
}

}  // namespace
