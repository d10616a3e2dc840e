#include "core/xml/detail/value_forms.h"

#include <algorithm>

#include "core/xml/detail/xml_text.h"

namespace {

constexpr ValueForm kValueForms[] = {
    {Any::Type::Int32, "i32", &XmlTrans::parseInt32, &XmlTrans::fromInt32},
    {Any::Type::Float, "fl", &XmlTrans::parseFloat, &XmlTrans::fromFloat},
    {Any::Type::String, "str", &XmlTrans::parseString, &XmlTrans::fromString},
    {Any::Type::WString, "wstr", &XmlTrans::parseWString, &XmlTrans::fromWString},
    {Any::Type::Vector, "vec", &XmlTrans::parseVector, &XmlTrans::fromVector},
    {Any::Type::Int64, "i64", &XmlTrans::parseInt64, &XmlTrans::fromInt64},
    {Any::Type::Generic, "gen", &XmlTrans::parseGeneric, &XmlTrans::fromGeneric},
    {Any::Type::Framerate, "framerate", &XmlTrans::parseFramerate, &XmlTrans::fromFramerate},
    {Any::Type::Point, "pt", &XmlTrans::parsePoint, &XmlTrans::fromPoint},
    {Any::Type::Rect, "rect", &XmlTrans::parseRect, &XmlTrans::fromRect},
    {Any::Type::Bitrate, "bitrate", &XmlTrans::parseBitrate, &XmlTrans::fromBitrate},
    {Any::Type::Pair, "pair", &XmlTrans::parsePair, &XmlTrans::fromPair},
    {Any::Type::MediaTime, "mediatime", &XmlTrans::parseMediaTime, &XmlTrans::fromMediaTime},
};

constexpr struct {
  const char* key;
  const char* attribute;
} kDictAttributes[] = {{kClassKey, "class"}, {kVersionKey, "version"}, {"name", "name"}};

const ValueForm* formOrNull(const ValueForm* found) { return found == std::end(kValueForms) ? nullptr : found; }

}  // namespace

const ValueForm* findValueForm(Any::Type type) {
  return formOrNull(std::ranges::find(kValueForms, type, &ValueForm::type));
}

const ValueForm* findValueForm(std::string_view element) {
  return formOrNull(std::ranges::find(kValueForms, element, &ValueForm::element));
}

bool canNameDictElement(std::string_view className) {
  return isXmlName(className) && className != kDictElement && className != kInvalidElement && !findValueForm(className);
}

bool writeDictAttribute(std::string_view key, const Any& value, XmlNode* node) {
  if (key == kClassKey || !value.isText()) return false;
  for (const auto& entry : kDictAttributes) {
    if (key != entry.key) continue;
    node->setAttr(entry.attribute, value);
    return true;
  }
  return false;
}

void readDictAttributes(const XmlNode* node, AnyDict& dict) {
  for (const auto& [key, attribute] : kDictAttributes) {
    if (const Any& text = node->getAttr(attribute); text.isText()) dict.set(key, text.toString());
  }
}
