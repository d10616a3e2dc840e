#include "core/captions/subtitle_render.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/base/detail/arithmetic.h"
#include "core/base/detail/byte_order.h"
#include "core/base/status.h"
#include "core/captions/detail/arabic.h"
#include "core/captions/detail/fonts.h"
#include "core/captions/detail/mask_effects.h"
#include "core/media/color_converter.h"
#include "core/media/frame.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kPenUnitBits = 6;

/// In single precision: two rows of size 50 take 115 lines, where a double would give 114.
int heightOfRows(int charSize, int rows) {
  return truncateTo<int>(static_cast<float>(charSize) * 1.15f * static_cast<float>(rows));
}

bool passesFieldMask(int fieldMask, int64_t y) {
  return !(fieldMask & (y % 2 == 0 ? OV_TEXT_ODD_ROWS_ONLY : OV_TEXT_EVEN_ROWS_ONLY));
}

/// Any other encoding gives no text.
void decodeText(const char* text, const OvTextRenderingOptions& options, std::u32string& out) {
  const auto isUnicode = [](int encoding) { return encoding >= OV_ENCODING_UTF8 && encoding <= OV_ENCODING_UTF32; };
  out.assign(std::char_traits<char>::length(text) + 1, 0);
  if (options.subEncoding == OV_ENCODING_CODE_PAGE) {
    OvText::encodingToUtf32(text, isUnicode(options.codePage) ? OV_ENCODING_UTF8 : options.codePage, out.data());
  } else if (options.subEncoding == OV_ENCODING_ASCII || isUnicode(options.subEncoding)) {
    OvText::utf8ToUtf32(text, out.data());
  }
  out.resize(out.find(U'\0'));
}

/// What a row of text takes: the width by which it is centred, and the rectangle its glyphs cover, from the layers'
/// origin. It is empty when nothing is drawn.
struct RowExtent {
  int64_t width = 0;
  int64_t left = INT64_MAX;
  int64_t top = INT64_MAX;
  int64_t right = INT64_MIN;
  int64_t bottom = INT64_MIN;

  void add(int64_t glyphLeft, int64_t glyphTop, int glyphWidth, int glyphRows) {
    if (glyphWidth < 1 || glyphRows < 1) return;
    left = std::min(left, glyphLeft);
    top = std::min(top, glyphTop);
    right = std::max(right, glyphLeft + glyphWidth);
    bottom = std::max(bottom, glyphTop + glyphRows);
  }
  /// Whether what is drawn at `position` lies within a frame of that size, as the blend rounds the position.
  bool fits(OvPoint position, int frameWidth, int frameHeight) const {
    if (left > right) return true;
    const int64_t x = position.x() & ~1;
    const int64_t y = position.y() & ~1;
    return x + left >= 0 && y + top >= 0 && x + right <= frameWidth && y + bottom <= frameHeight;
  }
};

/// A converter that is made when it is first needed, and again for another format.
class LazyConverter {
 public:
  int convert(const OvFrame& in, uint32_t fourcc, OvFrame& out) {
    if (!_converter || fourcc != _fourcc) _converter.emplace(fourcc);
    _fourcc = fourcc;
    return _converter->convert(in, out);
  }

 private:
  std::optional<OvColorConverter> _converter;
  uint32_t _fourcc = 0;
};

}  // namespace

/// Draws one row at a time into a colour layer and a mask, both as wide as the frame, and blends those in.
class OvSubtitleRender::Painter {
 public:
  explicit Painter(const OvTextRenderingOptions& options)
      : _options(options), _lineHeight(heightOfRows(options.charSizePt, 1)) {}

  bool loadFonts() { return _fonts.load(_options); }

