/*
 * Opens a regular, an italic and a bold face with FreeType and answers for glyph numbers, kerning
 * and rendered bitmaps in a chosen style. The other calls use the faces that load fills in without
 * testing them, so load must have succeeded first. Closing the library closes its faces too, which
 * is why no face is freed on its own. A face has one glyph slot, and the next render in that style
 * overwrites its bitmap.
 */
#include "core/captions/detail/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "core/arch/detail/file_system.h"
#include "core/base/file.h"
#include "core/base/log_buffer.h"

void Fonts::CloseLibrary::operator()(FT_Library library) const { FT_Done_FreeType(library); }

bool Fonts::load(const OvTextRenderingOptions& options) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != FT_Err_Ok) {
    ov_log()->error("Failed to initialize freetype library");
    return false;
  }
  // Owned from here on, so the library is closed even if a face fails below. On a second load this
  // also closes the previous library together with its faces.
  _library.reset(library);
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(library, &major, &minor, &patch);
  ov_log()->info("Freetype library version %d.%d.%d initialized", major, minor, patch);

  // A path that is not text means the regular file is used for that style. A path that is text but
  // cannot be opened makes the whole load fail.
  const auto loadOrRegular = [&](FontStyle style, const Any& path) {
    return _loadFace(style, path.isText() ? path : options.fontdir_regular, options.charSizePt);
  };
  return loadOrRegular(FontStyle::Regular, options.fontdir_regular) &&
         loadOrRegular(FontStyle::Italic, options.fontdir_italic) &&
         loadOrRegular(FontStyle::Bold, options.fontdir_bold);
}

bool Fonts::_loadFace(FontStyle style, const Any& path, int size) {
  FT_Face& face = _faces[static_cast<int>(style)];
  const FT_Error error = path.isText() && OvFile::isFile(path)
                             ? FT_New_Face(_library.get(), systemPath(path).c_str(), 0, &face)
                             : FT_Err_Cannot_Open_Resource;
  if (error == FT_Err_Unknown_File_Format) {
    ov_log()->info("Unsupported font type");
  } else if (error != FT_Err_Ok) {
    ov_log()->info("Failed to load font file '%s'", path.utf8().c_str());
  } else if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != FT_Err_Ok) {
    ov_log()->info("Error: no unicode symbols in font file %s", path.utf8().c_str());
  } else {
    // The size is in 64ths of a point, so 50 is passed as 3200. The zeros mean a height equal to
    // the width and 72 dpi, at which a point is a pixel.
    if (FT_Set_Char_Size(face, FT_F26Dot6{size} * 64, 0, 0, 0) != FT_Err_Ok) {
      ov_log()->info("Error setting char size to: %dpt 72dpi (default)", size);
    }
    return true;
  }
  return false;
}

unsigned Fonts::glyphIndex(FontStyle style, char32_t c) const { return FT_Get_Char_Index(_face(style), c); }

int64_t Fonts::kerning(FontStyle style, unsigned left, unsigned right) const {
  const FT_Face face = _face(style);
  FT_Vector distance{};
  if (FT_HAS_KERNING(face) && left != 0 && right != 0)
    FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &distance);
  return distance.x;
}

std::optional<Glyph> Fonts::render(FontStyle style, char32_t c) {
  // The bitmaps that some fonts carry for small sizes have one bit a pixel, so the outline is used where there is one.
  const FT_Face face = _face(style);
  if (FT_Load_Char(face, c, FT_LOAD_RENDER | (FT_IS_SCALABLE(face) ? FT_LOAD_NO_BITMAP : 0)) != FT_Err_Ok) {
    return std::nullopt;
  }
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  // A negative pitch would store the rows from the bottom up. A space has no rows and passes,
  // because its advance is still needed.
  if (bitmap.rows > 0 && (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < 0)) return std::nullopt;
  // linearHoriAdvance is 16.16 fixed point: 835584, which is 12.75 pixels, gives 12.
  return Glyph{.coverage = bitmap.buffer,
               .pitch = bitmap.pitch,
               .width = static_cast<int>(bitmap.width),
               .rows = static_cast<int>(bitmap.rows),
               .left = slot->bitmap_left,
               .top = slot->bitmap_top,
               .advance = slot->advance.x,
               .flowWidth = slot->linearHoriAdvance >> 16};
}
