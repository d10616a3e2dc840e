// "rawdec": frames of one format and size, back to back in a file that does not describe them.

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "builtin/background_job.h"
#include "builtin/frame_repacker.h"
#include "builtin/input/raw_layout.h"
#include "builtin/module_factories.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/format.h"
#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"

namespace {

constexpr std::string_view kStreamName = "video0";
constexpr char kNotOpen[] = "stream not opened";

uint32_t fourccOf(const Any& value) { return value.isText() ? ovFourCCFromText(value.utf8()) : value.toInt32(); }

// False for a name that says nothing about the layout.
bool changeLayout(RawLayout& layout, std::string_view key, const Any& value) {
  if (key == "FOURCC" || key == "extendedFOURCC") {
    layout.fileFourcc = fourccOf(value);
  } else if (key == "width") {
    layout.width = value.toInt32();
  } else if (key == "height") {
    layout.height = value.toInt32();
  } else if (key == "offset") {
    layout.offset = value.toInt64();
  } else if (key == "invert") {
    layout.invert = value.toInt32();
  } else if (key == "fieldOrderFile") {
    layout.fieldsApart = value.toInt32() != 0;
  } else if (key == "interlacedFlag") {
    layout.fieldOrder = value.toInt32();
  } else {
    return false;
  }
  return true;
}

std::string outOfRange(std::string_view key, const Any& value) {
  const std::string text = value.isNumber() ? std::to_string(value.toInt64()) : value.utf8();
  return ovFormat("The value of '%.*s' is out of range: %s", int(key.size()), key.data(), text.c_str());
}

// Why the value cannot be taken for the name; empty when it can, or when the name says nothing about the frames.
std::string refusalOf(std::string_view key, const Any& value, const RawLayout& layout) {
  // A name that is neither listed here nor one of the special cases counts as readable, so
  // filename and unknown names pass and are left to setParam.
  constexpr std::string_view kNumbers[] = {"width",       "height",         "offset",        "invert",
                                           "frameAspect", "fieldOrderFile", "interlacedFlag"};
  const bool isFourcc = key == "FOURCC" || key == "extendedFOURCC";
  const bool readable = isFourcc ? value.isText() || value.isNumber()
                        : key == "framerate"
                            ? value.isFramerate() || value.isNumber()
                            : std::ranges::find(kNumbers, key) == std::end(kNumbers) || value.isNumber();
  if (!readable) return ovFormat("The value of '%.*s' is not a number", int(key.size()), key.data());
  if (key == "offset" && value.toInt64() < 0) return outOfRange(key, value);
  if (key == "framerate") {
    const double rate = value.isFramerate() ? value.asFramerate().rate().ratio() : value.toDouble();
    // Frames at no rate have no time, and a job could not place them.
    if (!(rate > 0) || !std::isfinite(rate)) return ovFormat("The value of 'framerate' is out of range: %g", rate);
  }
  if (!isFourcc) return {};
  RawLayout changed = layout;
  changed.fileFourcc = fourccOf(value);
  // The lookup asks for the format that is delivered, not the one in the file: BGR6 and BGRU pass
  // because fourcc() turns both into BGR3.
  if (ovFindPixelFormat(changed.fourcc())) return {};
  return ovFormat("Unknown pixel format '%s'", ovFourCCText(changed.fileFourcc).c_str());
}

// Inversion and the field settings do not count: a change of those alone lets _setLayout keep the
// read position, whereas a new format, size or offset sends it back to frame 0.
bool hasSameFrames(const RawLayout& a, const RawLayout& b) {
  return a.fileFourcc == b.fileFourcc && a.width == b.width && a.height == b.height && a.offset == b.offset;
}

// Works ahead of the caller in two ways. open and seekToFrame load their frame at once and mark it
// pending, so the next readFrame only hands it over. After a successful load a background job
// reads the following frame, if there is one, into the spare buffer, and _readNext swaps that in
// when number and layout still match. The job shares the file and the loader with the caller's
// thread, so _endAhead has to run before either is touched.
class RawDecoder final : public OvDecodePipe {
 public:
  int init() override {
    if (getState() != State::Constructed) return setError(OV_ERR_FAILED, "Already inited");
    _shapeFrame(*_lent, _layout);
    return OvDecodePipe::init();
  }

