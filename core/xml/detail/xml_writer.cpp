/*
 * Turns a node and its descendants into XML text, indented or compact, and sends it to a stdio
 * stream. Both forms share the tag helpers and build the whole text in memory, so nothing reaches
 * the stream before the tree has been walked. `nodeSize` adds up the compact form without building
 * it.
 */
#include "core/xml/detail/xml_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/base/detail/ascii.h"
#include "core/base/status.h"
#include "core/xml/detail/xml_text.h"

namespace {

constexpr size_t kBlanksPerLevel = 2;

// The start and the end tag both ask this, so they agree on `<a/>`. Blanks alone count as content:
// the compact form of such a node is `<a></a>`.
bool isEmpty(const XmlNode& node) { return node.nrChildren() == 0 && node.dataSize() == 0; }

std::string_view textOf(const XmlNode& node) { return {node.data(), static_cast<size_t>(node.dataSize())}; }

void appendStartTag(std::string& out, const XmlNode& node) {
  out.append("<").append(node.name());
  for (const auto& [key, value] : node.attrs()) {
    out.append(" ").append(key).append("=\"");
    appendEscaped(out, value.utf8(), XmlPlace::Attribute);
    out += '"';
  }
  out += isEmpty(node) ? "/>" : ">";
}

void appendEndTag(std::string& out, const XmlNode& node) {
  if (!isEmpty(node)) out.append("</").append(node.name()).append(">");
}

int put(const std::string& text, void* file) {
  const bool written = std::fwrite(text.data(), 1, text.size(), static_cast<std::FILE*>(file)) == text.size();
  return written ? OV_OK : OV_ERR_FILE_WRITE;
}

}  // namespace

void appendIndented(std::string& out, const XmlNode& node, int level) {
  if (!node.name()) return;
  // `max` keeps a negative level from wrapping round as a size. From level -1, the node and its
  // children both start in the first column.
  const size_t indent = kBlanksPerLevel * std::max(level, 0);
  const bool hasChildren = node.nrChildren() > 0;
  out.append(indent, ' ');
  appendStartTag(out, node);
  if (hasChildren) out += '\n';
  for (const XmlNode* child : node.children()) appendIndented(out, *child, level + 1);
  // A node holds its text as one string, so the text follows the children wherever it stood in a
  // file.
  appendEscaped(out, textOf(node), XmlPlace::Content);
  if (hasChildren) out.append(indent, ' ');
  appendEndTag(out, node);
  out += '\n';
}

void appendCompact(std::string& out, const XmlNode& node) {
  if (!node.name()) return;
  appendStartTag(out, node);
  for (const XmlNode* child : node.children()) appendCompact(out, *child);
  appendEscaped(out, trimAsciiSpace(textOf(node)), XmlPlace::Content);
  appendEndTag(out, node);
}

int XmlNode::write(void* file, int level) const {
  // The appenders skip an unnamed node silently, which would end here as an empty write and OV_OK.
  if (!name()) return OV_ERR_FAILED;
  std::string text;
  appendIndented(text, *this, level);
  return put(text, file);
}

int XmlNode::writeWithoutIndent(void* file) const {
  if (!name()) return OV_ERR_FAILED;
  std::string text;
  appendCompact(text, *this);
  return put(text, file);
}

unsigned int XmlNode::nodeSize() const {
  if (!name()) return 0;
  const size_t nameLength = std::strlen(name());
  // `<a/>` counts 1 + 3 = 4, and `<a>x</a>` counts 2 * 1 + 5 + 1 = 8. An attribute ` b="1"` adds 1
  // + 1 + 4 = 6.
  size_t size = isEmpty(*this) ? nameLength + std::strlen("</>") : 2 * nameLength + std::strlen("<></>");
  size += trimAsciiSpace(_text).size();
  for (const auto& [key, value] : _attrs) size += key.size() + value.utf8().size() + std::strlen(" =\"\"");
  for (const auto& node : _children) size += node->nodeSize();
  return static_cast<unsigned int>(size);
}
