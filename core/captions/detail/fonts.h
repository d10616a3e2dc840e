#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/captions/detail/style_tags.h"
#include "core/captions/text_rendering_options.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;

/// A rendered character. Its coverage is lent until the next one is rendered.
struct Glyph {
  const uint8_t* coverage;  ///< The top row, one byte a pixel.
  int pitch;
  int width;
  int rows;
  int left;           ///< From the pen to the first column.
  int top;            ///< From the baseline up to the first row.
  int64_t advance;    ///< Of the pen, in 64ths of a pixel.
  int64_t flowWidth;  ///< The unhinted advance, in whole pixels.
};

/// The regular, italic and bold face of a renderer, at one size.
class Fonts {
 public:
  /// The reason for a failure goes to the message buffer.
  [[nodiscard]] bool load(const OvTextRenderingOptions& options);

  /// The font's number for a character; 0 when it lacks one.
  unsigned glyphIndex(FontStyle style, char32_t c) const;
  /// What the pen moves between two glyphs, in the font's own units; 0 when either is missing.
  int64_t kerning(FontStyle style, unsigned left, unsigned right) const;
  std::optional<Glyph> render(FontStyle style, char32_t c);

 private:
  struct CloseLibrary {
    void operator()(FT_LibraryRec_* library) const;
  };

  bool _loadFace(FontStyle style, const Any& path, int size);
  FT_FaceRec_* _face(FontStyle style) const { return _faces[static_cast<int>(style)]; }

  std::unique_ptr<FT_LibraryRec_, CloseLibrary> _library;
  std::array<FT_FaceRec_*, 3> _faces{};  ///< The library owns them.
};
