#pragma once

// The rules for names and texts in XML files.

#include <optional>
#include <string>
#include <string_view>

#include "core/value/any.h"
#include "core/xml/xml_node.h"

/// UTF-8 from a file: a String when it is ASCII, else a WString.
Any fileText(std::string_view utf8);

/// Whether the parser takes `document`, whole, as well-formed.
bool parsesAsXml(std::string_view document);

/// Whether the parser would take this as the name of an element.
bool isXmlName(std::string_view name);

/// Whether XML 1.0 carries `text` as it stands: UTF-8 of none but the characters that XML allows.
bool isXmlText(std::string_view text);

enum class XmlPlace { Content, Attribute };

/// Appends `text` so that it is parsed back unchanged; what XML cannot hold becomes U+FFFD.
void appendEscaped(std::string& out, std::string_view text, XmlPlace place);

/// The number at the start of an attribute; nothing unless the attribute is there as narrow text.
std::optional<int> intAttr(const XmlNode* node, const char* key);
void setIntAttr(XmlNode* node, const char* key, long long value);

/// A new last child of `parent`, which owns it. Unlike the constructor it keeps any name narrow, and so writable.
XmlNode* addXmlElement(XmlNode* parent, const char* name = nullptr);
/// The same, with `text` as its content.
XmlNode* addXmlText(XmlNode* parent, const char* name, const std::string& text);
