// "testdec" opens any name that ends in ".tst", without reading it, and decodes the signal of signal.h.
//
// It has one video and one audio stream. The parameters "videoStreams", "audioStreams" and "subpicStreams" replace them
// with one stream for each dictionary, whose entries replace the defaults below. An audio stream with "available" ends
// there, before the length that it claims. "framerate", "frameAspect" and "language" can be overridden, and the stored
// state holds all parameters. A video stream with "nrViews" gives frames of that many views, alike.
//
// A stream with "origin" begins at that position of the signal, and one with "block" reads no more samples at once.
// With "hangAtFrame" the read of that video frame never returns, as a codec that is stuck would not.
// An audio stream with "keepsAtEnd" leaves the samples of its last read in its buffer when a read finds the end.
// "testmxf" is the same decoder for "*.mxf", but takes those parameters from the file; see tests/support/packages.h.
// With "refusal" it logs that text as an error and fails to open, after it has logged "elsewhere" from another thread.
// With "throwsAtOpen" its open throws the kind of exception that it names, as throwAsTold does.
// Unless it throws, it first writes "messages" to the message buffer: dictionaries {"text", "type", "times"}, each
// "times" times.
//
// The captions of a subpicture stream are {"frame": the number of the frame read last}. Without video streams, frames
// are sought and read for the captions alone.
//
// Events: "select" and "deselect" (type, stream); "seekToFrame" and "seekToSample" (position, stream); "readFrame"
// (stream); "readSamples" (count, stream); "readMeta" (type, stream).

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>

#include "core/base/dbg_log.h"
#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "core/codec/base_decode_pipe.h"
#include "core/codec/stream_path.h"
#include "core/media/frame.h"
#include "core/media/pcm.h"
#include "core/xml/xml_parser.h"
#include "tests/plugin/scripted.h"
#include "tests/plugin/signal.h"
#include "tests/plugin/test_module.h"

namespace {

AnyDict defaultParams(int type) {
  if (type == OV_STREAM_VIDEO) {
    return AnyDict("width", 64, "height", 48, "FOURCC", OV_FCC_I420, "framerate", OvFramerate(25.0), "frameAspect",
                   4.0 / 3.0, "frames", 10);
  }
  if (type == OV_STREAM_AUDIO) {
    return AnyDict("samplerate", 48000, "channels", 2, "bitsPerSample", 16, "samples", 19200LL);
  }
  return {};
}

class VideoStream final : public DPipeVideoStream {
 public:
  VideoStream() { _frame = std::make_unique<OvFrame>(); }

  int read(const OvFramerate& rate) {
    if (position >= params().getInt32("frames")) return OV_ERR_END_OF_STREAM;
    _frame->reshape(params().getInt32("FOURCC"), params().getInt32("width"), params().getInt32("height"));
    std::memset(_frame->plane(), testPixel(params().getInt32("origin") + position), _frame->total_bytes());
    _frame->framerate = rate;
    _frame->frameNumber = static_cast<int>(position++);
    _linkViews();
    return OV_OK;
  }

  int64_t position = 0;

 private:
  // The other views are copies of the first.
  void _linkViews() {
    _views.resize(std::max(params().getInt32("nrViews", 1), 1) - 1);
    TPtrList<OvFrame> views;
    views.append(_frame.get());
    for (OvFrame& view : _views) views.append(&(view = *_frame));
    OvFrame_linkViews(views);
  }

  std::deque<OvFrame> _views;
};

class AudioStream final : public DPipeAudioStream {
 public:
  void allocate() {
    _pcm = std::make_unique<OvPcm>();
    _pcm->init(1, params().getInt32("channels"), params().getInt32("bitsPerSample") / 8,
               params().getInt32("samplerate"));
  }

  int read(int wanted) {
    wanted = std::min(wanted, params().getInt32("block", wanted));
    const int64_t end = params().getInt64("available", params().getInt64("samples"));
    const int count = static_cast<int>(std::clamp<int64_t>(end - position, 0, std::max(wanted, 0)));
    if (count == 0 && params().getInt32("keepsAtEnd")) return OV_ERR_END_OF_STREAM;
    if (count > _pcm->capacity) _pcm->grow(count - _pcm->capacity);
    _pcm->count = count;
    _pcm->meta = position;
    for (int i = 0; i < count; ++i) _fill(_pcm->ptr(i), position++);
    return count > 0 ? count : OV_ERR_END_OF_STREAM;
  }

  int64_t position = 0;

 private:
  void _fill(unsigned char* to, int64_t at) const {
    const int width = _pcm->bytesPerSample;
    for (int channel = 0; channel < _pcm->channels; ++channel, to += width) {
      const int32_t value = testSample(params().getInt32("origin") + at, channel) << 16 >> (32 - 8 * width);
      const int32_t stored = width == 1 ? value + 128 : value;
      std::memcpy(to, &stored, width);
    }
  }
};

class TestDecoder : public Scripted<BaseDecodePipe> {
 public:
  void getParam(const char* name, Any& value) const override {
    Scripted::getParam(name == std::string_view("store") ? "settings" : name, value);
  }
  using OvCodec::getParam;

  int open() override {
    if (const int status = enter("open")) return status;
    for (int type : OV_STREAM_TYPES) {
      Any list = getParam((OvStreamPath::typeName(type) + std::string("Streams")).c_str());
      if (!list.isVector() && type != OV_STREAM_SUBPIC) list = AnyVector(Any(AnyDict()));
      for (const Any& params : list.asVector()) _addStream(type, params.asDict());
    }
    return OvDecodePipe::open();
  }

