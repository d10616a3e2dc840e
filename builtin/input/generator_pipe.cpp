/*
 * Presents synthetic video and audio through the decode pipe interface, so that callers can read
 * test pictures and sound as if they came from a media file. A description and a mode arrive
 * through `setParam` and are merely stored; `open` turns them into one generator for each usable
 * entry of "vids" and "auds", and `close` destroys these. Reads, seeks and queries look the
 * generator up by type and index and pass the work on to it. Overrides act on generators that are
 * already open, whereas a new description takes effect at the next `open`.
 */
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "builtin/input/generator_streams.h"
#include "builtin/module_factories.h"
#include "core/base/detail/arithmetic.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/stream_path.h"

namespace {

template <class Stream>
using Streams = std::vector<std::unique_ptr<Stream>>;

// A negative index or one past the end gives null, by which the lookups below recognise a stream
// that does not exist. `std::ssize` keeps the comparison signed.
template <class Stream>
Stream* streamAt(const Streams<Stream>& streams, int index) {
  return index >= 0 && index < std::ssize(streams) ? streams[index].get() : nullptr;
}

// Checks a value before the base class is given it. An aspect must be positive and finite, and a
// rate must have a positive numerator and denominator, so 0/1 is refused. Other names pass
// unchecked, "duration" included.
bool isUsableOverride(std::string_view name, const Any& value) {
  if (name == "frameAspect") return value.asDouble() > 0 && std::isfinite(value.asDouble());
  if (name != "framerate") return true;
  const std::optional<OvFramerate> rate = generatorRate(value);
  return rate && rate->rate().num > 0 && rate->rate().den > 0;
}

class GeneratorPipe final : public OvDecodePipe {
 public:
  int setParam(const char* name, const Any& value) override {
    assertInited("testgen: not initialized");
    logSetParam(name, value);
    const std::string_view key = name;
    if (key == "mode") {
      _mode = value;
    } else if (key == "streams" && value.isDict()) {
      _description = value.asDict();
    } else if (key != "filename") {
      // A "streams" value that is not a dictionary ends up here too. "filename" is accepted and
      // dropped, since `getParam` answers it with a fixed name.
      return OvDecodePipe::setParam(name, value);
    }
    return OV_OK;
  }

