// "rawvenc": the bytes of each frame as they are, or packed as v210.

#include <memory>
#include <string_view>
#include <utility>

#include "builtin/frame_repacker.h"
#include "builtin/module_factories.h"
#include "builtin/output/frame_taker.h"
#include "builtin/output/frame_worker.h"
#include "builtin/output/raw_encoder.h"
#include "builtin/output/stream_writing.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/name_list.h"
#include "core/media/pixel_format.h"
#include "core/preset/profile.h"
#include "core/stream/auxinfo.h"
#include "core/value/bitrate.h"
#include "core/value/geometry.h"
#include "core/value/ratio.h"

namespace {

// A ring holds a little less than its size.
constexpr int kStreamReserve = 10;

// The parameter "settings".
struct VideoSettings {
  int32_t width;
  int32_t height;
  int32_t rateNum;
  int32_t rateDen;
  uint8_t dropFrame;
  uint8_t unused[3];
  int32_t pulldown;
  int32_t fieldOrder;
  uint32_t fourcc;
};
// _applySettings tells the two forms apart by size alone, so this one must stay at 32 and differ
// from OldVideoSettings. Seven 4-byte fields make 28, and dropFrame with its filler makes the
// other 4.
static_assert(sizeof(VideoSettings) == 32);

// Its older form.
struct OldVideoSettings {
  int32_t width;
  int32_t height;
  double rate;
  uint32_t fourcc;
  uint32_t unused;
};
// The double starts at offset 8 and `unused` fills the tail, so 4 + 4 + 8 + 4 + 4 leaves no hidden
// padding in the block.
static_assert(sizeof(OldVideoSettings) == 24);

constexpr struct {
  uint32_t fourcc;
  const char* name;
  // False leaves the row out of allowedTypes for OV_PROFILE_AVI_RAW; setParam does not consult it.
  bool inAvi;
} kTypes[] = {
    {OV_FCC_BGR3, "BGR3 24-bit RGB", true},
    {OV_FCC_BGR4, "BGR4 32-bit RGB", false},
    {OV_FCC_I420, "I420 YUV planar", true},
    {OV_FCC_YV12, "YV12 YUV planar", true},
    {OV_FCC_YUYV, "YUYV/YUY2 YUV 4:2:2", true},
    {OV_FCC_UYVY, "UYVY YUV 4:2:2", true},
    {OV_FCC_V210, "V210", true},
    {OV_FCC_Y216, "Y216", true},
    {OV_FCC_W016, "W016", false},
    {OV_FCC_B64A, "b64a", false},
};

// setParam answers OV_OK to these and stores nothing, so they do not reach
// OvVideoEncoder::setParam. Some can still be read: getParam works out "bitrate" and "frameAspect"
// from the format and the rate.
constexpr const char* kIgnoredParams[] = {
    "firstPass", "twoPass",     "meta",        "N",   "M",        "pal",         "vBitrate",       "bitrate",
    "topFirst",  "maxVBitrate", "minVBitrate", "vbr", "chapters", "frameAspect", "accelerationOn", "accelerationType"};

AnyVector allowedTypes(int profile) {
  AnyVector types;
  for (const auto& type : kTypes) {
    if (type.inAvi || profile != OV_PROFILE_AVI_RAW) types.append(AnyDict("type", type.fourcc, "name", type.name));
  }
  return types;
}

AnyVector framerateRange() {
  AnyVector rates;
  for (const double rate : {7.6, 9.1, 10.0, 12.5, 12.8, 16.0, 18.0, 15.0}) rates.append(OvFramerate(rate));
  using Rate = OvFramerate;
  rates.extend(AnyVector(Rate::f23p(), Rate::f24p(), Rate::f25p(), Rate::f50i(), Rate::f29p(), Rate::f59i(),
                         Rate::f30p(), Rate(48.0), Rate::f50p(), Rate::f59p(), Rate::f60p()));
  return rates;
}

// The format of the frames from which `type` is written.
uint32_t inputFormatOf(uint32_t type) { return type == OV_FCC_V210 ? OV_FCC_Y216 : type; }

// writeFrame queues frames on a FrameWorker, whose thread runs _encode. That packs the frame if
// need be, hands the bytes to the stream's owner when it is a FrameTaker or else copies them into
// the stream, then sends a record and lets the owner process.
class RawVideoEnc final : public RawEncoder<OvVideoEncoder> {
 public:
  RawVideoEnc()
      : RawEncoder({"width", "height", "type", "framerate"}, {sizeof(VideoSettings), sizeof(OldVideoSettings)}) {
    _setFormat(OV_FCC_BGR3, 720, 576);
  }
  ~RawVideoEnc() override {
    // The worker's callback holds `this`, so it has to be stopped while the members still exist.
    guardedCall("RawVideoEnc", [&] { close(); });
  }

