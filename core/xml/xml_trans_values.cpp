// The elements of the values that hold no other values.

#include <optional>

#include "core/base/dbg_log.h"
#include "core/base/detail/c_locale.h"
#include "core/value/bitrate.h"
#include "core/value/framerate.h"
#include "core/value/geometry.h"
#include "core/value/media_time.h"
#include "core/xml/detail/hex_runs.h"
#include "core/xml/detail/value_forms.h"
#include "core/xml/detail/xml_text.h"
#include "core/xml/xml_trans.h"

namespace {

// Reading and writing share this table, so a row added here works in both directions. A type
// without a row is written as its number.
constexpr struct {
  int type;
  const char* word;
} kBitrateTypes[] = {
    {OV_BITRATE_CBR, "cbr"}, {OV_BITRATE_VBR, "vbr"}, {OV_BITRATE_CQT, "cqt"}, {OV_BITRATE_CQT_STRICT, "cqt_strict"}};

/// Written only when they are not 0.
constexpr struct {
  // The member pointer lets one row serve both to fill the field and to write it.
  const char* attribute;
  int OvBitrate::*member;
} kBitrateNumbers[] = {
    {"target", &OvBitrate::target}, {"min", &OvBitrate::min}, {"max", &OvBitrate::max}, {"mode", &OvBitrate::mode}};

// The result of the lookup is used unchecked, so the type passed must have a value form. XmlToAny
// finds its reader in the same forms, which keeps written names readable.
void nameAs(XmlNode* node, Any::Type type) { node->setName(findValueForm(type)->element); }

// Returns the fallback, and logs the given text at debug level, when intAttr yields no number. The
// element is still read.
int framerateAttr(const XmlNode* node, const char* key, int fallback, const char* missing) {
  const std::optional<int> number = intAttr(node, key);
  if (!number) ov_dbg()->debug("[xmlnode] Invalid framerate node, %s", missing);
  return number.value_or(fallback);
}

long long int64Attr(const XmlNode* node, const char* key) { return parseInt64(node->getAttr(key).asString("")); }

}  // namespace

void XmlTrans::parseInt32(const XmlNode* node, Any& value) { value = parseInt(node->data()); }

void XmlTrans::fromInt32(const Any& value, XmlNode* node) {
  nameAs(node, Any::Type::Int32);
  node->sprintf("%d", value.asInt32());
}

// The leading :: selects the free function; without it the name would find this member function.
void XmlTrans::parseInt64(const XmlNode* node, Any& value) { value = ::parseInt64(node->data()); }

void XmlTrans::fromInt64(const Any& value, XmlNode* node) {
  nameAs(node, Any::Type::Int64);
  node->sprintf("%lld", value.asInt64());
}

void XmlTrans::parseFloat(const XmlNode* node, Any& value) { value = parseDouble(node->data()); }

void XmlTrans::fromFloat(const Any& value, XmlNode* node) {
  nameAs(node, Any::Type::Float);
  // Six decimals are kept whatever the magnitude: 0.1234567 becomes 0.123457, and 0.0000001
  // becomes 0.000000, which reads back as zero.
  node->sprintf("%f", value.asDouble());
}

void XmlTrans::parseString(const XmlNode* node, Any& value) { value = node->rawData().toString(); }

void XmlTrans::fromString(const Any& value, XmlNode* node) {
  nameAs(node, Any::Type::String);
  node->addRawData(value.utf8().c_str());
}

void XmlTrans::parseWString(const XmlNode* node, Any& value) { value = node->rawData().toWString(); }

void XmlTrans::fromWString(const Any& value, XmlNode* node) {
  nameAs(node, Any::Type::WString);
  // Wide text is stored as UTF-8, just as in fromString, so only the element's name tells the
  // reader which of the two string kinds to build.
  node->addRawData(value.utf8().c_str());
}

// Reverses encodeHexRuns, which fromGeneric uses to carry the bytes as text.
void XmlTrans::parseGeneric(const XmlNode* node, Any& value) { value = decodeHexRuns(node->data()); }

void XmlTrans::fromGeneric(const Any& value, XmlNode* node) {
  nameAs(node, Any::Type::Generic);
  node->addRawData(encodeHexRuns(value.asBytes()).c_str());
}

// Each attribute falls back on its own, so the result is a frame rate even for an element without
// attributes, which gives 25/1, progressive, without pulldown. With only num="30" the ratio is
// built from 30 and 1.
void XmlTrans::parseFramerate(const XmlNode* node, Any& value) {
  const int num = framerateAttr(node, "num", 25, "missing'num'");
  const int den = framerateAttr(node, "denom", 1, "missing 'denom'");
  const int df = framerateAttr(node, "df", 0, "missing 'df'");
  const int interlaced = framerateAttr(node, "interlaced", OV_PROGRESSIVE, "missing 'interlaced'");
  const int pulldown = framerateAttr(node, "pulldown", OV_PULLDOWN_NONE, "missing 'pulldown'");
  // Any number other than 0 counts as true for df.
  value = OvFramerate(OvRatio(num, den), interlaced, df != 0, pulldown);
}

