/*
 * Presents pushed media as a decoder: reads by the links become calls to an IAVFeed.
 * `addVideoStream` and `addAudioStream` set the format and mark the stream as present, `open` sets
 * up `_frame` and `_pcm` from it, and `nrStreams` reports streams only while the decoder is open.
 * Each successful read refills the same `_frame` or `_pcm`, to which `getFramePtr` and
 * `getAudioPtr` point, so use the data before the next read. The feed must be set before the first
 * read, and reading goes forward only, since seeks fail.
 */
#include "core/transcode/detail/memory_input.h"

#include <string_view>
#include <utility>

#include "core/base/exception.h"
#include "core/base/fourcc.h"
#include "core/codec/module.h"
#include "core/codec/stream_path.h"

namespace {

constexpr char kNoSeek[] = "Seek not supported";

class MemInputModule final : public OvModule {
 public:
  MemInputModule() : OvModule(OV_INTERFACE_DECODE_PIPE, "memin", "Memory input", "Memory input") {
    setAttr("internal", 1);
    setAttr("exts", AnyVector(Any("none")));
    setAttr("skipAuto", 1);
    setAttr("priority", 10);
  }

  OvCodec* create() override { return new MemInput; }
};

// Made on first use and kept until the program ends, so the pointer stays valid for each MemInput
// that was built with it.
const OvModule* memInputModule() {
  static const MemInputModule module;
  return &module;
}

}  // namespace

// The cast keeps the bits of a negative number: -1 becomes 0xFFFFFFFF.
uint32_t fourccParam(const Any& value) {
  return value.isString() ? ovFourCCFromText(value.asString()) : static_cast<uint32_t>(value.asInt32());
}

// Starts out initialised because `init` refuses and `open` asserts this state.
MemInput::MemInput() : OvDecodePipe(memInputModule()) { setState(State::Initialized); }

// Call it before `open`, which sets up `_frame` only if `_hasVideo` is set.
void MemInput::addVideoStream(const AnyDict& params) {
  setParamDict(params);
  _hasVideo = true;
}

void MemInput::addAudioStream(const AnyDict& params) {
  setParamDict(params);
  _hasAudio = true;
}

int MemInput::setParam(const char* name, const Any& value) {
  // Plain integers need no code of their own: a name and its member in this table are enough.
  // Values that need a conversion or a check follow below.
  static constexpr std::pair<std::string_view, int MemInput::*> kIntegers[] = {
      {"width", &MemInput::_width},
      {"height", &MemInput::_height},
      {"invert", &MemInput::_invert},
      {"frames", &MemInput::_frames},
      {"samplerate", &MemInput::_samplerate},
      {"channels", &MemInput::_channels},
      {"bitsPerSample", &MemInput::_bitsPerSample},
      {"bytesPerSample", &MemInput::_bytesPerSample},
      {"bufferLength", &MemInput::_bufferLength},
  };

  logSetParam(name, value);
  const std::string_view key = name;
  for (const auto& [known, member] : kIntegers) {
    if (key != known) continue;
    this->*member = value.asInt32();
    return OV_OK;
  }
  if (key == "FOURCC") {
    _fourcc = fourccParam(value);
    OV_ASSERT(_fourcc != ovFourCC("BGR6"));
  } else if (key == "framerate") {
    // Takes a framerate as it is; a number such as 25 is turned into one.
    _framerate = value.isFramerate() ? value.asFramerate() : OvFramerate(value.toDouble());
  } else if (key == "frameAspect") {
    _frameAspect = value.asDouble();
  } else if (key == "samples") {
    _samples = value.asInt64();
  } else {
    return _raiseInvalidParam(name);
  }
  return OV_OK;
}

// A stream path is answered for stream 0 alone, with one parameter or, if it names none, the whole
// dictionary. Names without a path that match nothing here are looked up among the audio
// parameters, so "channels" works by itself.
void MemInput::getParam(const char* name, Any& value) const {
  const std::string_view key = name;
  OV_ASSERT(key != "filesize");
  if (const auto path = OvStreamPath::parse(name)) {
    if (path->stream != 0 || path->type == OV_STREAM_SUBPIC) return value.invalidate();
    const AnyDict params = path->type == OV_STREAM_VIDEO ? _videoParams() : _audioParams();
    value = path->param ? params[path->param] : Any(params);
  } else if (key == "displayName") {
    value = displayName();
  } else if (key == "invert") {
    value = _invert;
  } else if (key == "instantSeek") {
    value = 0;
  } else if (key == "notSeekable") {
    value = 1;
  } else if (key == "typeName") {
    // Describes `_frame`, which `open` sets up, and not the width and height parameters.
    value = ovFormat("mem %s (%dx%d)", ovFourCCText(_frame.four_cc()).c_str(), _frame.width(), _frame.height());
  } else {
    value = _audioParams()[name];
  }
}

// An unset frame aspect is taken from the size, which makes pixels square: 720x576 gives 1.25, and
// 1.25 * 576 / 720 is 1. With a frame aspect of 16:9 the same size gives a pixel aspect of about
// 1.42. The checks on size and rate avoid dividing by zero; 50 frames at a rate of 25 last 2
// seconds.
AnyDict MemInput::_videoParams() const {
  const bool hasArea = _width > 0 && _height > 0;
  const double frameAspect = _frameAspect == 0 && hasArea ? static_cast<double>(_width) / _height : _frameAspect;
  const double rate = _framerate.rate().ratio();
  const double duration = rate > 0 ? _frames / rate : 0.0;
  return {{"codec", ovFourCCText(_fourcc)},
          {"videoCodec", ovFourCCText(_fourcc)},
          {"FOURCC", _fourcc},
          {"width", _width},
          {"height", _height},
          {"frameAspect", frameAspect},
          {"pixelAspect", hasArea ? frameAspect * _height / _width : 1.0},
          {"framerate", _framerate},
          {"pal", _framerate.isPAL()},
          {"frames", _frames},
          {"vDuration", duration},
          {"duration", duration},
          {"invert", _invert}};
}