  int setParam(const char* name, const Any& value) override {
    assertInited();
    logSetParam(name, value);
    const std::string_view key = name;
    // A rate may come as a number or as a frame rate.
    const std::string_view checked = key == "framerate" && value.isFramerate() ? std::string_view() : key;
    // Comes before any conversion, so a value refused here leaves the fields as they were.
    if (const int status =
            refuseUnlessNumber(checked, value, {"width", "height", "type", "framerate", "interlaced", "profile"})) {
      return status;
    }
    if (key == "settings") {
      return _applySettings(value);
    } else if (key == "width") {
      // _setFormat refuses nothing but an unknown type, and the type passed here is the one
      // already in use, so its result is not handed on.
      _setFormat(_type, value.toInt32(), _height);
    } else if (key == "height") {
      _setFormat(_type, _width, value.toInt32());
    } else if (key == "type") {
      return _setFormat(value.toInt32(), _width, _height);
    } else if (key == "framerate" && value.isFramerate()) {
      _framerate = value.asFramerate();
    } else if (key == "framerate") {
      _framerate.setRate(value.toDouble());
      // Keeps the number next to the rate made of it, so that _rateAsGiven can tell whether the
      // conversion changed it.
      _numberGiven = {value.toDouble(), _framerate};
    } else if (key == "interlaced") {
      _framerate.setInterlaced(value.toInt32());
    } else if (key == "profile") {
      _profile = value.toInt32();
    } else if (key == "getOut") {
      _keepsLastFrame = value.isTrue();
    } else if (!isOneOf(key, kIgnoredParams)) {
      return OvVideoEncoder::setParam(name, value);
    }
    return OV_OK;
  }

  void getParam(const char* name, Any& value) const override {
    assertInited("Not initialized");
    // The three lookups return an invalid Any for a name they do not know, and the first valid
    // answer wins. A 0 is a valid answer and ends the search.
    for (const auto answer : {&RawVideoEnc::_setting, &RawVideoEnc::_dataRate, &RawVideoEnc::_capability}) {
      if (Any found = (this->*answer)(name); found.isValid()) return value.set(std::move(found));
    }
    // Answered with an invalid value here, so that the base class is not asked.
    if (isOneOf(name, {"chapters", "accelerationTypes", "accelerationType", "quantization"})) return value.invalidate();
    OvVideoEncoder::getParam(name, value);
  }
  using OvCodec::getParam;

  int open() override {
    assertInited("not initialized");
    // Also refuses a second open(), which would otherwise replace a running worker.
    if (getState() != State::Initialized) return setError(OV_ERR_FAILED, "Not initialized");
    if (const int status = checkAttached(); status != OV_OK) return status;
    // Holds until the encoder is closed: a later "type" changes _type and _lastFrame, but not what
    // _encode does with the frames.
    _packsV210 = _type == OV_FCC_V210;
    // Null when the stream has no owner or one of another kind; _encode then writes into the
    // stream itself.
    _taker = dynamic_cast<FrameTaker*>(_stream->owner());
    _announcedBytes = _frameBytes();
    _worker = std::make_unique<FrameWorker>([this](OvFrame& frame) { return _encode(frame); });
    setState(State::Open);
    return OV_OK;
  }

  // close() and abort() differ only in the flag that reaches the worker's stop().
  int close() override { return _stop(false); }
  int abort() override { return _stop(true); }

  int writeFrame(OvFrame* frame) override {
    assertOpen();
    OV_ASSERT(frame && frame->inited());
    // The size after packing: with v210 as the type, frames arrive as Y216 but leave as v210, and
    // _announcedBytes was computed for v210 too.
    const int bytes = ovFrameBytes(_packsV210 ? OV_FCC_V210 : frame->four_cc(), frame->width(), frame->height());
    // Only a FrameTaker is held to one size; without one, frames of differing sizes are written as
    // they come.
    if (_taker && bytes != _announcedBytes) {
      return setError(OV_ERR_STATE, "Frame of %d bytes in a stream of %d byte frames", bytes, _announcedBytes);
    }
    // Stored on the caller's thread, so getOutFrame does not depend on how far the worker has got.
    if (_keepsLastFrame) _lastFrame = *frame;
    return _worker->push(*frame);
  }

