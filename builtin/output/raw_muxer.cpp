// "rawmux": every stream in a file of its own, or in one for each frame or channel.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "builtin/module_factories.h"
#include "builtin/output/standalone_muxer.h"
#include "core/arch/detail/file_claim.h"
#include "core/arch/detail/file_system.h"
#include "core/base/detail/path_text.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/detail/visit_text.h"
#include "core/base/file.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/module_names.h"
#include "core/codec/plugin_names.h"
#include "core/codec/stream_path.h"
#include "core/media/detail/split_names.h"
#include "core/media/split_audio_stream.h"
#include "core/media/split_video_stream.h"
#include "core/stream/file_buf_stream.h"

namespace {

constexpr int kMaxStreams = 99;
constexpr size_t kMaxExtensionsLength = 63;
// The order in which the files are named, created and finished.
constexpr int kFileOrder[] = {OV_STREAM_AUDIO, OV_STREAM_VIDEO};

std::string_view encoderName(const OvBufStream& stream) { return stream.atachee() ? stream.atachee()->name() : ""; }

const char* fallbackExtension(int type) { return type == OV_STREAM_VIDEO ? "vid" : "aud"; }

// The encoder's, else the stream's own; the parameter is optional, so without either the type names the file.
Any extensionOf(const OvBufStream& stream, int type) {
  Any extension = stream.atachee() ? stream.atachee()->getParam("extension") : Any();
  if (!extension.isValid()) extension = stream.getParam("extension");
  return extension.isValid() ? extension : Any(fallbackExtension(type));
}

Any withoutExtension(const Any& path) {
  return visitText(path, [](auto text) -> Any {
    const size_t dot = text.rfind('.');
    return text.substr(0, dot >= fileNameStart(text) ? dot : text.npos);
  });
}

// Enough for the numbers from 0 to `count` - 1; none for a single one.
int digitsFor(int count) { return count > 1 ? int(std::to_string(count - 1).size()) : 0; }

class RawMux final : public StandaloneMuxer {
 public:
  ~RawMux() override {
    guardedCall("RawMux", [&] { close(); });
  }

  int setParam(const char* name, const Any& value) override {
    assertInited("[RawMux] Invalid state");
    logSetParam(name, value);
    const std::string_view key = name;
    if (_switches.contains(key)) {
      _switches.set(key, value.toInt32() != 0);
    } else if (key.starts_with("filename")) {
      _filename = value;
    } else if (key == "_totalFrames") {
      _totalFrames = value.toInt32();
    } else {
      return OvMuxer::setParam(name, value);
    }
    return OV_OK;
  }