  int setParam(const char* name, const Any& value) override {
    assertInited();
    logSetParam(name, value);
    const std::string_view key = name;
    // A layout that was refused keeps the reader from opening until a value that it can take replaces it.
    const std::string_view refusalKey = key == "extendedFOURCC" ? "FOURCC" : key;
    // The value is judged before anything changes. A refusal is remembered as well as returned,
    // because open looks at the store: after a width given as text, open fails until a numeric
    // width arrives.
    if (const std::string refusal = refusalOf(key, value, _layout); !refusal.empty()) {
      _refusals.set(refusalKey, refusal);
      return setError(OV_ERR_INVALID_VALUE, "%s", refusal.c_str());
    }
    _refusals.remove(refusalKey);
    // Changes go into a copy, so a layout that _setLayout turns down leaves the current one in
    // force.
    RawLayout layout = _layout;
    if (key == "filename") {
      if (value != _filename) close();
      _filename = value;
    } else if (key == "frameAspect") {
      _frameAspect = float(value.toDouble());
    } else if (key == "framerate") {
      _rate = value.isFramerate() ? value.asFramerate().rate().ratio() : value.toDouble();
      // An OvFramerate brings its own field order, which replaces the current one; a plain number
      // changes the rate alone.
      if (value.isFramerate()) layout.fieldOrder = value.asFramerate().interlaced();
    } else if (!changeLayout(layout, key, value)) {
      return _raiseInvalidParam(name);
    }
    if (const int status = _setLayout(layout); status != OV_OK) {
      const std::string refusal = outOfRange(key, value);
      _refusals.set(refusalKey, refusal);
      return setError(status, "%s", refusal.c_str());
    }
    _framerate = OvFramerate(_rate, _layout.fieldOrder);
    // A frame still waits here only if the layout stayed as it was, since _setLayout drops it
    // otherwise. The new rate is then written on it without reading it again.
    if (_pending) _stamp();
    return OV_OK;
  }

  void getParam(const char* name, Any& value) const override { value = _answer(name); }
  using OvCodec::getParam;

  int open() override {
    close();
    if (getState() != State::Initialized) return setError(OV_ERR_FAILED, "Codec not inited");
    if (!_filename.isValid()) return setError(OV_ERR_FAILED, "media dec: filename not set");
    if (!_refusals.empty()) return setError(OV_ERR_INVALID_VALUE, "%s", _refusals.getVal(0).asString());
    _endAhead();
    // The number of frames comes from the file's size and each load seeks, neither of which a pipe
    // can offer.
    if (!_file.open(_filename, InputFile::Pipes::Refuse)) {
      return setError(OV_ERR_FAILED, isPipe(_filename) ? "Can not open file: it is a pipe" : "Can not open file");
    }
    _fileSize = _file.size();
    _warnOfPartFrame();
    _next = 0;
    _pending = _selected = false;
    _lent->frameNumber = OvFrame::OV_NO_FRAME_NUMBER;
    setState(State::Open);
    // A file without a whole frame opens all the same; the error stays set.
    _seek(0);
    return OvDecodePipe::open();
  }

  int close() override {
    if (getState() != State::Open) return OV_OK;
    _endAhead();
    _file.close();
    _pending = false;
    return OvDecodePipe::close();
  }

  int nrStreams(int type) const override { return getState() == State::Open && (type & OV_STREAM_VIDEO); }
  int select(int type, int stream) override { return _setSelected(type, stream, true); }
  int deselect(int type, int stream) override { return _setSelected(type, stream, false); }
  bool isSelected(int type, int stream) const override { return type == OV_STREAM_VIDEO && stream == 0 && _selected; }

  int selected(AnyDict& streams) const override {
    streams.set("video", _selected ? AnyVector(Any(0)) : AnyVector());
    streams.set("audio", AnyVector());
    return OV_OK;
  }

  // Counts whole frames. With an offset of 100, frames of 1000 bytes and a file of 2600, 2500 /
  // 1000 gives 2. An offset past the end makes the data negative, which the lower bound turns into
  // 0.
  int nrFrames(int) const override { return std::max(saturateTo<int>(_dataBytes() / _layout.frameBytes()), 0); }

  int seekToFrame(int64_t frame, int stream) override {
    const int status = _checkReadable(stream);
    return status == OV_OK ? _seek(frame) : status;
  }

