// Dictionaries and lists in the standard form. The other kinds are in xml_trans_values.cpp.

#include "core/xml/xml_trans.h"

#include <string_view>
#include <vector>

#include "core/value/detail/dict_keys.h"

#include "core/xml/detail/value_forms.h"
#include "core/xml/detail/xml_text.h"

namespace {

// Both pointers borrow nodes of the tree being read, so an entry must not outlive that tree.
struct Entry {
  const XmlNode* key;
  const XmlNode* value;
};

/// Sets the entries in the order of their keys, so that a file that lists them in another order takes no longer.
void readEntries(XmlTrans& trans, const std::vector<Entry>& entries, AnyDict& dict) {
  // The views refer to the key text rather than copying it, so the tree has to stay unchanged
  // until the last entry is set.
  std::vector<std::string_view> keys;
  keys.reserve(entries.size());
  for (const Entry& entry : entries) keys.emplace_back(entry.key->data());
  // The entry is created with an invalid value and then filled in place. The qualified call
  // bypasses overrides of XmlToAny, while dictionaries further down still go through the virtual
  // XmlToDict.
  for (const size_t i : dictKeyOrder(keys)) trans.XmlTrans::XmlToAny(entries[i].value, dict.set(keys[i], Any()));
}

/// The older layout: each child holds a key and a value, the value perhaps inside a "val" element.
void readWrappedEntries(XmlTrans& trans, const XmlNode* node, AnyDict& dict) {
  std::vector<Entry> entries;
  for (const XmlNode* entry : node->children()) {
    if (entry->nrChildren() < 2) continue;
    const XmlNode* value = entry->child(1);
    if (value->hasName("val")) {
      // An empty "val" drops the whole entry, key included; it does not set the key to an invalid
      // value.
      if (value->nrChildren() == 0) continue;
      value = value->child(0);
    }
    entries.push_back({entry->child(0), value});
  }
  readEntries(trans, entries, dict);
}

void readKeyedEntries(XmlTrans& trans, const XmlNode* node, AnyDict& dict) {
  std::vector<Entry> entries;
  // The bound leaves room for a value after the key, so a key that comes last is ignored.
  for (int i = 0; i + 1 < node->nrChildren(); ++i) {
    const XmlNode* key = node->child(i);
    // The extra step of i moves past the value, so a value element that is itself named like a key
    // is not taken for the next key. With key a, i32, i32, key b, str, the second i32 is passed
    // over and b still gets its str.
    if (key->hasName(kKeyElement)) entries.push_back({key, node->child(++i)});
  }
  readEntries(trans, entries, dict);
}

// An unnamed node takes the class as its name if it can. The second test then sees the new name,
// so the attribute is added only where name and class still differ.
void writeClass(const char* className, XmlNode* node) {
  if (!node->name() && canNameDictElement(className)) node->setName(className);
  if (!node->hasName(className)) node->setAttr("class", className);
}

}  // namespace

XmlTrans::~XmlTrans() = default;

void XmlTrans::XmlToAny(const XmlNode* node, Any& value) {
  if (const ValueForm* form = findValueForm(node->nameValue().asString(""))) {
    (this->*form->parse)(node, value);
  } else if (node->hasName(kDictElement)) {
    // The value must be a dictionary before asDict is used to fill it.
    value = AnyDict();
    XmlToDict(node, value.asDict());
  } else if (node->hasName(kInvalidElement)) {
    value.invalidate();
  } else {
    parseObject(node, value);
  }
}

void XmlTrans::XmlToDict(const XmlNode* node, AnyDict& dict) {
  readDictAttributes(node, dict);
  // The first child alone decides the layout for all the children.
  if (node->nrChildren() > 0 && node->child(0)->hasName("ent")) {
    readWrappedEntries(*this, node, dict);
  } else {
    readKeyedEntries(*this, node, dict);
  }
}

void XmlTrans::AnyToXml(const Any& value, XmlNode* node) {
  if (const ValueForm* form = findValueForm(value.type())) {
    (this->*form->write)(value, node);
  } else if (value.isDict()) {
    DictToXml(value.asDict(), node);
  } else {
    fromInvalid(value, node);
  }
}

void XmlTrans::DictToXml(const AnyDict& dict, XmlNode* node) {
  for (const auto& [key, value] : dict) {
    if (key.starts_with('#') || writeDictAttribute(key, value, node)) continue;
    // A class that is not a string falls through and is written as an ordinary entry.
    if (key == kClassKey && value.isString()) {
      writeClass(value.asString(), node);
      continue;
    }
    addXmlElement(node, kKeyElement)->addRawData(key.c_str());
    // The new element has no name yet, which lets a nested dictionary name it after its class.
    AnyToXml(value, addXmlElement(node));
  }
  // This waits until after the loop, because the class may turn up at any entry.
  if (!node->name()) node->setName(kDictElement);
}

void XmlTrans::parseVector(const XmlNode* node, Any& value) {
  value = AnyVector();
  for (const XmlNode* item : node->children()) XmlTrans::XmlToAny(item, value.asVector().append(Any()));
}

void XmlTrans::parseObject(const XmlNode* node, Any& value) {
  const bool hasEntries = node->nrChildren() > 0;
  // An unknown name with children is a dictionary only if the first child is a key: a childless
  // Foo gives a dictionary of class Foo, but a Foo that starts with an i32 gives the invalid
  // value.
  if (hasEntries && !node->child(0)->hasName(kKeyElement)) return value.invalidate();
  value = AnyDict(kClassKey, node->nameValue().toString());
  if (hasEntries) {
    XmlToDict(node, value.asDict());
  } else {
    readDictAttributes(node, value.asDict());
  }
}

void XmlTrans::fromVector(const Any& value, XmlNode* node) {
  node->setName(findValueForm(Any::Type::Vector)->element);
  for (const Any& item : value.asVector()) AnyToXml(item, addXmlElement(node));
}

void XmlTrans::fromInvalid(const Any&, XmlNode* node) { node->setName(kInvalidElement); }
