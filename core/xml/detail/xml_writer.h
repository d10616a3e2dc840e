#pragma once

#include <string>

#include "core/xml/xml_node.h"

// The texts of XmlNode::write and XmlNode::writeWithoutIndent, with LF line ends.

void appendIndented(std::string& out, const XmlNode& node, int level);
void appendCompact(std::string& out, const XmlNode& node);