  // _setFormat initialises _lastFrame too, so with "getOut" on there can be a frame here before
  // the first writeFrame. After _stop there is none until a format is set or a frame is written.
  OvFrame* getOutFrame() override { return _keepsLastFrame && _lastFrame.inited() ? &_lastFrame : nullptr; }

 private:
  // Follows the parameters even while the encoder is open, unlike _announcedBytes. For v210 it is
  // the packed size.
  int _frameBytes() const { return ovFrameBytes(_type, _width, _height); }

  // A type comes from a preset or a saved state: one that frames do not know is refused, and changes nothing.
  int _setFormat(uint32_t type, int width, int height) {
    if (!ovFindPixelFormat(inputFormatOf(type))) {
      return setError(OV_ERR_INVALID_VALUE, "Unknown pixel format '%s'", ovFourCCText(type).c_str());
    }
    // Uses the input format, since writeFrame stores frames as they are before packing.
    _lastFrame.init(inputFormatOf(type), width, height);
    _type = type;
    _width = width;
    _height = height;
    return OV_OK;
  }

  int _applySettings(const Any& block) {
    // A value that is not a generic block counts as size 0, matches neither form and ends at the
    // assertion below.
    const size_t size = block.isGeneric() ? block.size() : 0;
    if (size == sizeof(OldVideoSettings)) {
      const auto& old = *static_cast<const OldVideoSettings*>(block.asGeneric());
      // The format goes first: when it is refused, the rate stays as it was too.
      if (const int status = _setFormat(old.fourcc, old.width, old.height)) return status;
      // Replaces the whole rate, so a field order or pulldown set earlier does not survive an old
      // block.
      _framerate = OvFramerate(old.rate);
      return OV_OK;
    }
    OV_ASSERT(size == sizeof(VideoSettings), "parameter error");
    const auto& settings = *static_cast<const VideoSettings*>(block.asGeneric());
    if (const int status = _setFormat(settings.fourcc, settings.width, settings.height)) return status;
    _framerate.setAll(OvRatio(settings.rateNum, settings.rateDen), settings.fieldOrder, settings.dropFrame != 0,
                      settings.pulldown);
    return OV_OK;
  }

  // An invalid result sends getParam on to the next lookup.
  Any _setting(std::string_view key) const {
    if (key == "width") return _width;
    if (key == "height") return _height;
    if (key == "type") return _type;
    // What the caller has to deliver, not what is written: Y216 when the type is v210.
    if (key == "selectedFOURCC") return inputFormatOf(_type);
    if (key == "framerate") return _framerate;
    if (key == "_framerateAsGiven") return _rateAsGiven();
    if (key == "frameAspect") return _height == 0 ? 0.0f : float(_width) / float(_height);
    if (key == "getOut") return _keepsLastFrame;
    if (key != "settings") return {};
    const OvRatio rate = _framerate.rate();
    // The same layout that _applySettings reads, so a block read here can be set again. The empty
    // braces zero the filler bytes.
    const VideoSettings settings{
        _width, _height, rate.num, rate.den, _framerate.df(), {}, _framerate.pulldown(), _framerate.interlaced(),
        _type};
    return Any(&settings, sizeof settings);
  }

  Any _dataRate(std::string_view key) const {
    // Bits per second of the uncompressed frames: 1,244,160 bytes at 25 frames per second give
    // 248,832,000, and "estimateSecKb" is then 31,104.
    const double bitrate = _framerate.rate().ratio() * _frameBytes() * 8;
    const int target = truncateTo<int>(bitrate);
    if (key == "_outFrameSize") return _frameBytes();
    // The reserve lets one whole frame fit: 1,244,160 bytes ask for a buffer of 1,244,170.
    if (key == "dstBuffSize") return _frameBytes() + kStreamReserve;
    if (isOneOf(key, {"vBitrate", "maxVBitrate", "minVBitrate"})) return bitrate;
    if (key == "estimateSecKb") return bitrate / 8000;
    if (key == "bitrate") return OvBitrate(OV_BITRATE_CBR, target);
    // Both ends of the range are the same, because the format and the rate alone fix the bitrate.
    if (key == "bitrateRange") return AnyVector(Any(AnyDict("type", OV_BITRATE_CBR, "range", Pair(target, target))));
    if (key == "vBitrateRange") return AnyVector(target, target);
    return {};
  }

