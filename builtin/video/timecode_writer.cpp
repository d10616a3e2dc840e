/*
 * Burns a line with the timecode or the number of each frame into the picture. The renderer starts
 * with the first frame and not at opening, because the automatic text size depends on the frame
 * height. That first frame also gives the number from which the "InPoint" start counts. From there
 * apply builds the line, places it and draws it in place.
 */
#include <algorithm>
#include <string>

#include "builtin/module_factories.h"
#include "builtin/video/burn_in_filter.h"
#include "core/base/detail/arithmetic.h"
#include "core/codec/registry.h"

namespace {

constexpr char kTimecode[] = "Timecode";
constexpr char kFrameNumber[] = "Frame number";
constexpr char kInPoint[] = "InPoint";
constexpr int kAutomatic = -1;
constexpr int kAutomaticSize = 0;

/// A count below 0 lies in the day before.
std::string timecodeText(int64_t count, const OvFramerate& rate) {
  // Frames in 24 hours, at least 1 so that the remainder below never divides by zero. At 25 fps a
  // day has 2160000 frames, so count -1 becomes 2159999, which is 23:59:59:24.
  const int day = std::max(OvTimecode(24, 0, 0, 0).frameNr(rate), 1);
  return OvTimecode(static_cast<int>((count % day + day) % day), rate).pprint(rate.df()) + '*';
}

class TimecodeWriter final : public BurnInFilter {
 public:
  TimecodeWriter() {
    _params
        .add(
            "mode", [this] { return _mode; }, [this](const Any& value) { return _setMode(value); })
        .describe({.type = Any::Type::String,
                   .gui = OV_GUI_COMBOBOX,
                   .text = "Timecode type",
                   .allowed = AnyVector(kTimecode, kFrameNumber)});
    _params
        .add(
            "start", [this] { return _fromInPoint ? kInPoint : "FirstInputFrame"; },
            [this](const Any& value) { return _setStart(value); })
        .stored(Any::Type::String);
    _params.writeOnly("startOffset", [this](const Any& value) {
      _startOffset = value.asInt32();
      return OV_OK;
    });
    _params.bind("font_filename", _options.fontdir_regular);
    _params.bind("positionX", _x).stored(Any::Type::Int32, kAutomatic);
    _params.bind("positionY", _y).stored(Any::Type::Int32, kAutomatic);
    offerParamSet();
  }

  int open() override {
    // Armed again at every opening, so that a second run counts from its own first frame.
    _awaitsFirstFrame = true;
    return BurnInFilter::open();
  }

  void store(AnyDict& state) const override {
    BurnInFilter::store(state);
    _options.store(state.ensureDict("renderingOptions"));
    // The offset is a write-only parameter, so store and restore carry it themselves.
    state.set("startOffset", _startOffset);
  }

  int restore(const AnyDict& state) override {
    if (const int status = BurnInFilter::restore(state)) return status;
    _startOffset = state.getInt32("startOffset");
    return _options.restore(state.getDict("renderingOptions"));
  }

  int apply(OvFrame& frame) override {
    const int size = _charSize(frame);
    // Runs until a renderer exists; later frames reuse it with the size it was started with.
    if (!_renderer && startRenderer(size) != OV_OK) {
      return setError(OV_ERR_FAILED, "Unable to load font rendering library.");
    }
    if (_awaitsFirstFrame) _firstFrame = frame.frameNumber;
    _awaitsFirstFrame = false;

    OvSubtitle line = _lineFor(frame);
    // The automatic place starts 35 percent in from the left and one and a half text heights above
    // the bottom. For 1920x1080 with size 94 that is x 672, y 939.
    line.position = {_x != kAutomatic ? _x : static_cast<int>(mulDiv(frame.width(), 35, 100)),
                     _y != kAutomatic ? _y : saturateTo<int>(frame.height() - mulDiv(size, 3, 2))};
    return _renderer->render(frame, line, &_color);
  }

 private:
  void setDefaults() override {
    _options.charSizePt = kAutomaticSize;
    _options.subEncoding = OV_ENCODING_ASCII;
    _options.fontdir_regular = _options.fontdir_italic = _options.fontdir_bold = ov_registry()->defaultFontFile();
    _mode = kTimecode;
    _fromInPoint = false;
    _firstFrame = _startOffset = 0;
    _x = _y = kAutomatic;
    _renderer.reset();
  }

  int _setMode(const Any& value) {
    _mode = value;
    // Integer modes are turned into the names, since _lineFor compares text. Any text other than
    // "Timecode" shows the frame number.
    if (value.isInt32()) _mode = value == OV_TIMECODE_MODE_TIMECODE ? kTimecode : kFrameNumber;
    return OV_OK;
  }

  int _setStart(const Any& value) {
    _fromInPoint = value.utf8() == kInPoint;
    return OV_OK;
  }

  int _charSize(const OvFrame& frame) const {
    constexpr int kLeastSize = 14;
    if (_options.charSizePt != kAutomaticSize) return _options.charSizePt;
    // Integer division at each step: 1080 lines give 108 * 7 / 8 = 94, and 150 lines give 13,
    // which is raised to 14.
    return std::max(frame.height() / 10 * 7 / 8, kLeastSize);
  }

  OvSubtitle _lineFor(const OvFrame& frame) const {
    // Widened to 64 bits first, so that the sum cannot overflow an int. Frame 130 with offset 10
    // gives 140, or 40 when counting from a first frame 100.
    const int64_t count = int64_t{frame.frameNumber} - (_fromInPoint ? _firstFrame : 0) + _startOffset;
    const bool showsTimecode = _mode.utf8() == kTimecode;
    OvSubtitle line;
    line.rows = 1;
    line.text = showsTimecode ? timecodeText(count, frame.framerate) : std::to_string(count);
    if (showsTimecode && frame.framerate.interlaced()) {
      // The star shows in one field only, which tells the fields apart.
      line.fieldMasks.resize(line.text.size() - 1);
      line.fieldMasks.append(OV_TEXT_EVEN_ROWS_ONLY);
    }
    return line;
  }

  Any _mode;
  bool _fromInPoint = false;
  int _startOffset = 0;
  int _x = kAutomatic;
  int _y = kAutomatic;
  bool _awaitsFirstFrame = true;
  int _firstFrame = 0;
};

}  // namespace

OvCodec* createTimecodeWriter() { return new TimecodeWriter; }
