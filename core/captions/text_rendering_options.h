#pragma once

#include "core/base/export.h"
#include "core/base/text.h"
#include "core/value/any_dict.h"

/// As `subEncoding`: the text is in the code page `codePage`.
inline constexpr int OV_ENCODING_CODE_PAGE = 4;
/// With this code page Arabic text is also reordered and shaped, whatever the encoding.
inline constexpr int OV_CODE_PAGE_ARABIC = 1256;

// Font effects. Each sets the text off from the picture in black.

inline constexpr int OV_FONT_EFFECT_NONE = 0;
inline constexpr int OV_FONT_EFFECT_OUTLINE = 1;
inline constexpr int OV_FONT_EFFECT_GLOW = 2;    ///< An outline with a soft shadow.
inline constexpr int OV_FONT_EFFECT_SHADOW = 3;  ///< An outline with a hard shadow.

/// What the filter "timecode" writes; its parameter "mode" takes these too.
enum OvTimecodeMode : int { OV_TIMECODE_MODE_FRAME_NUMBER = 0, OV_TIMECODE_MODE_TIMECODE = 1 };

/// The fonts, size, encoding and effect with which OvSubtitleRender draws.
struct OV_API OvTextRenderingOptions {
  // The paths of font files. The regular font stands in for one that is not text.
  Any fontdir_regular;
  Any fontdir_italic;
  Any fontdir_bold;
  int charSizePt = 50;  ///< In pixels.
  /// ASCII, UTF-8, UTF-16 and UTF-32 all read UTF-8, into which OvSubtitles has turned the file.
  int subEncoding = OV_ENCODING_ASCII;
  int codePage = 0;
  int multibyteType = 0;  ///< Stored for the host; the renderer ignores it.
  int fontEffect = OV_FONT_EFFECT_NONE;

  /// Replaces `state` by the fields, each under its own name.
  void store(AnyDict& state) const;
  /// Takes the fields that `state` holds with the right type, and keeps the others. Returns OV_OK.
  int restore(const AnyDict& state);
};
