/*
 * Draws subtitles onto a copy of a frame and finds the pixels that this changed, by comparing it
 * with the undrawn frame.
 */
#include "tests/support/ink.h"

#include <algorithm>

#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/codec/registry.h"
#include "tests/support/frames.h"

std::optional<OvRect> inkBox(const OvFrame& frame, const OvFrame& blank) {
  std::optional<OvRect> box;
  for (int y = 0; y < frame.height(); ++y) {
    // Comparing whole rows is a shortcut for packed formats. In planar ones, row `y` of plane 0
    // would miss a change in chroma alone.
    if (!frame.isPlanar() && rowOf(frame, y) == rowOf(blank, y)) continue;
    for (int x = 0; x < frame.width(); ++x) {
      if (colourAt(frame, x, y) == colourAt(blank, x, y)) continue;
      if (!box) box = OvRect(x, y, x, y);
      // Right and bottom are exclusive: a lone pixel at (3, 5) gives (3, 5, 4, 6). Rows are
      // visited downwards, so the top never changes after the first hit.
      box = OvRect(std::min(box->left(), x), box->top(), std::max(box->right(), x + 1), y + 1);
    }
  }
  return box;
}

OvTextRenderingOptions defaultFonts(int size) {
  return {.fontdir_regular = ov_registry()->defaultFontFile(),
          .fontdir_italic = ov_registry()->defaultFontFileItalic(),
          .fontdir_bold = ov_registry()->defaultFontFileBold(),
          .charSizePt = size};
}

OvSubtitle subtitleOf(const std::string& text, OvPoint position) {
  OvSubtitle subtitle;
  subtitle.text = text;
  // Two separators make three rows, and an empty text still counts as one.
  subtitle.rows = 1 + static_cast<int>(std::ranges::count(text, OvSubtitle::OV_ROW_SEPARATOR));
  subtitle.position = position;
  return subtitle;
}

OvFrame withText(OvFrame frame, const OvSubtitle& subtitle, const OvTextRenderingOptions& options,
                 const OvColor* color) {
  OvSubtitleRender renderer;
  OV_ASSERT(renderer.init(options) == OV_OK && renderer.render(frame, subtitle, color) == OV_OK);
  return frame;
}