  int readFrame(int stream) override {
    if (const int status = _checkReadable(stream); status != OV_OK) return status;
    if (std::exchange(_pending, false)) return OV_OK;
    return _next < nrFrames(0) ? _readNext() : OV_ERR_END_OF_STREAM;
  }

  OvFrame* getFramePtr(int) override {
    // V210 is handed out as its unpacked Y216 copy. The lent frame may be the other buffer after
    // the next read, so callers have to fetch the pointer again each time.
    if (getState() == State::Open) return _isV210() ? _unpacker.result() : _lent;
    setError(OV_ERR_FAILED, kNotOpen);
    return nullptr;
  }

  int seekToSample(int64_t, int) override { return OV_ERR_FAILED; }
  int readSamples(int, int) override { return OV_ERR_FAILED; }
  int64_t nrSamples(int) const override { return 0; }
  OvPcm* getAudioPtr(int) override { return nullptr; }

  AnyVector overridableParams(int type, int) const override {
    return type == OV_STREAM_VIDEO ? AnyVector(Any("frameAspect")) : AnyVector();
  }

  int setOverride(int type, int stream, const char* name, const Any& value) override {
    if (const int status = OvDecodePipe::setOverride(type, stream, name, value); status != OV_OK) return status;
    // Applies the value that override() reports for this name once the base class has taken the
    // call, not the argument itself.
    const Any& inForce = override(type, stream, name);
    if (!inForce.isValid()) return OV_ERR_FAILED;
    _frameAspect = inForce.toDouble();
    return OV_OK;
  }

 private:
  bool _isV210() const { return _layout.fileFourcc == OV_FCC_V210; }
  // The frames that are there are read all the same.
  void _warnOfPartFrame() const {
    const int64_t frameBytes = _layout.frameBytes();
    // A frame of 0 bytes cannot divide, and an offset beyond the end leaves no part of a frame.
    // With 2500 bytes of data and frames of 1000, 500 are left.
    const Int128 left = frameBytes > 0 && _dataBytes() > 0 ? _dataBytes() % frameBytes : 0;
    if (left == 0) return;
    ov_log()->warning("%s ends in part of a frame: its last %" PRId64 " bytes, short of a frame of %" PRId64
                      ", are left out",
                      _filename.utf8().c_str(), int64_t(left), frameBytes);
  }

  Int128 _dataBytes() const { return Int128{_fileSize} - _layout.offset; }
  static Int128 _positionOf(int64_t frame, const RawLayout& layout) {
    // seekToFrame passes on any 64-bit number, so the product is formed in 128 bits and _seek can
    // compare it with the file size without overflow.
    return Int128{frame} * layout.frameBytes() + layout.offset;
  }
  double _squareAspect() const { return double(_layout.width) / _layout.frameHeight(); }
  // At 720 by 576 the square fallback is 1.25, which makes pixelAspect in _streamParams 576 * 1.25
  // / 720 = 1.
  double _aspect() const { return _frameAspect == 0 ? _squareAspect() : _frameAspect; }

  int _setSelected(int type, int stream, bool selected) {
    if (type == OV_STREAM_VIDEO && stream == 0) _selected = selected;
    return OV_OK;
  }

  int _checkReadable(int stream) const {
    if (getState() != State::Open) return setError(OV_ERR_FAILED, kNotOpen);
    return isSelected(OV_STREAM_VIDEO, stream) ? OV_OK : setError(OV_ERR_FAILED, "Invalid stream nr");
  }

  // Asserts on a format that frames do not know.
  static int _shapeFrame(OvFrame& frame, const RawLayout& layout) {
    return frame.reshape(layout.fourcc(), layout.width, layout.frameHeight());
  }

  // A job under way is not stopped: it works on the copy of the layout in _ahead, and _readNext
  // passes over its result once the layouts differ. A waiting frame is given back by stepping
  // _next down, so after open, when _next is 1, a change of invert makes readFrame read frame 0
  // again.
  int _setLayout(const RawLayout& layout) {
    if (layout == _layout) return OV_OK;
    const bool isKnown = ovFindPixelFormat(layout.fourcc()) != nullptr;
    if (isKnown && ovFrameBytes(layout.fourcc(), layout.width, layout.height) == 0) return OV_ERR_INVALID_VALUE;
    // A frame that waits was read by the old rules.
    if (std::exchange(_pending, false)) --_next;
    if (const int status = _shapeFrame(*_lent, layout); status != OV_OK) return status;
    if (!hasSameFrames(layout, _layout)) _next = 0;
    _layout = layout;
    return OV_OK;
  }

