/*
 * Describes a subtitle file as a stream without delivering its contents. open() parses the file
 * named beforehand at the rate in force, and _describeStream() condenses the result into a
 * dictionary from which the stream getters answer. The parsed subtitles stay in memory until
 * close(), so that setOverride() can retime them and build the description anew. Calls that would
 * read or seek are refused.
 */
#include <optional>
#include <string_view>

#include "builtin/module_factories.h"
#include "core/base/exception.h"
#include "core/base/text.h"
#include "core/captions/subtitles.h"
#include "core/codec/decode_pipe.h"

namespace {

constexpr int kTextSubtitles = 1;  ///< The stream's "type".
constexpr char kNotOpened[] = "[SubImporter] Not opened";

// Both halves of the fraction are tested, so 0/1 and 25/0 are refused. The type check comes first
// because asFramerate() is meant for values that hold a rate.
bool isPositiveRate(const Any& value) {
  return value.isFramerate() && value.asFramerate().rate().num > 0 && value.asFramerate().rate().den > 0;
}

/// Describes a subtitle file as one subpicture stream. It delivers nothing: the filter "subtitle" reads the file
/// itself.
class SubImporter final : public OvDecodePipe {
 public:
  /// May be called again.
  int init() override {
    // A repeated call discards a rate that was set before it, while the file name is kept.
    _rate = OvFramerate::f23p();
    setState(State::Initialized);
    return OV_OK;
  }

  // A "framerate" whose value is not a frame rate matches no branch here and goes to the base
  // class, which leaves _rate as it was.
  int setParam(const char* name, const Any& value) override {
    logSetParam(name, value);
    const std::string_view key = name;
    if (key == "filename") {
      _filename = value;
    } else if (key == "framerate" && value.isFramerate()) {
      _rate = value.asFramerate();
    } else if (key == "encoding") {
      _params.set(key, value);
    } else {
      return OvDecodePipe::setParam(name, value);
    }
    return OV_OK;
  }

  void getParam(const char* name, Any& value) const override {
    value.invalidate();
    const std::string_view key = name;
    if (key == "filename") {
      value = _filename;
    } else if (key == "framerate") {
      value = _rate;
    } else if (key == "encoding") {
      value = _params[key];
    } else if (key == "subpic") {
      value = _params;
    } else {
      OvDecodePipe::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  int open() override {
    // A second open() neither parses again nor loses overrides already applied.
    if (getState() == State::Open) return OV_OK;
    // What can be read of a damaged file is used.
    _subtitles.emplace().parseFile(_filename, _rate);
    // A file without a single subtitle counts as a failure. This also guarantees _describeStream()
    // a first and a last entry, and the reset keeps nrStreams() at 0.
    if (_subtitles->nrSubtitles() == 0) {
      _subtitles.reset();
      return OV_ERR_FAILED;
    }
    _describeStream(OV_ENCODING_ASCII);
    return OvDecodePipe::open();
  }

  int close() override {
    _subtitles.reset();
    return OvDecodePipe::close();
  }

  int nrStreams(int typeMask) const override { return _subtitles && (typeMask & OV_STREAM_SUBPIC) ? 1 : 0; }

  void getStreamParam(int type, int stream, const char* name, Any& value) const override {
    OV_ASSERT(type == OV_STREAM_SUBPIC && stream == 0);
    assertOpen(kNotOpened);
    value = _params[name];
  }
  using OvDecodePipe::getStreamParam;

  void getStreamParams(int, int, AnyDict& params) const override {
    assertOpen(kNotOpened);
    params = _params;
  }

  int seekToSample(int64_t, int) override { return OV_ERR_UNSUPPORTED; }
  int seekToFrame(int64_t, int) override { return OV_ERR_UNSUPPORTED; }
  int readFrame(int) override { return OV_ERR_UNSUPPORTED; }
  int readSamples(int, int) override { return OV_ERR_UNSUPPORTED; }
  int nrFrames(int) const override { return OV_ERR_UNSUPPORTED; }
  int64_t nrSamples(int) const override { return OV_ERR_UNSUPPORTED; }
  OvFrame* getFramePtr(int) override { return nullptr; }
  OvPcm* getAudioPtr(int) override { return nullptr; }

  // The stream is always selected.

  int select(int type, int) override {
    OV_ASSERT(type == OV_STREAM_SUBPIC);
    return OV_OK;
  }

  // Succeeds without effect: isSelected() is still true afterwards.
  int deselect(int type, int stream) override { return select(type, stream); }

  bool isSelected(int type, int) const override {
    OV_ASSERT(type == OV_STREAM_SUBPIC);
    return true;
  }

  int selected(AnyDict& streams) const override {
    streams.set("subpic", AnyVector(Any(0)));
    return OV_OK;
  }

  AnyVector overridableParams(int, int) const override {
    return _countsFrames() ? AnyVector("framerate", "encoding") : AnyVector(Any("encoding"));
  }

  int setOverride(int type, int stream, const char* name, const Any& value) override {
    const bool isRate = name == std::string_view("framerate") && _countsFrames();
    // An invalid value passes on to the base class. Only a valid one that is no positive rate
    // stops here, before anything has been stored.
    if (isRate && value.isValid() && !isPositiveRate(value)) return OV_ERR_INVALID_ARG;
    if (const int status = OvDecodePipe::setOverride(type, stream, name, value)) return status;
    // What gets applied is the value that the base class now holds for the name, not the argument
    // itself.
    const Any& inForce = override(type, stream, name);
    if (!inForce.isValid()) return OV_ERR_FAILED;

    if (isRate) {
      // The order matters: the new rate and the retimed subtitles both enter the description.
      // Handing over the present encoding carries it across the rebuild of _params.
      _rate = inForce.asFramerate();
      _subtitles->changeFramerate(_rate);
      _describeStream(_params["encoding"]);
    } else {
      _params.set(name, inForce);
    }
    return OV_OK;
  }

 private:
  bool _countsFrames() const { return _subtitles && _subtitles->format() == OV_SUBTITLES_SUB; }

  // Needs at least one subtitle. The encoding comes by value because a caller may pass an element
  // of _params, which is replaced below.
  void _describeStream(Any encoding) {
    const int count = _subtitles->nrSubtitles();
    const MediaTime first = _subtitles->at(0).start;
    // The duration runs from the first start to the last start: subtitles that begin at 2 s and 62
    // s give 60 s, and a single subtitle gives 0.
    const MediaTime last = _subtitles->at(count - 1).start;
    _params = {
        {"type", kTextSubtitles}, {"format", _subtitles->format()}, {"count", count}, {"encoding", std::move(encoding)},
        {"first", first},         {"duration", last - first},       {"last", last},   {"framerate", _rate}};
  }

  Any _filename;
  OvFramerate _rate;
  // Holds a value from a successful open() until close().
  std::optional<OvSubtitles> _subtitles;
  AnyDict _params;
};

}  // namespace

OvCodec* createSubtitleImporter() {
  auto* importer = new SubImporter;
  importer->init();
  return importer;
}
