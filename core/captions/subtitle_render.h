#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/captions/subtitles.h"
#include "core/captions/text_rendering_options.h"
#include "core/media/color.h"

class OvFrame;

/// Draws subtitles into frames. The tags <i> and <b> switch to the italic and the bold font, </i> and </b> back.
/// One thread uses a renderer at a time, and not a task of the worker pool. Once it has drawn into another format than
/// BGR4 it owns a codec, and must be destroyed before the library is stopped.
class OV_API OvSubtitleRender {
 public:
  OvSubtitleRender();
  OvSubtitleRender(const OvSubtitleRender&) = delete;
  OvSubtitleRender& operator=(const OvSubtitleRender&) = delete;
  ~OvSubtitleRender();

  /// Loads the fonts, in place of any loaded before. OV_ERR_FAILED, with the reason in the message buffer.
  int init(const OvTextRenderingOptions& options);
  /// Blends the text in, at positions rounded down to even; in white when `color` is null or YUV. Text outside the
  /// frame is cut off. OV_ERR_STATE unless `init` has succeeded. It also fails, before it changes the frame, for
  /// formats and sizes that it cannot convert its text into: GRAY and XYZ, I422 and v210 with an odd side, and some
  /// small widths.
  int render(OvFrame& frame, const OvSubtitle& subtitle, const OvColor* color = nullptr);
  /// Whether the last `render` left some of its text outside the frame.
  bool cutText() const;

 private:
  class Painter;

  std::unique_ptr<Painter> _painter;
};