  int _seek(int64_t frame) {
    const Int128 position = _positionOf(frame, _layout);
    if (nrFrames(0) == 0) return setError(OV_ERR_FAILED, "%s holds no whole frame", _filename.utf8().c_str());
    // Checked before _next is set, so a refused seek leaves the position and a waiting frame as
    // they were. The frame must fit whole: with an offset of 100 and 1000-byte frames in 2600
    // bytes, frame 1 ends at 2100 and passes, while frame 2 would end at 3100.
    if (position < 0 || position + _layout.frameBytes() > _fileSize) return setError(OV_ERR_FAILED, "Invalid seek pos");
    _next = frame;
    const int status = _readNext();
    _pending = status == OV_OK;
    return status;
  }

  int _readNext() {
    bool loaded = false;
    if (_ahead.frame == _next && _ahead.layout == _layout) {
      loaded = _endAhead();
      // The job writes this status, so it may be looked at only after _endAhead has waited for it.
      if (const int status = _ahead.status; status != OV_OK) return setError(status);
      // The frame that was lent keeps what filters have added to it, as when one frame is read over and over. Fields
      // that were woven replace it with theirs, in either frame.
      std::swap(_lent, _spare);
      if (!loaded || !_layout.hasFields()) _lent->copyMeta(*_spare);
    } else {
      _endAhead();
      // Filters may have changed the frame in place.
      if (const int status = _shapeFrame(*_lent, _layout); status != OV_OK) return setError(status);
      loaded = _load(*_lent, _next, _layout);
    }
    // The count moves on even if the load failed, so a later readFrame goes on with the following
    // frame instead of trying the same bytes again.
    _lent->frameNumber = saturateTo<int>(_next++);
    _stamp();
    const bool converted = !_isV210() || _unpacker.convert(*_lent);
    if (!loaded) return setError(OV_ERR_FAILED, "fread() failed");
    // Started last, when this frame is finished: from here until _endAhead the job has the file,
    // the loader and the spare frame to itself.
    if (_next < nrFrames(0)) _readAhead();
    return converted ? OV_OK : setError(OV_ERR_FAILED);
  }

  bool _load(OvFrame& frame, int64_t number, const RawLayout& layout) {
    // Seeks on each load, so nothing depends on where the last read left the file.
    return _file.seek(saturateTo<int64_t>(_positionOf(number, layout))) && _loader.load(_file, layout, frame);
  }

  // Reads the next frame on a thread of its own while the caller works on this one.
  void _readAhead() {
    // Number and layout must be in place before the start, as the job reads them. If it cannot
    // start, the mark is taken back and _readNext loads the frame itself.
    _ahead.frame = _next;
    _ahead.layout = _layout;
    if (!_reader.start()) _ahead.frame = Ahead::kNone;
  }

  // Runs on the job's thread and keeps to _ahead, the spare frame, the file and the loader. It
  // must not read _layout or _next, which the caller may change meanwhile.
  bool _loadAhead() {
    _ahead.status = _shapeFrame(*_spare, _ahead.layout);
    return _ahead.status == OV_OK && _load(*_spare, _ahead.frame, _ahead.layout);
  }

  // Before anything else uses the file or the loader. Whether the frame was read, if one was read ahead.
  bool _endAhead() {
    const bool loaded = _reader.wait();
    _ahead.frame = Ahead::kNone;
    return loaded;
  }

  void _stamp() {
    _lent->framerate = _framerate;
    // For V210 getFramePtr gives the unpacked copy, so a new rate has to reach that one as well.
    if (OvFrame* unpacked = _unpacker.result()) unpacked->framerate = _framerate;
  }