  void getParam(const char* name, Any& value) const override {
    value.invalidate();
    const std::string_view key = name;
    if (key == "filename") {
      value = "generated_sequence";
    } else if (key == "isMeta") {
      value = true;
    } else if (key == "store") {
      // Holds what `setParam` takes under the same two names, so a pipe can be set up again from
      // it; a mode that was never set is left out.
      value = AnyDict("streams", _description);
      if (_mode.isValid()) value.asDict().set("mode", _mode);
    } else {
      OvDecodePipe::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  int open() override {
    // Comes before the state check, which accepts only the initialized state and would turn away a
    // pipe that is still open.
    close();
    if (getState() != State::Initialized) return setError(OV_ERR_FAILED, "Codec not inited");
    const AnyVector& videos = _description.getVector("vids");
    const AnyVector& audios = _description.getVector("auds");
    if (videos.empty() && audios.empty()) {
      return setError(OV_ERR_INVALID_ARG, "Invalid initialization data - no streams defined");
    }
    // Either may assert, which must leave the pipe without streams.
    Streams<VideoGenerator> opened = _openAll<VideoGenerator>(videos, _mode);
    // The videos wait in a local until the audio streams exist too. If an audio description
    // asserts, that local is destroyed and neither member has been filled.
    _audios = _openAll<AudioGenerator>(audios);
    _videos = std::move(opened);
    return OvDecodePipe::open();
  }

  int close() override {
    if (getState() != State::Open) return OV_OK;
    _videos.clear();
    _audios.clear();
    return OvDecodePipe::close();
  }

  int nrStreams(int typeMask) const override {
    return static_cast<int>((typeMask & OV_STREAM_VIDEO ? _videos.size() : 0) +
                            (typeMask & OV_STREAM_AUDIO ? _audios.size() : 0));
  }

  // An unknown stream gives an invalid value here, whereas `getStreamParams` leaves the caller's
  // dictionary as it was.
  void getStreamParam(int type, int stream, const char* name, Any& value) const override {
    const GeneratorStream* found = _find(type, stream);
    value = found ? found->params[name] : Any();
  }
  using OvDecodePipe::getStreamParam;

  void getStreamParams(int type, int stream, AnyDict& params) const override {
    if (const GeneratorStream* found = _find(type, stream)) params = found->params;
  }

  int setStreamParam(int, int, const char*, const Any&) override { return OV_OK; }

  int select(int type, int stream) override { return _setSelected(type, stream, true); }
  int deselect(int type, int stream) override { return _setSelected(type, stream, false); }

  bool isSelected(int type, int stream) const override {
    const GeneratorStream* found = _find(type, stream);
    return found && found->selected;
  }

  int selected(AnyDict& streams) const override {
    const int status = OvDecodePipe::selected(streams);
    // There are no subpicture streams here, so their entry is taken out of what the base class
    // reports.
    streams.remove(OvStreamPath::typeName(OV_STREAM_SUBPIC));
    return status;
  }

  // Returns the error code in place of a count when there is no such stream, as `nrSamples` does.
  int nrFrames(int stream) const override {
    const VideoGenerator* video = _video(stream, "nrFrames");
    return video ? video->frames() : OV_ERR_FAILED;
  }

  // The generator keeps ownership and redraws the same frame object in place. The pointer stays
  // good until the pipe is closed, but the picture behind it changes with later reads, seeks and
  // overrides.
  OvFrame* getFramePtr(int stream) override {
    VideoGenerator* video = _video(stream, "getFramePtr");
    return video ? video->frame() : nullptr;
  }

  // Video has no end of stream: frames beyond `nrFrames` are drawn as well, so it is up to the
  // caller to stop at that count.
  int readFrame(int stream) override {
    VideoGenerator* video = _video(stream, "readFrame");
    if (!video) return OV_ERR_FAILED;
    video->read();
    return OV_OK;
  }

  int seekToFrame(int64_t frame, int stream) override {
    if (getState() != State::Open) return setError(OV_ERR_FAILED, "stream not opened");
    VideoGenerator* video = _video(stream, "seekToFrame");
    if (!video) return OV_ERR_FAILED;
    // Generators count frames in an int, so a larger position is clamped and does not wrap:
    // 3,000,000,000 becomes 2,147,483,647.
    video->seek(saturateTo<int>(frame));
    return OV_OK;
  }

  int64_t nrSamples(int stream) const override {
    const AudioGenerator* audio = _audio(stream, "nrSamples");
    return audio ? audio->samples() : OV_ERR_FAILED;
  }

  OvPcm* getAudioPtr(int stream) override {
    AudioGenerator* audio = _audio(stream, "getAudioPtr");
    return audio ? audio->pcm() : nullptr;
  }

  int readSamples(int count, int stream) override {
    AudioGenerator* audio = _audio(stream, "readSamples");
    return audio ? audio->read(count) : OV_ERR_FAILED;
  }

  int seekToSample(int64_t sample, int stream) override {
    AudioGenerator* audio = _audio(stream, "seekToSample");
    return audio ? audio->seek(sample) : OV_ERR_FAILED;
  }

  AnyVector overridableParams(int type, int) const override {
    return type == OV_STREAM_VIDEO ? AnyVector("duration", "frameAspect", "framerate") : AnyVector();
  }

  // Has the base class record the override, then applies whatever value is in force afterwards,
  // which need not be the argument: an invalid `value` skips the check, and what `override` then
  // returns decides.
  int setOverride(int type, int stream, const char* name, const Any& value) override {
    VideoGenerator* video = streamAt(_videos, stream);
    if (type == OV_STREAM_VIDEO) {
      if (!video) return OV_ERR_FAILED;
      if (value.isValid() && !isUsableOverride(name, value)) return OV_ERR_INVALID_ARG;
    }
    if (const int status = OvDecodePipe::setOverride(type, stream, name, value)) return status;
    const Any& inForce = override(type, stream, name);
    if (!inForce.isValid()) return OV_ERR_FAILED;

    const std::string_view key = name;
    if (key == "frameAspect") {
      // An aspect changes only how the frame looks, so the position is kept. The other two
      // parameters change the length in frames or samples and go back to the start below.
      video->setAspect(inForce.asDouble());
      return OV_OK;
    }
    if (key == "framerate") {
      video->setRate(generatorRate(inForce).value());
    } else {
      // A duration belongs to the whole pipe and is set on every video and audio stream, whichever
      // one was addressed. A value that is neither a MediaTime nor a Float counts as zero.
      const MediaTime duration = generatorDuration(inForce).value_or(MediaTime());
      for (const auto& each : _videos) each->setDuration(duration);
      for (const auto& each : _audios) each->setDuration(duration);
    }
    return seekAll(MediaTime());
  }

 private:
  /// Leaves out the streams for which there is no memory.
  template <class Stream, class... Options>
  Streams<Stream> _openAll(const AnyVector& descriptions, const Options&... options) {
    Streams<Stream> streams;
    for (const Any& description : descriptions) {
      auto stream = std::make_unique<Stream>();
      if (const int status = stream->open(description.asDict(), options...)) {
        // A stream that is left out takes no slot, so those after it move up: if the second of
        // three fails, the third is reached as stream 1. The error is set, but opening goes on.
        setError(status, "stream left out");
      } else {
        streams.push_back(std::move(stream));
      }
    }
    return streams;
  }

  // Sets no error, which suits queries that may ask about a stream that does not exist; operations
  // go through `_require` instead.
  GeneratorStream* _find(int type, int stream) const {
    if (type == OV_STREAM_VIDEO) return streamAt(_videos, stream);
    return type == OV_STREAM_AUDIO ? streamAt(_audios, stream) : nullptr;
  }

  /// Sets the error when there is no such stream.
  GeneratorStream* _require(int type, int stream, const char* operation) const {
    GeneratorStream* found = _find(type, stream);
    // The state is tested first, because the lists of a closed pipe are empty and the index would
    // otherwise get the blame.
    if (getState() != State::Open) {
      setError(OV_ERR_FAILED, "%s.%s: stream not opened", name(), operation);
    } else if (!found) {
      setError(OV_ERR_FAILED, "%s.%s: invalid %s stream #", name(), operation, OvStreamPath::typeName(type));
    }
    return found;
  }

  VideoGenerator* _video(int stream, const char* operation) const {
    // The cast holds because `_find` takes streams of this type from `_videos` alone; `_audio`
    // relies on the same for `_audios`.
    return static_cast<VideoGenerator*>(_require(OV_STREAM_VIDEO, stream, operation));
  }

  AudioGenerator* _audio(int stream, const char* operation) const {
    return static_cast<AudioGenerator*>(_require(OV_STREAM_AUDIO, stream, operation));
  }

  int _setSelected(int type, int stream, bool selected) {
    GeneratorStream* found = _find(type, stream);
    if (!found) return OV_ERR_FAILED;
    found->selected = selected;
    return OV_OK;
  }

  AnyDict _description;
  Any _mode;
  Streams<VideoGenerator> _videos;
  Streams<AudioGenerator> _audios;
};

}  // namespace

OvCodec* createTestGenerator() { return new GeneratorPipe; }
