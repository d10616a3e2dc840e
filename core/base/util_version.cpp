// The members of OvUtil that describe this build. The build defines VELMORA_VERSION for this file alone.

#include <array>
#include <string_view>

#include "core/base/util.h"

namespace {

/// "yyyy-mm-dd" from the compiler's "Mmm dd yyyy", whose day is padded with a blank.
constexpr std::array<char, 11> isoDate(std::string_view date) {
  constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const size_t month = kMonths.find(date.substr(0, 3)) / 3 + 1;
  const char monthTens = char('0' + month / 10);
  const char monthOnes = char('0' + month % 10);
  const char dayTens = date[4] == ' ' ? '0' : date[4];
  return {date[7], date[8], date[9], date[10], '-', monthTens, monthOnes, '-', dayTens, date[5], '\0'};
}

static_assert(std::string_view(isoDate("Nov  5 2024").data()) == "2024-11-05");

constexpr std::array kBuildDate = isoDate(__DATE__);

}  // namespace

const char* OvUtil::libraryVersion() { return VELMORA_VERSION; }

const char* OvUtil::buildDate() { return kBuildDate.data(); }

const char* OvUtil::buildPlatform() { return "Linux x64"; }