AnyDict MemInput::_audioParams() const {
  return {{"channels", _channels},
          {"samplerate", _samplerate},
          {"bitsPerSample", _bitsPerSample},
          {"bytesPerSample", _bytesPerSample}};
}

// If either buffer cannot be set up, the state stays Initialized. The counters are reset here, so
// a decoder that is opened again starts from the beginning.
int MemInput::open() {
  assertState(State::Initialized);
  if (const int status = _hasVideo ? _frame.init(_fourcc, _width, _height) : OV_OK) return status;
  if (const int status = _hasAudio ? _pcm.init(_bufferLength, _channels, _bytesPerSample, _samplerate) : OV_OK) {
    return status;
  }
  _frame.frameNumber = OvFrame::OV_NO_FRAME_NUMBER;
  _pcm.meta = 0;
  _videoEnded = false;
  setState(State::Open);  // The base asks for the streams, of which there are none before.
  return OvDecodePipe::open();
}

// Does nothing unless open. The base closes first, while `nrStreams` still reports the streams;
// the format and the stream flags remain for another `open`.
int MemInput::close() {
  if (getState() != State::Open) return OV_OK;
  OvDecodePipe::close();
  setState(State::Initialized);
  return OV_OK;
}

// Each bracket counts 0 or 1, so a mask with both types gives 2 when both streams are present.
int MemInput::nrStreams(int typeMask) const {
  if (getState() != State::Open) return 0;
  return (_hasVideo && (typeMask & OV_STREAM_VIDEO)) + (_hasAudio && (typeMask & OV_STREAM_AUDIO));
}

int MemInput::seekToSample(int64_t, int) { return setError(OV_ERR_FAILED, kNoSeek); }

// A wrong stream number raises a failure, while a valid one gets the error code for the missing
// seek.
int MemInput::seekToFrame(int64_t, int stream) {
  _requireStream(OV_STREAM_VIDEO, stream);
  return setError(OV_ERR_FAILED, kNoSeek);
}

int MemInput::readFrame(int stream) {
  _requireStream(OV_STREAM_VIDEO, stream);
  OV_ASSERT(_feed);
  // Worked out before the call because the feed receives the whole frame and may change its
  // number.
  const int number = _frame.frameNumber + 1;
  if (const int status = _feed->readFrame(_frame, stream)) {
    // Once set, this stays true until the next `open`.
    _videoEnded |= status == OV_ERR_END_OF_STREAM;
    return status;
  }
  _frame.frameNumber = number;
  return OV_OK;
}

int MemInput::readSamples(int count, int stream) {
  _requireStream(OV_STREAM_AUDIO, stream);
  OV_ASSERT(_feed);
  // A short read would be taken for the end of the stream.
  if (count > _pcm.capacity) _pcm.grow(count - _pcm.capacity);

  const int result = _feed->readSamples(_pcm.buffer, count, stream);
  // Failures empty the buffer. The end of the stream is recorded under its own code; other errors
  // are recorded as OV_ERR_FAILED, but the caller still gets the feed's code.
  if (result < 0) {
    _pcm.count = 0;
    if (result == OV_ERR_END_OF_STREAM) return setError(result, "EOF");
    setError(OV_ERR_FAILED, "Read error");
    return result;
  }
  // Moves the position on by the previous read, not by this one. Reads of 1000 and then 500
  // samples leave `meta` at 0 and then at 1000, the first sample of the block now held.
  _pcm.meta += std::exchange(_pcm.count, result);
  return result;
}

OvFrame* MemInput::getFramePtr(int) {
  _requireOpen("stream not opened");
  return &_frame;
}

// The streams are fixed by the add functions, so a choice between them ends in a failure.
int MemInput::select(int, int) { OV_FAIL(); }

int MemInput::deselect(int, int) { OV_FAIL(); }

// Lists stream number 0 for each type present, whether or not the decoder is open.
int MemInput::selected(AnyDict& streams) const {
  streams.set("video", _hasVideo ? AnyVector(Any(0)) : AnyVector());
  streams.set("audio", _hasAudio ? AnyVector(Any(0)) : AnyVector());
  return OV_OK;
}

// Ignores the stream number; `_requireStream` is what insists on 0.
bool MemInput::isSelected(int type, int) const {
  return (type == OV_STREAM_VIDEO && _hasVideo) || (type == OV_STREAM_AUDIO && _hasAudio);
}

// The error is recorded on the codec first, so its description also serves as the text of the
// failure.
void MemInput::_requireOpen(const char* message) const {
  if (getState() == State::Open) return;
  setError(OV_ERR_FAILED, "%s", message);
  OV_FAIL(errorDesc());
}

void MemInput::_requireStream(int type, int stream) const {
  // Tested first, so that a read before `open` is reported as such and not as a bad stream number.
  _requireOpen("Invalid state, not opened");
  if (stream == 0 && isSelected(type, stream)) return;
  setError(OV_ERR_FAILED, "Invalid %s stream %d", OvStreamPath::typeName(type), stream);
  OV_FAIL(errorDesc());
}
