#include "tests/support/values.h"

#include <iomanip>
#include <utility>

#include "core/base/format.h"

namespace {

std::string realText(double value) {
  const std::string text = ovFormat("%.17g", value);
  return text.find_first_not_of("-0123456789") == text.npos ? text + ".0" : text;
}

std::string genericText(const Any& value) {
  if (value.isPointer()) return ovFormat("Pointer(%p)", value.asGeneric());
  std::string digits;
  for (uint8_t byte : value.asBytes()) digits += ovFormat("%02x", byte);
  return "Bytes(" + digits + ")";
}

}  // namespace

void PrintTo(const Any& value, std::ostream* out) {
  if (!value.isValid()) *out << "Invalid";
  if (value.isInt()) *out << value.toInt64() << (value.isInt64() ? "LL" : "");
  if (value.isFloat()) *out << realText(value.asDouble());
  if (value.isText()) *out << (value.isWString() ? "u" : "") << std::quoted(value.utf8());
  if (value.isGeneric()) *out << genericText(value);
  if (value.isDict()) PrintTo(value.asDict(), out);
  if (value.isVector()) PrintTo(value.asVector(), out);
  if (value.isFramerate()) PrintTo(value.asFramerate(), out);
  if (value.isPoint()) PrintTo(value.asPoint(), out);
  if (value.isRect()) PrintTo(value.asRect(), out);
  if (value.isBitrate()) PrintTo(value.asBitrate(), out);
  if (value.isPair()) PrintTo(value.asPair(), out);
  if (value.isMediaTime()) PrintTo(value.asMediaTime(), out);
}

void PrintTo(const AnyDict& dict, std::ostream* out) {
  *out << '{';
  for (const char* separator = ""; const auto& [key, value] : dict) {
    *out << std::exchange(separator, ", ") << std::quoted(key) << ": ";
    PrintTo(value, out);
  }
  *out << '}';
}

void PrintTo(const AnyVector& vector, std::ostream* out) {
  *out << '[';
  for (const char* separator = ""; const Any& element : vector) {
    *out << std::exchange(separator, ", ");
    PrintTo(element, out);
  }
  *out << ']';
}

void PrintTo(const MediaTime& time, std::ostream* out) {
  *out << ovFormat("MediaTime(%lld, %lld)", time.ticks(), time.scale());
}

void PrintTo(const OvBitrate& bitrate, std::ostream* out) {
  *out << ovFormat("Bitrate(type %d, target %d, min %d, max %d, mode %d)", bitrate.type, bitrate.target, bitrate.min,
                   bitrate.max, bitrate.mode);
}

void PrintTo(const OvFramerate& rate, std::ostream* out) {
  *out << ovFormat("Framerate(%d/%d, interlaced %d, df %d, pulldown %d)", rate.rate().num, rate.rate().den,
                   rate.interlaced(), rate.df(), rate.pulldown());
}

void PrintTo(const OvPoint& point, std::ostream* out) { *out << ovFormat("Point(%d, %d)", point.x(), point.y()); }

void PrintTo(const OvRatio& ratio, std::ostream* out) { *out << ratio.num << '/' << ratio.den; }

void PrintTo(const OvRect& rect, std::ostream* out) {
  *out << ovFormat("Rect(%d, %d, %d, %d)", rect.left(), rect.top(), rect.right(), rect.bottom());
}

void PrintTo(const OvTime& time, std::ostream* out) {
  *out << time.pprint().utf8() << ovFormat(".%03d", time.microseconds);
}

void PrintTo(const OvTimecode& timecode, std::ostream* out) {
  *out << timecode.pprint(timecode.df()) << (timecode.field() ? " (second field)" : "");
}

void PrintTo(const Pair& pair, std::ostream* out) { *out << ovFormat("Pair(%d, %d)", pair.first, pair.second); }
