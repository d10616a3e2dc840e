/*
 * Burns the text of a subtitle file into passing frames. Opening checks size, speed and delay,
 * starts the font renderer and parses the file. For each frame, apply then turns the frame number
 * and rate into a time, looks up the subtitle for it and draws into the frame itself. Without
 * parsed subtitles the frames pass untouched. Closing drops the parsed file together with the two
 * sets of subtitles already warned about, which point into it.
 */
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "builtin/module_factories.h"
#include "builtin/video/burn_in_filter.h"
#include "core/base/format.h"
#include "core/base/fourcc.h"
#include "core/base/log_buffer.h"
#include "core/codec/registry.h"

namespace {

constexpr int kDefaultSize = 32;
constexpr int kLargestSize = 0xFFFF;  // The font engine sets no larger one.

AnyVector encodings() {
  AnyVector list;
  OvText::availableEncodings(list);
  return list;
}

/// The index is the effect.
AnyVector effectNames() { return {"No effect", "Outline", "Outline w/ shadow", "Outline w/ hard shadow"}; }

class SubtitleWriter final : public BurnInFilter {
 public:
  SubtitleWriter() {
    using Type = Any::Type;
    _params.bind("subtitle_filename", _file).describe({Type::WString, OV_GUI_FILESELECT_LOAD, "Subtitle file"});
    _params.bind("font_filename", _options.fontdir_regular)
        .describe({Type::WString, OV_GUI_FILESELECT_LOAD, "Font file"});
    _params.bind("font_size", _options.charSizePt).slider("Font size in pixels", 16, 100, 4);
    _params.bind("speed", _speed).describe({Type::Float, OV_GUI_EDIT, "Relative subtitle speed", 0.1, 5.0, 0.1});
    _params.bind("delay", _delayMs).describe({Type::Float, OV_GUI_EDIT, "Subtitle offset in ms"});
    _params
        .add(
            "framerate", [this] { return _rate; }, _setter(&SubtitleWriter::_setRate))
        .describe({Type::Float, OV_GUI_EDIT, "Framerate"});
    _params
        .add(
            "encoding", [this] { return _encoding(); }, _setter(&SubtitleWriter::_setEncoding))
        .stored(Type::Int32);
    _params
        .add(
            "fontEffect", [this] { return _options.fontEffect; }, _setter(&SubtitleWriter::_setEffect))
        .storedOnly();
    _params.writeOnly("color", _setter(&SubtitleWriter::_setColor));
    _params.readOnly("encodingRange", encodings);
    _params.readOnly("fontEffectRange", effectNames);
    offerParamSet();
  }