  void getParam(const char* name, Any& value) const override {
    const std::string_view key = name;
    if (_switches.contains(key)) {
      value = _switches[key];
    } else if (key == "rawMux") {
      value = 1;
    } else if (key == "estimateSecKb") {
      value = 0.0;
    } else if (key == "videoCodecs" || key == "audioCodecs") {
      value = _encoderNames(key == "videoCodecs" ? OV_STREAM_VIDEO : OV_STREAM_AUDIO);
    } else if (key == "extension") {
      value = _extensions();
    } else if (key == "filenames") {
      value = _fileNames();
    } else if (key == "_writtenFiles") {
      AnyVector names;
      for (int type : kFileOrder) {
        for (int i = 0; i < nrStreams(type); ++i) names.extend(_writtenFiles(type, i));
      }
      value = std::move(names);
    } else if (key == "_frameFiles") {
      AnyVector names;
      for (int i = 0; i < nrStreams(OV_STREAM_VIDEO); ++i) names.extend(_frameFiles(i));
      value = std::move(names);
    } else if (key == "maxStreams") {
      value = AnyDict("vids", kMaxStreams, "auds", kMaxStreams, "subs", 0, "total", kMaxStreams);
    } else {
      OvMuxer::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  void store(AnyDict& state) const override {
    state = _switches;
    state.set("name", name());
  }

  int restore(const AnyDict& state) override {
    if (state["name"] != name()) return setError(OV_ERR_FAILED, "restore - invalid name");
    for (const auto& [key, value] : state) {
      if (_switches.contains(key) && value.isInt32()) setParam(key.c_str(), value);
    }
    return OV_OK;
  }

  OvBufStream* addStream(int type, const AnyDict& desc) override {
    auto& streams = _inputs[type];
    if (type == OV_STREAM_SUBPIC) return streams.emplace_back(std::make_unique<OvFileBufStream>(this)).get();
    if (type == OV_STREAM_VIDEO) streams.push_back(std::make_unique<OvBsSplitVideo>(this));
    if (type == OV_STREAM_AUDIO) streams.push_back(std::make_unique<OvBsSplitAudio>(this));
    streams.back()->setParamDict(desc);
    return streams.back().get();
  }

  int open() override {
    assertState(State::Initialized, "[rawmux] Invalid state");
    OV_ASSERT(_filename.isText(), "[rawmux] Output filename not set");
    OV_ASSERT(_hasEnabled(OV_STREAM_VIDEO) || _hasEnabled(OV_STREAM_AUDIO),
              "No enabled streams - use OvTranscoder::link()");
    OV_ASSERT(_output, "Output not set");

    // All are held before any is emptied, so that a refusal leaves every file as it was.
    ClaimsAhead ahead;
    for (int type : kFileOrder) {
      for (int i = 0; i < nrStreams(type); ++i) {
        for (const Any& name : _writtenFiles(type, i)) {
          if (!ahead.claim(name)) return _refuse(name, type, errno);
        }
      }
    }
    // A file for each frame would hold too many descriptors for the whole open, so each is tried and let go: one that
    // cannot be written is refused before any frame is.
    for (int i = 0; i < nrStreams(OV_STREAM_VIDEO); ++i) {
      for (const Any& name : _frameFiles(i)) {
        ClaimsAhead tried;
        if (!tried.claim(name)) return _refuse(name, OV_STREAM_VIDEO, errno);
      }
    }
    ScopeExit undo([&] { _finishFiles(false); });
    for (int type : kFileOrder) {
      for (int i = 0; i < nrStreams(type); ++i) {
        if (const int status = _openFile(type, i); status != OV_OK) return status;
      }
    }
    undo.dismiss();
    setState(State::Open);
    return OV_OK;
  }

  int close() override {
    const OvBufStream* failed = getState() == State::Open ? _finishFiles(false) : nullptr;
    if (!failed) return OV_OK;
    return setError(OV_ERR_FILE_WRITE, "Failed to write to %s.", failed->getParam("outfilename").utf8().c_str());
  }

  int abort() override {
    if (getState() == State::Open) _finishFiles(true);
    return OV_OK;
  }

 private:
  bool _isOn(const char* name) const { return _switches[name].isTrue(); }
  // PCM audio is written one WAV file a channel when asked; the files a job holds and those it writes agree by this.
  bool _splitsAudio(const OvBufStream& input) const {
    return _isOn("splitAudio") && encoderName(input) == kRawAudioEncoderName;
  }

  bool _hasEnabled(int type) const {
    return std::ranges::any_of(_inputs[type], [](const auto& stream) { return stream->enabled(); });
  }

  AnyVector _encoderNames(int type) const {
    AnyVector names;
    for (const auto& stream : _inputs[type]) {
      if (stream->atachee()) names.append(encoderName(*stream));
    }
    return names;
  }

  std::string _extensions() const {
    AnyVector extensions;
    for (int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO}) {
      for (const auto& stream : _inputs[type]) {
        if (!stream->enabled()) continue;
        Any extension = extensionOf(*stream, type).toString();
        if (!extension.isValid()) extension = fallbackExtension(type);
        if (!extensions.contains(extension)) extensions.append(extension);
      }
    }
    return extensions.join(",").utf8().substr(0, kMaxExtensionsLength);
  }

  Any _fileName(int type, int index) const {
    const Any extension = extensionOf(*stream(type, index), type);
    OV_ASSERT(_filename.isText());
    OV_ASSERT(extension.isString() || (extension.isWString() && _filename.isWString()));
    const bool numbered = _inputs.video.size() > 1 || _inputs.audio.size() > 1;
    return Any::strcat(Any::strcat(withoutExtension(_filename), numbered ? ovFormat("#%02d.", index) : "."), extension);
  }

  Any _fileNames() const {
    AnyVector names;
    for (int type : kFileOrder) {
      for (int i = 0; i < nrStreams(type); ++i) names.append(_fileName(type, i));
    }
    return names.empty() ? Any() : Any(std::move(names));
  }

  // The files of an enabled stream: those of each channel where PCM is split.
  AnyVector _writtenFiles(int type, int index) const {
    const OvBufStream& input = *stream(type, index);
    if (!input.enabled()) return {};
    const Any name = _fileName(type, index);
    const bool split = type == OV_STREAM_AUDIO && _splitsAudio(input);
    return channelFileNames(name, split, split ? input.atachee()->getParam("channels").asInt32() : 1);
  }

  bool _splitsVideo(const OvBufStream& input) const {
    return _isOn("splitVideo") &&
           (encoderName(input) == kRawVideoEncoderName || encoderName(input) == OV_PLUGIN_JPEG2000_ENCODER);
  }
  bool _writesImages(const OvBufStream& input) const {
    return _splitsVideo(input) && encoderName(input) == kRawVideoEncoderName && _isOn("rawAsPng");
  }

  // The files of a video stream that is written one file a frame, as far as the frames are counted: the first, which
  // stands for the others where none is there yet, and those that are there already. The folder is read rather than
  // every name made, since the count comes from the input and may be any.
  AnyVector _frameFiles(int index) const {
    const OvBufStream& input = *stream(OV_STREAM_VIDEO, index);
    if (!input.enabled() || !_splitsVideo(input) || _totalFrames < 1) return {};
    const Any name = _fileName(OV_STREAM_VIDEO, index);
    const bool images = _writesImages(input);
    const int digits = digitsFor(_totalFrames);
    AnyVector names(frameFileName(name, images, digits, 0));
    const std::string folder = systemPath(OvFile::getPath(name));
    const std::string prefix = systemPath(OvFile::getBasename(name)) + '#';
    for (const std::string& entry : folderEntries(folder + '.').value_or(std::vector<std::string>())) {
      int number = 0;
      const char* const end = entry.data() + entry.size();
      if (!entry.starts_with(prefix) || std::from_chars(entry.data() + prefix.size(), end, number).ec != std::errc() ||
          number < 1 || number >= _totalFrames) {
        continue;
      }
      // Only the exact name, digits and extension included, is one that the job writes.
      const Any file = frameFileName(name, images, digits, number);
      if (systemPath(file) == folder + entry) names.append(file);
    }
    return names;
  }

  int _openFile(int type, int index) {
    OvBufStream& input = *stream(type, index);
    if (!input.enabled()) return OV_OK;
    const Any name = _fileName(type, index);
    input.setParam("outfilename", name);
    type == OV_STREAM_AUDIO ? _configureAudio(input) : _configureVideo(input);
    errno = 0;
    if (input.init() == OV_OK) return OV_OK;
    return _refuse(name, type, errno);
  }

  // `error` is the errno of the failed open, or 0.
  int _refuse(const Any& name, int type, int error = 0) {
    if (const std::string conflict = writerConflict(name); !conflict.empty()) {
      return setError(OV_ERR_FILE_WRITE, "%s", conflict.c_str());
    }
    // Such as "Too many open files" for a process that has run out of descriptors.
    const std::string reason = error != 0 ? ": " + systemErrorText(error) : "";
    return setError(OV_ERR_FAILED, "Unable to open output %s file %s%s", OvStreamPath::typeName(type),
                    name.utf8().c_str(), reason.c_str());
  }

  void _configureAudio(OvBufStream& input) const {
    const bool isPcm = encoderName(input) == kRawAudioEncoderName;
    input.setParam("isPcm", isPcm);
    input.setParam("split", _splitsAudio(input));
    if (!isPcm) return;
    for (const char* key : {"samplerate", "channels", "bitsPerSample"}) {
      input.setParam(key, input.atachee()->getParam(key));
    }
  }

  void _configureVideo(OvBufStream& input) const {
    const bool split = _splitsVideo(input);
    const bool asPng = _writesImages(input);
    input.setParam("split", split);
    input.setParam("png", asPng);
    if (split) {
      input.setParam("nrDigits", digitsFor(_totalFrames));
      input.setParam("chunk", input.getParam("size"));
    }
    if (asPng) {
      input.setParam("width", input.atachee()->getParam("width"));
      input.setParam("height", input.atachee()->getParam("height"));
      input.setParam("FOURCC", input.atachee()->getParam("type"));
    }
  }

  // Returns a stream that has lost data, if there is one.
  const OvBufStream* _finishFiles(bool abort) {
    setState(State::Initialized);
    const OvBufStream* failed = nullptr;
    for (int type : kFileOrder) {
      for (const auto& stream : _inputs[type]) {
        if (!stream->inited()) continue;
        stream->destroy(abort);
        if (stream->writeFailed() && !failed) failed = stream.get();
      }
    }
    return failed;
  }

  Any _filename;
  int _totalFrames = 0;
  AnyDict _switches = AnyDict("splitVideo", 0, "splitAudio", 0, "rawAsPng", 0);
};

}  // namespace

OvCodec* createRawMuxer() { return new RawMux; }
