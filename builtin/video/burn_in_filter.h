#pragma once

#include <optional>

#include "builtin/video/param_set_filter.h"
#include "core/captions/subtitle_render.h"

/// The base of the filters that write text into frames. It has the parameters "colorR", "colorG" and "colorB".
class BurnInFilter : public InPlaceFilter {
 protected:
  BurnInFilter();

  /// Makes the renderer, with `_options` but for the character size; after a failure there is none.
  int startRenderer(int charSize);
  int onClose() override;

  OvTextRenderingOptions _options;
  OvColor _color{255, 255, 255};
  std::optional<OvSubtitleRender> _renderer;
};
