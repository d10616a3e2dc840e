/*
 * Keeps a transcoder's callbacks as records behind one mutex, and gives JobTest the steps of a
 * job: open inputs, choose an output, link the streams, run. An output has to be chosen before
 * streams are linked, since linking reads the stream counts of `pipe`. The free functions make
 * clips and settings for such jobs and read the message buffer afterwards.
 */
#include "tests/support/job.h"

#include <algorithm>

#include "core/base/log_buffer.h"
#include "core/codec/factory.h"
#include "core/preset/preset_manager.h"
#include "tests/support/frames.h"
#include "tests/support/pipes.h"
#include "tests/support/riff.h"

std::vector<std::string> RecordingTranscoder::events() const {
  const std::scoped_lock lock(_mutex);
  return _events;
}

std::vector<double> RecordingTranscoder::progress() const {
  const std::scoped_lock lock(_mutex);
  return _progress;
}

void RecordingTranscoder::waitFor(const std::string& event) const {
  std::unique_lock lock(_mutex);
  // The records are checked before waiting, so an event that came earlier returns at once. One
  // left from a previous run counts too, unless clearRecords() was called in between.
  _recorded.wait(lock, [&] { return std::ranges::count(_events, event) > 0; });
}

void RecordingTranscoder::clearRecords() {
  const std::scoped_lock lock(_mutex);
  _events.clear();
  _progress.clear();
}

int RecordingTranscoder::cbProgress(double progress) {
  {
    const std::scoped_lock lock(_mutex);
    _progress.push_back(progress);
  }
  // The lock is released by now, so a hook may call events() or progress(); the mutex is not
  // recursive, and holding it here would deadlock. The same goes for _record().
  return hook ? hook("progress") : 0;
}

int RecordingTranscoder::_record(const std::string& event) {
  {
    const std::scoped_lock lock(_mutex);
    _events.push_back(event);
    // Waiters are woken before the hook runs, so a test may go on from waitFor() while the hook
    // for that event is still busy.
    _recorded.notify_all();
  }
  return hook ? hook(event) : 0;
}

JobTest::JobTest(const AnyDict& config) : EngineTest(config) {
  addModule(kVideoEncoder.c_str(), "testvenc");
  addModule(kAudioEncoder.c_str(), "testaenc");
  addModule(kMuxer.c_str(), "testmux");
  control().answer(kMuxer, "maxStreams", AnyDict("vids", 4, "auds", 4, "subs", 0, "total", 8));
  // The presets are refreshed once the test modules are registered. The log is cleared last, so
  // that userMessages() starts without the messages of this setup.
  ovPresetMgr()->update();
  ov_log()->clear();
}

OvDecodePipe* JobTest::keepInput(CodecPtr<OvDecodePipe> decoder) {
  OV_ASSERT(decoder, "The input did not open");
  // The vector may grow later, but that moves only the owning pointers, so the raw pointer
  // returned here stays valid.
  return inputs.emplace_back(std::move(decoder)).get();
}

OvDecodePipe* JobTest::testInput(const AnyDict& video, const AnyDict& audio) {
  // The number of inputs kept so far goes into the name: the first input is "in0.tst", and a test
  // input opened after two others is "in2.tst".
  return keepInput(opened<OvDecodePipe>("testdec", {{"filename", dir / ovFormat("in%zu.tst", inputs.size())},
                                                    {"videoStreams", AnyVector(Any(video))},
                                                    {"audioStreams", AnyVector(Any(audio))}}));
}

OvDecodePipe* JobTest::rawInput(const std::vector<OvFrame>& frames, const std::string& name) {
  // Throws std::out_of_range for an empty clip. Format, size and rate all come from this frame, so
  // the others must share them.
  const OvFrame& first = frames.at(0);
  return keepInput(opened<OvDecodePipe>("rawdec", {{"filename", dir.write(name, clipBytes(frames))},
                                                   {"FOURCC", first.four_cc()},
                                                   {"width", first.width()},
                                                   {"height", first.height()},
                                                   {"framerate", first.framerate}}));
}

OvDecodePipe* JobTest::wavInput(const OvPcm& pcm, const std::string& name) {
  return keepInput(CodecPtr<OvDecodePipe>(OvDecFactory::decodePipe(dir.write(name, wavOf(pcm)))));
}