  int paint(OvFrame& frame, const OvSubtitle& subtitle, uint32_t color) {
    _cut = false;
    if (subtitle.rows < 1 || _lineHeight < 1 || frame.width() < 1) return OV_OK;
    if (frame.four_cc() != OV_FCC_I422 && frame.four_cc() != OV_FCC_V210) return _paintRows(frame, subtitle, color);

    // OvFrame::blend takes neither. The way through Y216 and back changes no sample of a frame with even sides.
    if (frame.width() % 2 != 0 || frame.height() % 2 != 0) return OV_ERR_UNSUPPORTED;
    if (const int status = _toCanvas.convert(frame, OV_FCC_Y216, _canvas)) return status;
    if (const int status = _paintRows(_canvas, subtitle, color)) return status;
    return _fromCanvas.convert(_canvas, frame.four_cc(), frame);
  }

  bool cut() const { return _cut; }

 private:
  bool _hasRim() const {
    return _options.fontEffect >= OV_FONT_EFFECT_OUTLINE && _options.fontEffect <= OV_FONT_EFFECT_SHADOW;
  }

  int _paintRows(OvFrame& frame, const OvSubtitle& subtitle, uint32_t color) {
    if (const int status = _shapeLayers(frame.width())) return status;
    // Decoded before it is split: in two-byte code pages the separator's byte is also half of some letters.
    decodeText(subtitle.text.asString(""), _options, _text);
    _style = FontStyle::Regular;

    auto start = _text.begin();
    for (int r = 0; r < subtitle.rows; ++r) {
      const bool isLast = r == subtitle.rows - 1;
      const auto end = isLast ? _text.end() : std::find(start, _text.end(), OvSubtitle::OV_ROW_SEPARATOR);
      if (_options.codePage == OV_CODE_PAGE_ARABIC) shapeArabic({start, end});
      const FontStyle style = _style;
      RowExtent extent = _drawRow({start, end}, subtitle.fieldMasks, color, 0);
      OvPoint position = _placeRow(frame, subtitle, r, extent.width);
      // The layers are as wide as the frame, so a row that begins left of it is drawn again from the frame's edge.
      if (position.x() < 0) {
        _style = style;
        extent = _drawRow({start, end}, subtitle.fieldMasks, color, position.x() & ~1);
        position.setX(0);
      }
      _cut = _cut || !extent.fits(position, frame.width(), frame.height());
      if (const int status = _blendRow(frame, position)) return status;
      if (end == _text.end()) break;
      start = end + 1;
    }
    return OV_OK;
  }

  int _shapeLayers(int width) {
    const int height = truncateTo<int>(_lineHeight * 1.2);
    const auto shape = [&](OvFrame& layer, uint32_t fourcc) { return layer.reshape(fourcc, width, height) == OV_OK; };
    bool shaped = shape(_colors, OV_FCC_BGR4) && shape(_mask, OV_FCC_GRAY);
    if (_options.fontEffect != OV_FONT_EFFECT_NONE) {
      shaped = shaped && shape(_onBlack, OV_FCC_BGR4) && shape(_rimMask, OV_FCC_GRAY) && shape(_scratch, OV_FCC_GRAY);
    }
    return shaped ? OV_OK : OV_ERR_NO_MEMORY;
  }

  /// Draws the row from `shift` pixels right of the layers' first column, which a negative value moves out of them.
  RowExtent _drawRow(std::u32string_view row, const AnyVector& fieldMasks, uint32_t color, int64_t shift) {
    _colors.setBlack();
    _mask.setBlack();
    int64_t pen = (1 + shift) * (int64_t{1} << kPenUnitBits);
    RowExtent extent;
    unsigned previous = 0;
    for (size_t i = 0; i < row.size(); ++i) {
      if (const StyleTag* tag = leadingStyleTag(row.substr(i))) {
        _style = tag->style;
        i += tag->text.size() - 1;
        continue;
      }
      const unsigned index = _fonts.glyphIndex(_style, row[i]);
      // Font units count as 64ths of a pixel here; scaling them would move the text of existing jobs.
      pen += std::min<int64_t>(_fonts.kerning(_style, previous, index), 0);
      previous = index;
      if (const std::optional<Glyph> glyph = _fonts.render(_style, row[i])) {
        _drawGlyph(*glyph, pen >> kPenUnitBits, fieldMasks[static_cast<int>(i)].asInt32(), color, extent);
        pen += glyph->advance;
        extent.width += glyph->flowWidth;
      }
    }
    return extent;
  }