  int close() override {
    if (const int status = enter("close")) return status;
    return BaseDecodePipe::close();
  }

  AnyVector overridableParams(int type, int) const override {
    return type == OV_STREAM_VIDEO ? AnyVector("framerate", "frameAspect") : AnyVector(Any("language"));
  }

  void getStreamParams(int type, int stream, AnyDict& params) const override {
    BaseDecodePipe::getStreamParams(type, stream, params);
    if (!findStream(type, stream)) return;
    for (const Any& name : overridableParams(type, stream)) {
      const Any& value = override(type, stream, name.asString());
      if (value.isValid()) params.set(name.asString(), value);
    }
  }

  void getStreamParam(int type, int stream, const char* name, Any& value) const override {
    OvDecodePipe::getStreamParam(type, stream, name, value);
  }
  using OvDecodePipe::getStreamParam;

  int select(int type, int stream) override {
    if (const int status = enter("select", AnyVector(type, stream))) return status;
    return BaseDecodePipe::select(type, stream);
  }

  int deselect(int type, int stream) override {
    if (const int status = enter("deselect", AnyVector(type, stream))) return status;
    return BaseDecodePipe::deselect(type, stream);
  }

  int seekToFrame(int64_t frame, int stream) override {
    const int status = _enterStream("seekToFrame", AnyVector(frame, stream), _frameType(), stream);
    if (status == OV_OK) (_video(stream) ? _video(stream)->position : _captionPosition) = frame;
    return status;
  }

  int seekToSample(int64_t sample, int stream) override {
    const int status = _enterStream("seekToSample", AnyVector(sample, stream), OV_STREAM_AUDIO, stream);
    if (status == OV_OK) _audio(stream)->position = sample;
    return status;
  }

  int readFrame(int stream) override {
    if (const int status = _enterStream("readFrame", stream, _frameType(), stream)) return status;
    if (_video(stream) && _params.contains("hangAtFrame") &&
        _video(stream)->position == _params.getInt32("hangAtFrame")) {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (_video(stream)) return _video(stream)->read(getVideoParam(stream, "framerate").asFramerate());
    ++_captionPosition;
    return OV_OK;
  }

  int readMeta(int type, int stream, AnyDict& meta) override {
    if (const int status = _enterStream("readMeta", AnyVector(type, stream), type, stream)) return status;
    meta = AnyDict("frame", static_cast<int>((_video(0) ? _video(0)->position : _captionPosition) - 1));
    return OV_OK;
  }

  int readSamples(int count, int stream) override {
    if (const int status = _enterStream("readSamples", AnyVector(count, stream), OV_STREAM_AUDIO, stream))
      return status;
    return _audio(stream)->read(count);
  }

  OvFrame* getFramePtr(int stream) override { return _video(stream) ? _video(stream)->frame() : nullptr; }
  OvPcm* getAudioPtr(int stream) override { return _audio(stream) ? _audio(stream)->pcm() : nullptr; }

 private:
  bool isBaseParam(std::string_view name) const override { return name == "filename"; }

  int _frameType() const { return _video(0) || nrSubpicStreams() == 0 ? OV_STREAM_VIDEO : OV_STREAM_SUBPIC; }
  VideoStream* _video(int stream) const { return static_cast<VideoStream*>(findStream(OV_STREAM_VIDEO, stream)); }
  AudioStream* _audio(int stream) const { return static_cast<AudioStream*>(findStream(OV_STREAM_AUDIO, stream)); }

  int _enterStream(const char* operation, const Any& argument, int type, int stream) const {
    if (const int status = enter(operation, argument)) return status;
    if (const int status = checkState(State::Open, operation)) return status;
    return checkStream(type, stream, operation);
  }

  void _addStream(int type, const AnyDict& params) {
    if (type == OV_STREAM_VIDEO) _streams.push_back(std::make_unique<VideoStream>());
    if (type == OV_STREAM_AUDIO) _streams.push_back(std::make_unique<AudioStream>());
    if (type == OV_STREAM_SUBPIC) _streams.push_back(std::make_unique<DPipeStream>(type));
    DPipeStream& stream = *_streams.back();
    stream.params() = defaultParams(type);
    stream.params().update(params);
    if (type == OV_STREAM_AUDIO) static_cast<AudioStream&>(stream).allocate();
  }

  int64_t _captionPosition = 0;
};

class FileDecoder final : public TestDecoder {
 public:
  int open() override {
    AnyDict content;
    Any className, version;
    if (const int status = XmlParser::restoreDict(_filename, content, className, version)) return status;
    throwAsTold(content.getString("throwsAtOpen"), "open was told to throw");
    for (const Any& message : content.getVector("messages")) {
      const AnyDict& told = message.asDict();
      for (int i = 0; i < told.getInt32("times", 1); ++i) ov_log()->logs(told.getInt32("type"), told["text"]);
    }
    if (content.contains("refusal")) {
      std::thread([&content] { ov_dbg()->logs(OV_LOG_ERROR, content.getString("elsewhere", "")); }).join();
      ov_dbg()->logs(OV_LOG_ERROR, content.getString("refusal", ""));
      return OV_ERR_FAILED;
    }
    _params.update(content);
    return TestDecoder::open();
  }
};

const bool fileDecoderRegistered = registerTestCodec<FileDecoder>("testmxf", AnyDict("exts", AnyVector(Any("mxf"))));
const bool registered = registerTestCodec<TestDecoder>("testdec", AnyDict("exts", AnyVector(Any("tst"))));

}  // namespace