  Any _answer(std::string_view key) const {
    if (key.starts_with(kStreamName)) {
      const AnyDict stream = _streamParams();
      // Skips one separator, whatever it is: video0.width looks up width, while video0 alone, or
      // with nothing after the separator, gives the whole dictionary.
      const size_t keyStart = kStreamName.size() + 1;
      return key.size() > keyStart ? stream[key.substr(keyStart)] : Any(stream);
    }
    if (key == "filename") return _filename;
    if (key == "displayName") return displayName();
    if (key == "filesize") return _fileSize;
    if (key == "invert") return _layout.invert;
    if (key == "extendedFOURCC") return _layout.fileFourcc;
    if (key == "offset") return _layout.offset;
    if (key == "instantSeek") return 1;
    if (key == "notSeekable") return 0;
    // Not rounded: 2500 bytes in frames of 1000 give 2.5 where nrFrames gives 2.
    if (key == "framesFloat") return float(_dataBytes()) / float(_layout.frameBytes());
    if (key == "typeName") return ovFourCCText(_layout.fourcc());
    if (key == "interlaced" || key == "interlacedFlag") return _layout.fieldOrder;
    if (key == "topFirst") return _layout.fieldOrder == OV_TOP_FIELD_FIRST;
    if (key == "fieldOrderFile") return _layout.fieldsApart;
    if (key == "store") return _storedParams();
    return {};
  }

  AnyDict _streamParams() const {
    const int frames = nrFrames(0);
    const double duration = _rate == 0 ? 0 : frames / _rate;
    const std::string codec = ovFourCCText(_layout.fourcc());
    // V210 is announced as Y216, which is what getFramePtr delivers, while codec goes on naming
    // V210.
    return {{"FOURCC", _isV210() ? OV_FCC_Y216 : _layout.fourcc()},
            {"width", _layout.width},
            {"height", _layout.frameHeight()},
            {"pixelAspect", _layout.frameHeight() * _aspect() / _layout.width},
            {"frameAspect", _aspect()},
            {"framerate", _framerate},
            {"pal", ovSameRate(_rate, 25) || ovSameRate(_rate, 50)},
            {"frames", frames},
            {"duration", duration},
            {"vDuration", duration},
            {"invert", _layout.invert},
            {"codec", codec},
            {"videoCodec", codec},
            {"fieldOrderFile", _layout.fieldsApart}};
  }

  AnyDict _storedParams() const {
    constexpr double kAspectTolerance = 0.0001;
    AnyDict state("name", name(), "extendedFOURCC", _layout.fileFourcc, "width", _layout.width, "height",
                  _layout.frameHeight(), "framerate", _framerate);
    if (_layout.offset != 0) state.set("offset", _layout.offset);
    // At 720 by 576 square pixels mean 1.25, so an aspect of 1.25005 is left out and 1.2502 is
    // stored.
    if (std::abs(_aspect() - _squareAspect()) >= kAspectTolerance) state.set("frameAspect", _aspect());
    if (_layout.fieldOrder != OV_PROGRESSIVE) {
      state.set("interlaced", _layout.fieldOrder);
      state.set("fieldOrderFile", _layout.fieldsApart);
    }
    if (_layout.invert) state.set("invert", 1);
    return state;
  }

  Any _filename;
  RawLayout _layout;
  AnyDict _refusals;  // Of values that were refused, by the name they were given for.
  double _rate = 25;
  OvFramerate _framerate = OvFramerate::f25p();  // The rate and the field order, as frames carry them.
  double _frameAspect = 0;                       // 0 for square pixels.

  InputFile _file;
  int64_t _fileSize = 0;
  bool _selected = false;
  int64_t _next = 0;      // The frame that the file gives next.
  bool _pending = false;  // A seek has read the frame before that one, and readFrame has yet to deliver it.
  RawFrameLoader _loader;
  OvFrame _frames[2];
  OvFrame* _lent = &_frames[0];   // The frame that getFramePtr gives, unless it is unpacked.
  OvFrame* _spare = &_frames[1];  // Where the next frame is read ahead.
  FrameRepacker _unpacker{OV_FCC_Y216};

  struct Ahead {
    static constexpr int64_t kNone = -1;
    int64_t frame = kNone;  // The frame that is read into the spare one.
    RawLayout layout;
    int status = OV_OK;  // Of laying the spare frame out.
  } _ahead;
  // Last, so that it ends before what it uses.
  BackgroundJob _reader{[this] { return _loadAhead(); }};
};

}  // namespace

OvCodec* createRawDecoder() { return new RawDecoder; }