  void _drawGlyph(const Glyph& glyph, int64_t penX, int fieldMask, uint32_t color, RowExtent& extent) {
    constexpr int kFaintCoverage = 16;
    const int64_t left = penX + glyph.left;
    const int64_t top = int64_t{_options.charSizePt} - glyph.top;
    extent.add(left, top, glyph.width, glyph.rows);
    const int64_t right = std::min<int64_t>(left + glyph.width, _mask.width());
    const int64_t bottom = std::min<int64_t>(top + glyph.rows, _mask.height());
    for (int64_t y = std::max<int64_t>(top, 0); y < bottom; ++y) {
      if (!passesFieldMask(fieldMask, y)) continue;
      const uint8_t* from = glyph.coverage + (y - top) * glyph.pitch;
      uint8_t* mask = _mask.row(static_cast<int>(y));
      uint8_t* colors = _colors.row(static_cast<int>(y));
      for (int64_t x = std::max<int64_t>(left, 0); x < right; ++x) {
        mask[x] |= from[x - left];
        if (from[x - left] > kFaintCoverage) storeLE<uint32_t>(colors + x * sizeof color, color);
      }
    }
  }

  OvPoint _placeRow(const OvFrame& frame, const OvSubtitle& subtitle, int row, int64_t width) const {
    const int size = _options.charSizePt;
    int64_t x = subtitle.position.x();
    int64_t y = subtitle.position.y();
    if (x < 0 || x > frame.width() || y < -1 || y > frame.height()) {
      x = frame.width() / 2 - width / 2;
      y = int64_t{frame.height()} - heightOfRows(size, subtitle.rows) - size / 2;
    }
    return {saturateTo<int>(x), saturateTo<int>(y + int64_t{row} * _lineHeight)};
  }

  int _blendRow(OvFrame& frame, OvPoint position) {
    const OvFrame* colors = &_colors;
    if (_options.fontEffect != OV_FONT_EFFECT_NONE) {
      _onBlack.setBlack();
      _onBlack.blend(0, 0, _colors, &_mask);
      colors = &_onBlack;
    }
    if (_hasRim()) applyMaskEffect(_options.fontEffect, _mask, _rimMask, _scratch);
    if (frame.four_cc() != OV_FCC_BGR4) {
      if (const int status = _toFrameFormat.convert(*colors, frame.four_cc(), _converted)) return status;
      colors = &_converted;
    }
    return frame.blend(position.x(), position.y(), *colors, _hasRim() ? &_rimMask : &_mask);
  }

  const OvTextRenderingOptions _options;
  const int _lineHeight;
  Fonts _fonts;
  FontStyle _style = FontStyle::Regular;  ///< A tag holds across rows.
  bool _cut = false;                      ///< Some text of the last subtitle lay outside the frame.
  std::u32string _text;

  OvFrame _colors;
  OvFrame _mask;
  OvFrame _onBlack;
  OvFrame _rimMask;
  OvFrame _scratch;
  OvFrame _converted;
  LazyConverter _toFrameFormat;

  // The frame as Y216.
  OvFrame _canvas;
  LazyConverter _toCanvas;
  LazyConverter _fromCanvas;
};

OvSubtitleRender::OvSubtitleRender() = default;

OvSubtitleRender::~OvSubtitleRender() = default;

int OvSubtitleRender::init(const OvTextRenderingOptions& options) {
  _painter.reset();
  auto painter = std::make_unique<Painter>(options);
  if (!painter->loadFonts()) return OV_ERR_FAILED;
  _painter = std::move(painter);
  return OV_OK;
}

int OvSubtitleRender::render(OvFrame& frame, const OvSubtitle& subtitle, const OvColor* color) {
  if (!_painter) return OV_ERR_STATE;
  return _painter->paint(frame, subtitle, color && !color->isYUV ? color->bgr32() : kWhite);
}

bool OvSubtitleRender::cutText() const { return _painter && _painter->cut(); }