// Writes all five attributes, defaults included, so that reading does not have to fall back and
// log.
void XmlTrans::fromFramerate(const Any& value, XmlNode* node) {
  const OvFramerate& rate = value.asFramerate();
  nameAs(node, Any::Type::Framerate);
  setIntAttr(node, "num", rate.rate().num);
  setIntAttr(node, "denom", rate.rate().den);
  setIntAttr(node, "df", rate.df());
  setIntAttr(node, "interlaced", rate.interlaced());
  setIntAttr(node, "pulldown", rate.pulldown());
}

void XmlTrans::parsePoint(const XmlNode* node, Any& value) {
  const auto x = intAttr(node, "x");
  const auto y = intAttr(node, "y");
  // Both coordinates are required: x="3" alone gives the invalid value, not a point at (3, 0).
  value = x && y ? Any(OvPoint(*x, *y)) : Any();
}

void XmlTrans::fromPoint(const Any& value, XmlNode* node) {
  nameAs(node, Any::Type::Point);
  setIntAttr(node, "x", value.asPoint().x());
  setIntAttr(node, "y", value.asPoint().y());
}

void XmlTrans::parseRect(const XmlNode* node, Any& value) {
  const auto left = intAttr(node, "left");
  const auto top = intAttr(node, "top");
  const auto right = intAttr(node, "right");
  const auto bottom = intAttr(node, "bottom");
  // As with a point, one missing edge makes the whole value invalid. The constructor takes the
  // edges in the order left, top, right, bottom.
  value = left && top && right && bottom ? Any(OvRect(*left, *top, *right, *bottom)) : Any();
}

void XmlTrans::fromRect(const Any& value, XmlNode* node) {
  const OvRect& rect = value.asRect();
  nameAs(node, Any::Type::Rect);
  setIntAttr(node, "left", rect.left());
  setIntAttr(node, "top", rect.top());
  setIntAttr(node, "right", rect.right());
  setIntAttr(node, "bottom", rect.bottom());
}

void XmlTrans::parseBitrate(const XmlNode* node, Any& value) {
  const Any& typeText = node->getAttr("type");
  // The type is the one attribute that a bit rate cannot do without.
  if (!typeText.isString()) return value.invalidate();
  OvBitrate bitrate;
  // The text is first taken as a number, and a matching word then overrides it. So "7" stays 7,
  // while "vbr" ends as OV_BITRATE_VBR whatever parseInt made of it.
  bitrate.type = parseInt(typeText.asString());
  for (const auto& [type, word] : kBitrateTypes) {
    if (typeText == word) bitrate.type = type;
  }
  // A missing number reads as 0, which is what lets fromBitrate leave zeros out.
  for (const auto& [attribute, member] : kBitrateNumbers) bitrate.*member = intAttr(node, attribute).value_or(0);
  value = bitrate;
}

void XmlTrans::fromBitrate(const Any& value, XmlNode* node) {
  const OvBitrate& bitrate = value.asBitrate();
  nameAs(node, Any::Type::Bitrate);
  // The number is the fallback for a type without a word; a match in the loop below replaces it
  // under the same attribute.
  setIntAttr(node, "type", bitrate.type);
  for (const auto& [type, word] : kBitrateTypes) {
    if (bitrate.type == type) node->setAttr("type", word);
  }
  for (const auto& [attribute, member] : kBitrateNumbers) {
    if (bitrate.*member != 0) setIntAttr(node, attribute, bitrate.*member);
  }
}

void XmlTrans::parsePair(const XmlNode* node, Any& value) {
  // Unlike a point, a pair tolerates a missing half: first="4" alone reads as (4, 0).
  value = Pair(intAttr(node, "first").value_or(0), intAttr(node, "second").value_or(0));
}

void XmlTrans::fromPair(const Any& value, XmlNode* node) {
  nameAs(node, Any::Type::Pair);
  setIntAttr(node, "first", value.asPair().first);
  setIntAttr(node, "second", value.asPair().second);
}

void XmlTrans::parseMediaTime(const XmlNode* node, Any& value) {
  const long long scale = int64Attr(node, "scale");
  // A scale below 1 makes the value invalid whatever the ticks are, so ticks="90000" with
  // scale="0" yields no time. The ticks are only parsed once the scale has passed.
  value = scale >= 1 ? Any(MediaTime(int64Attr(node, "ticks"), scale)) : Any();
}

// The time is stored as two whole numbers, so it does not lose digits as a Float does.
void XmlTrans::fromMediaTime(const Any& value, XmlNode* node) {
  nameAs(node, Any::Type::MediaTime);
  setIntAttr(node, "ticks", value.asMediaTime().ticks());
  setIntAttr(node, "scale", value.asMediaTime().scale());
}