  // Fixed answers, except that "allowedTypes" depends on the profile set.
  Any _capability(std::string_view key) const {
    if (isOneOf(key, {"twoPass", "vbr", "twoPassPossible", "pal", "pulldown", "hasAcceleration", "accelerationOn"})) {
      return 0;
    }
    if (isOneOf(key, {"N", "M", "previewPossible"})) return 1;
    if (key == "frameAspectEx") return 0.0;
    if (key == "pixelAspect") return 1.0;
    if (key == "extension") return "raw";
    if (key == "allowedTypes") return allowedTypes(_profile);
    if (key == "aspectRange") return AnyVector(Any(0.0));
    if (key == "palRange") return AnyVector(Any(0));
    if (key == "sizeRange") return AnyDict("wmin", 32, "wmax", 4096, "hmin", 32, "hmax", 4096);
    if (key == "framerateRange") return framerateRange();
    return {};
  }

  // Runs on the worker's thread.
  int _encode(OvFrame& frame) {
    // A frame that is already v210 passes through unpacked. The packer's result is null on
    // failure.
    const OvFrame* packed = _packsV210 && frame.four_cc() != OV_FCC_V210 ? _packer.convert(frame) : &frame;
    if (!packed) return OV_ERR_FAILED;
    // Takes the planes as one contiguous block that starts at plane 0.
    const std::span<const uint8_t> bytes(packed->plane(0), packed->total_bytes());
    if (const int status = _taker ? _taker->takeFrame(bytes) : _write(bytes); status != OV_OK) return status;

    // Reached only once the bytes have been taken, so a failed frame gets no record. The owner is
    // called last, when data and record are both there.
    OvAuxVideoUnit unit{};
    unit.length = uint32_t(bytes.size());
    sendRecord(VIDEO_AU_CODE, &unit, sizeof unit);
    return processOwner(*_stream);
  }

  // Success means that nothing is left over. On failure the pieces already copied stay in the
  // stream, and `refused` is the size of the piece that did not fit, not of the frame.
  int _write(std::span<const uint8_t> bytes) {
    uint32_t refused = 0;
    if (copyToStream(*_stream, bytes, &refused).empty()) return OV_OK;
    ov_log()->error("Error in raw encoder, can not allocate buffer, size=%u", refused);
    return OV_ERR_FAILED;
  }

  // Does nothing unless the encoder is open, so closing twice is harmless. The worker stops first
  // because _encode uses _packer on its thread. Going back to Initialized allows another open().
  int _stop(bool abort) {
    if (getState() != State::Open) return OV_OK;
    const int result = _worker->stop(abort);
    _worker.reset();
    _packer.release();
    _lastFrame.destroy();
    setState(State::Initialized);
    return result;
  }

  // A rate given as a number that no fraction holds, as it was given, for the messages that refuse it.
  Any _rateAsGiven() const {
    // The comparison with _framerate drops a number that is out of date: if "settings" or
    // "interlaced" has changed the rate since, `made` no longer matches and the answer is invalid.
    const auto& [given, made] = _numberGiven;
    return made == _framerate && !ovSameRate(made.rate().ratio(), given) ? Any(given) : Any();
  }

  uint32_t _type = 0;
  int _width = 0;
  int _height = 0;
  OvFramerate _framerate = OvFramerate::f25p();
  std::pair<double, OvFramerate> _numberGiven;  // The last number set as "framerate", and the rate made of it.
  // Read only to filter "allowedTypes".
  int _profile = OV_LEGACY_PROFILE_RAW;
  bool _keepsLastFrame = false;
  OvFrame _lastFrame;

  // Fixed while the encoder is open, when parameters may still be set.
  bool _packsV210 = false;
  // Bytes per frame as open() computed them; writeFrame checks against this when there is a taker.
  int _announcedBytes = 0;
  // Not owned: it is the stream's owner seen through another interface.
  FrameTaker* _taker = nullptr;
  FrameRepacker _packer{OV_FCC_V210};
  // Exists from open() to _stop(). Declared after _packer, so it is destroyed before the packer
  // that its thread uses.
  std::unique_ptr<FrameWorker> _worker;
};

}  // namespace

OvCodec* createRawVideoEncoder() { return new RawVideoEnc; }
