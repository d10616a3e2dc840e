#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/captions/subtitles.h"

struct ParsedSubtitles {
  std::vector<OvSubtitle> subtitles;
  bool damaged = false;  ///< A SUB entry had to be left out.
};

/// The text after a byte-order mark as UTF-8; without a mark, the bytes as they are.
std::string decodeSubtitleFile(std::string_view bytes);

ParsedSubtitles parseSrt(std::string_view text);
ParsedSubtitles parseSub(std::string_view text, const OvFramerate& rate);
