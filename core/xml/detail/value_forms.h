#pragma once

// What the standard and the custom form of a dictionary have in common.

#include <string_view>

#include "core/xml/xml_trans.h"

inline constexpr const char* kClassKey = "__class__";
inline constexpr const char* kVersionKey = "__version__";
inline constexpr const char* kDictElement = "dict";
inline constexpr const char* kKeyElement = "key";
inline constexpr const char* kInvalidElement = "inv";

/// How one kind of value, other than a dictionary or the invalid value, is read and written.
struct ValueForm {
  Any::Type type;
  const char* element;
  void (XmlTrans::*parse)(const XmlNode*, Any&);
  void (XmlTrans::*write)(const Any&, XmlNode*);
};

// Null when there is none.
const ValueForm* findValueForm(Any::Type type);
const ValueForm* findValueForm(std::string_view element);

/// Whether an element of that name is read back as a dictionary of that class.
bool canNameDictElement(std::string_view className);

/// Writes a "name" or "__version__" entry that is text as its attribute; false for any other entry.
bool writeDictAttribute(std::string_view key, const Any& value, XmlNode* node);
/// Reads the attributes "class", "version" and "name" into their entries.
void readDictAttributes(const XmlNode* node, AnyDict& dict);