  void getParam(const char* name, Any& value) const override {
    // The format is known only while a parsed file is held. At other times the name goes to the
    // base class like any other parameter.
    if (_subtitles && name == std::string_view("format")) {
      value = _subtitles->format();
    } else {
      BurnInFilter::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  int restore(const AnyDict& state) override {
    if (const int status = BurnInFilter::restore(state)) return status;
    // The current effect is the fallback, so a state without this entry leaves it as it was.
    _options.fontEffect = state.getInt32("fontEffect", _options.fontEffect);
    return OV_OK;
  }

  int apply(OvFrame& frame) override {
    if (!_subtitles) return OV_OK;
    const double seconds = MediaTime(frame.frameNumber, frame.framerate, OV_TIMESCALE).seconds();
    // The speed scales the video time first, and the delay is then taken off in file time. Frame
    // 250 at 25 fps is at 10 s; with speed 2 and a delay of 500 ms, the subtitle for 19.5 s is
    // looked up. A positive delay therefore shows the text later.
    const OvSubtitle* subtitle = _subtitles->find(MediaTime(seconds * _speed - _delayMs / 1000.0, OV_TIMESCALE));
    if (!subtitle) return OV_OK;
    // A frame that the text cannot be drawn into goes on as it came, rather than end the job.
    if (_renderer->render(frame, *subtitle, &_color) != OV_OK) {
      // insert reports false for a subtitle that is already in the set, so one that spans hundreds
      // of frames is logged once.
      if (!_undrawable.insert(subtitle).second) return OV_OK;
      _warn(*subtitle, ovFormat("can not be drawn into frames of %s %dx%d, which are left without it",
                                ovFourCCText(frame.four_cc()).c_str(), frame.width(), frame.height()));
    } else if (_renderer->cutText() && _cut.insert(subtitle).second) {
      _warn(*subtitle, "does not fit into the frame, and is cut at its edges");
    }
    return OV_OK;
  }

 private:
  void setDefaults() override {
    _options.subEncoding = OV_ENCODING_ASCII;
    _options.charSizePt = kDefaultSize;
    _options.fontdir_regular = ov_registry()->defaultFontFile();
    _options.fontdir_italic = ov_registry()->defaultFontFileItalic();
    _options.fontdir_bold = ov_registry()->defaultFontFileBold();
    _options.fontEffect = OV_FONT_EFFECT_NONE;
    _file = "";
    _delayMs = 0.0;
    _speed = 1.0;
    // Defaults also end any use in progress: the parsed subtitles and the warning sets go with the
    // old settings.
    onClose();
  }

  int onOpen() override {
    if (_options.charSizePt < 1 || _options.charSizePt > kLargestSize) {
      return refuseValue("font_size", _options.charSizePt);
    }
    // No frame would find its subtitle.
    if (!(std::isfinite(_speed) && _speed > 0)) return refuseValue("speed", _speed);
    if (!std::isfinite(_delayMs)) return refuseValue("delay", _delayMs);
    ov_log()->info("[subwriter] Subtitle file: %s", _file.utf8().c_str());
    ov_log()->info("[subwriter] Font file: %s", _options.fontdir_regular.utf8().c_str());
    ov_log()->info("[subwriter] Font size: %d", _options.charSizePt);
    ov_log()->info("[subwriter] Speed, offset: %f, %f", _speed, _delayMs);
    ov_log()->info("[subwriter] Encoding: %d", _options.subEncoding);
    if (const int status = startRenderer(_options.charSizePt)) {
      ov_log()->error("Failed to initialize font renderer: %d", status);
      // The caller gets the general failure whatever the renderer returned; the precise status is
      // only in the log.
      return OV_ERR_FAILED;
    }
    // What can be read of a damaged file is used.
    const int status = _subtitles.emplace().parseFile(_file, _rate);
    // One usable subtitle is enough to open, whatever parseFile returned. With none, its status is
    // passed on. If that status is OV_OK, opening succeeds, and apply leaves the frames alone
    // because onClose has emptied _subtitles.
    if (_subtitles->nrSubtitles() > 0) return OV_OK;
    onClose();
    return status;
  }

  int onClose() override {
    _subtitles.reset();
    // Both sets hold addresses of elements of _subtitles. Kept beyond the reset, they could match
    // subtitles of the next file that happen to get the same addresses, and silence their
    // warnings.
    _undrawable.clear();
    _cut.clear();
    return BurnInFilter::onClose();
  }

  void reportMismatch(const FilterParam& param) override {
    ov_dbg()->write("Can not restore %s from state dict, type=%d", param.name(),
                    static_cast<int>(param.description()->type));
  }

  /// Names the subtitle by its place in the file and its start.
  void _warn(const OvSubtitle& subtitle, const std::string& problem) const {
    // Counts from 1 and compares addresses, not contents, so `subtitle` must be an element of
    // _subtitles and not a copy. The linear search is affordable since apply warns at most once
    // per subtitle and problem.
    int number = 1;
    while (number < _subtitles->nrSubtitles() && &_subtitles->at(number - 1) != &subtitle) ++number;
    ov_log()->warning("[subwriter] Subtitle %d at %.3f s %s", number, subtitle.start.seconds(), problem.c_str());
  }

  // The setter keeps a plain `this` and is valid only while this object lives at the same address.
  FilterParam::Setter _setter(int (SubtitleWriter::*set)(const Any&)) { return std::bind_front(set, this); }

  int _setRate(const Any& value) {
    if (value.isFramerate()) {
      _rate = value.asFramerate();
      return OV_OK;
    }
    // The negated comparison refuses NaN along with zero and negative numbers.
    if (!(value.isFloat() || value.isInt32()) || !(value.asDouble() > 0)) return OV_ERR_INVALID_VALUE;
    // The number is tried on a copy, so one that leaves no positive numerator is refused with
    // _rate unchanged.
    OvFramerate rate = _rate;
    rate.setRate(value.asDouble());
    if (rate.rate().num <= 0) return OV_ERR_INVALID_VALUE;
    _rate = rate;
    return OV_OK;
  }

  int _encoding() const {
    return _options.subEncoding == OV_ENCODING_CODE_PAGE ? _options.codePage : _options.subEncoding;
  }

  int _setEncoding(const Any& value) {
    const int encoding = value.asInt32();
    // One integer carries two settings. Values from OV_ENCODING_CODE_PAGE upwards are code page
    // numbers and go to codePage, while smaller ones are stored as the encoding itself.
    // _encoding() undoes the split, so that the parameter reads back as it was set.
    const bool isCodePage = encoding >= OV_ENCODING_CODE_PAGE;
    _options.subEncoding = isCodePage ? OV_ENCODING_CODE_PAGE : encoding;
    _options.codePage = isCodePage ? encoding : 0;
    return OV_OK;
  }

  int _setEffect(const Any& value) {
    const int effect = value.asInt32(-1);
    if (effect < OV_FONT_EFFECT_NONE || effect > OV_FONT_EFFECT_SHADOW) return OV_ERR_INVALID_VALUE;
    _options.fontEffect = effect;
    return OV_OK;
  }

  /// The four bytes of an OvColor.
  int _setColor(const Any& value) {
    const auto* bytes = static_cast<const uint8_t*>(value.asGeneric());
    // The size must match before the bytes are indexed, or a shorter block would be read past its
    // end. The fourth byte serves as a flag: 1 and 255 mean the same.
    if (!bytes || value.size() != sizeof(OvColor)) return OV_ERR_INVALID_VALUE;
    _color = OvColor(bytes[0], bytes[1], bytes[2], bytes[3] != 0);
    return OV_OK;
  }

  Any _file;
  OvFramerate _rate;  ///< Of the frame numbers in a SUB file.
  double _speed = 1.0;
  double _delayMs = 0.0;
  // Empty whenever no file is in use, which is what apply and getParam test.
  std::optional<OvSubtitles> _subtitles;
  // The subtitles warned about.
  std::set<const OvSubtitle*> _undrawable;
  std::set<const OvSubtitle*> _cut;
};

}  // namespace

OvCodec* createSubtitleWriter() { return new SubtitleWriter; }
