#pragma once

// For tests of drawn text, which look at where ink falls and not at a font's exact pixels.

#include <optional>
#include <string>

#include "core/captions/subtitle_render.h"
#include "core/media/frame.h"
#include "core/value/geometry.h"

/// The smallest rectangle around the pixels whose colour differs between two frames of one shape; none when all agree.
std::optional<OvRect> inkBox(const OvFrame& frame, const OvFrame& blank);

/// The default fonts at that size.
OvTextRenderingOptions defaultFonts(int size);

/// With as many rows as the text has.
OvSubtitle subtitleOf(const std::string& text, OvPoint position = {-1, -1});

/// A copy of `frame` with the subtitle drawn by a new renderer. Throws when that fails.
OvFrame withText(OvFrame frame, const OvSubtitle& subtitle, const OvTextRenderingOptions& options,
                 const OvColor* color = nullptr);