void JobTest::useOutput(int profile, const std::string& name, const std::vector<AnyDict>& video,
                        const std::vector<AnyDict>& audio) {
  // The transcoder lets go of the old pipe before `reset` destroys it, and gets the new one only
  // when its streams are set up.
  transcoder.setEncoder(nullptr);
  pipe.reset(OvEncodePipe::create());
  OV_ASSERT(pipe && pipe->applyPreset(profile) == OV_OK, "The preset is not available");
  pipe->setFilename(dir / name);
  _addStreams(OV_STREAM_VIDEO, Any(), video);
  _addStreams(OV_STREAM_AUDIO, Any(), audio);
  transcoder.setEncoder(pipe.get());
}

void JobTest::useTestOutput(const std::vector<AnyDict>& video, const std::vector<AnyDict>& audio) {
  // No streams are passed here, so that the muxer is replaced before any are added. The preset's
  // own choice of codecs is then overridden by name for each stream.
  useOutput(OV_PROFILE_H264_MAIN, "out.tst", {}, {});
  OV_ASSERT(pipe->setMuxer(kMuxer.c_str()) == OV_OK, pipe->errorDesc());
  _addStreams(OV_STREAM_VIDEO, kVideoEncoder, video);
  _addStreams(OV_STREAM_AUDIO, kAudioEncoder, audio);
  transcoder.setEncoder(pipe.get());
}

void JobTest::_addStreams(int type, const Any& codec, const std::vector<AnyDict>& streams) {
  for (const AnyDict& params : streams) {
    // The index of the new stream, or a negative value on failure; the parameters below go to the
    // encoder at this index.
    const int stream = pipe->addStream(type, codec);
    OV_ASSERT(stream >= 0, pipe->errorDesc());
    for (const auto& [name, value] : params) {
      OV_ASSERT(pipe->encoder(type, stream)->setParam(name.c_str(), value) == OV_OK, name);
    }
  }
}

void JobTest::linkStreams(OvDecodePipe* decoder, const ProcessParams& params) {
  for (const int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO}) {
    // `out` advances every time, but `in` only when a link is made. With output 0 already linked,
    // a decoder's streams 0 and 1 go to outputs 1 and 2. Streams left over on either side stay
    // unlinked.
    for (int in = 0, out = 0; in < decoder->nrStreams(type) && out < pipe->nrStreams(type); ++out) {
      if (transcoder.getLinkForOutput(type, out)) continue;
      OV_ASSERT(transcoder.link(decoder, type, in++, out, params) >= 0, transcoder.errorDesc());
    }
  }
}

AnyDict formatOf(const OvFrame& frame) {
  return {
      {"type", frame.four_cc()}, {"width", frame.width()}, {"height", frame.height()}, {"framerate", frame.framerate}};
}

AnyDict formatOf(const OvPcm& pcm) {
  return {{"samplerate", pcm.sampleRate}, {"channels", pcm.channels}, {"bitsPerSample", 8 * pcm.bytesPerSample}};
}

std::vector<OvFrame> noiseClip(int count, uint32_t fourcc, int width, int height, const OvFramerate& rate) {
  std::vector<OvFrame> frames;
  // Seeds run from 1 to `count`, so the first frame equals noiseFrame() with its default seed, and
  // a longer clip begins with the frames of a shorter one.
  for (int i = 0; i < count; ++i) frames.emplace_back(noiseFrame(fourcc, width, height, i + 1)).framerate = rate;
  return frames;
}

std::string clipBytes(const std::vector<OvFrame>& frames) {
  std::string bytes;
  for (const OvFrame& frame : frames) bytes += frameBytes(frame);
  return bytes;
}

ProcessParams between(double in, double out) {
  ProcessParams params;
  params.setInOutPoints(InOutPoints(MediaTime(in, OV_TIMESCALE), MediaTime(out, OV_TIMESCALE)));
  return params;
}

ProcessParams withFilter(const char* name, const AnyDict& state) {
  AnyDict whole("name", name, "_on", 1);
  whole.update(state);
  FiltersState filters;
  filters.setFilter(name, whole);
  ProcessParams params;
  params.setFilters(filters);
  return params;
}

std::vector<std::string> userMessages(int level) {
  AnyVector messages;
  ov_log()->getAll(messages);
  std::vector<std::string> texts;
  for (const Any& message : messages) {
    // The level must match exactly; it is not a mask as in LogCapture::lines().
    if (message.asDict().getInt32("type") == level) texts.push_back(message.asDict()["text"].utf8());
  }
  return texts;
}
