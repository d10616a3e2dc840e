#pragma once

#include <string_view>

enum class FontStyle { Regular, Italic, Bold };

struct StyleTag {
  std::u32string_view text;
  FontStyle style;  ///< Of what follows the tag.
};

inline constexpr StyleTag kStyleTags[] = {{U"<i>", FontStyle::Italic},
                                          {U"<b>", FontStyle::Bold},
                                          {U"</i>", FontStyle::Regular},
                                          {U"</b>", FontStyle::Regular}};

/// The tag that the text starts with, or null.
inline const StyleTag* leadingStyleTag(std::u32string_view text) {
  for (const StyleTag& tag : kStyleTags) {
    if (text.starts_with(tag.text)) return &tag;
  }
  return nullptr;
}
