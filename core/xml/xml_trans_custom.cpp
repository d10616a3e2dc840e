/*
 * Writes dictionary entries as elements named by their keys, with the kind moved into an
 * attribute, and reads that layout back. Writing lets the base class build the standard element
 * first and then relabels it; nested dictionaries come back here through the virtual DictToXml.
 * Reading runs through parseItem, which chooses a reader from the kind word, and XmlToDict, which
 * calls parseItem for the children. A dictionary in the standard layout is handed to the base
 * class.
 */
#include "core/xml/detail/value_forms.h"
#include "core/xml/detail/xml_text.h"
#include "core/xml/xml_trans.h"

namespace {

constexpr const char* kTypeAttr = "type";
/// Where a bit rate's own "type" goes when the kind of the entry takes that attribute.
constexpr const char* kBitrateTypeAttr = "bitrateType";

/// An entry of this form whose key is "key" has a type; the "key" element of the standard form has none.
bool isStandardForm(const XmlNode* node) {
  return node->nrChildren() > 0 && node->child(0)->hasName(kKeyElement) && !node->child(0)->getAttr(kTypeAttr);
}

void writeClass(const char* className, XmlNode* node) {
  if (canNameDictElement(className)) {
    node->setName(className);
  } else {
    node->setAttr("class", className);
  }
}

}  // namespace

void XmlTransCustomDict::XmlToAny(const XmlNode* node, Any& value) {
  parseItem(node, value, node->nameValue().utf8().c_str());
}

void XmlTransCustomDict::XmlToDict(const XmlNode* node, AnyDict& dict) {
  // The element's name is only a first guess at the class; parseItem may replace it afterwards
  // with the word from the type attribute.
  if (!node->hasName(kDictElement)) dict.set(kClassKey, node->nameValue().toString());
  if (isStandardForm(node)) return XmlTrans::XmlToDict(node, dict);
  readDictAttributes(node, dict);
  for (const XmlNode* entry : node->children()) {
    parseItem(entry, dict.set(entry->nameValue().utf8(), Any()), entry->getAttr(kTypeAttr).utf8().c_str());
  }
}

void XmlTransCustomDict::DictToXml(const AnyDict& dict, XmlNode* node) {
  for (const auto& [key, value] : dict) {
    // The key becomes an element name below, so one that is no XML name has nowhere to go.
    if (!isXmlName(key) || writeDictAttribute(key, value, node)) continue;
    if (key == kClassKey && value.isString()) {
      writeClass(value.asString(), node);
      continue;
    }
    XmlNode* entry = addXmlElement(node);
    XmlTrans::AnyToXml(value, entry);
    // These three steps depend on their order: the bit rate's own type is saved before the kind
    // overwrites it, and the kind is read from the name before the key replaces that. An Int32 5
    // under "width" starts as an i32 element and ends as a width element with type "i32".
    if (value.isBitrate()) entry->setAttr(kBitrateTypeAttr, entry->getAttr(kTypeAttr));
    entry->setAttr(kTypeAttr, entry->nameValue());
    entry->setName(key.c_str());
  }
  if (!node->name()) node->setName(kDictElement);
}

void XmlTransCustomDict::parseItem(const XmlNode* node, Any& value, const char* type) {
  const std::string_view word = type ? type : "";
  const ValueForm* form = findValueForm(word);
  if (word.empty() || word == kInvalidElement) {
    value.invalidate();
  } else if (!form) {
    value = AnyDict();
    XmlToDict(node, value.asDict());
    // XmlToDict has just set the class to the element's name, which here is the key. An element
    // size with type "Foo" therefore changes from class size to class Foo, unless a "class"
    // attribute holds the real one.
    if (word != kDictElement && !node->getAttr("class").isText()) value.asDict().set(kClassKey, word);
  } else if (form->type == Any::Type::Vector) {
    // parseVector knows a dictionary that has a class only in the standard form.
    value = AnyVector();
    for (const XmlNode* item : node->children()) XmlTransCustomDict::XmlToAny(item, value.asVector().append(Any()));
  } else if (form->type == Any::Type::Bitrate && node->getAttr(kBitrateTypeAttr)) {
    // The node is const and parseBitrate looks for the bit rate's type under "type", so a copy
    // gets the standard attribute back.
    XmlNode standard(*node);
    standard.setAttr(kTypeAttr, node->getAttr(kBitrateTypeAttr));
    parseBitrate(&standard, value);
  } else {
    (this->*form->parse)(node, value);
  }
}
