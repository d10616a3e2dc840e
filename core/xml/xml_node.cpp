/*
 * Keeps an XML element as a node that owns its children, so that copying or destroying it covers
 * the whole subtree. Nodes enter a tree through the constructor's `parent` or through
 * `insertChild`; the raw pointers handed out by `child` and `children` carry no ownership. The
 * text is stored as bytes and becomes a String or a WString only in `rawData`. Beside it,
 * `_capacity` is a mere number that `addRawData` raises and `sprintf` obeys.
 */
#include "core/xml/xml_node.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/base/detail/varargs.h"
#include "core/base/exception.h"
#include "core/base/text.h"
#include "core/value/detail/dict_keys.h"
#include "core/xml/detail/xml_text.h"

XmlNode::XmlNode(const char* name, const char** attrs, XmlNode* parent, const char* text) {
  if (name) _name = fileText(name);
  std::vector<std::string_view> keys;
  // Stops at the first null, so a name without a value is dropped. Key i has its value at 2 * i +
  // 1: key 1 at `attrs[3]`.
  for (const char** pair = attrs; pair && pair[0] && pair[1]; pair += 2) keys.emplace_back(pair[0]);
  // In the dictionary's order each lands at its end, so that an element with many attributes costs n log n.
  for (const size_t i : dictKeyOrder(keys)) _attrs.set(keys[i], fileText(attrs[2 * i + 1]));
  if (text) addRawData(text);
  // Last, and not through addChild, which would delete this unfinished node if the list could not grow.
  if (parent) parent->_children.emplace_back(this);
}

XmlNode::XmlNode(const XmlNode& other)
    : _text(other._text), _capacity(other._capacity), _attrs(other._attrs), _name(other._name) {
  _children.reserve(other._children.size());
  for (const auto& node : other._children) _children.push_back(std::make_unique<XmlNode>(*node));
}

XmlNode& XmlNode::operator=(const XmlNode& other) {
  // Replacing `_children` destroys the old ones, `other` perhaps among them. A copy that fails
  // also leaves this node as it was.
  XmlNode copy(other);  // `other` may be a descendant.
  _text = std::move(copy._text);
  _capacity = copy._capacity;
  _attrs = std::move(copy._attrs);
  _name = std::move(copy._name);
  _children = std::move(copy._children);
  return *this;
}

XmlNode::~XmlNode() = default;

const char* XmlNode::name() const { return _name.asString(); }

bool XmlNode::hasName(const char* name) const { return _name == name; }

void XmlNode::setName(const char* text) { _name = text ? Any(text) : Any(); }

void XmlNode::stripXMLNamespace(bool recursive) {
  if (const std::string full = _name.utf8(); std::ranges::count(full, ':') == 1) {
    const std::string local = full.substr(full.find(':') + 1);
    // A name that `setName` stored narrow stays narrow, even with non-ASCII bytes, and so can
    // still be written; `fileText` would make it a WString.
    _name = _name.isString() ? Any(local) : fileText(local);
  }
  if (!recursive) return;
  for (const auto& node : _children) node->stripXMLNamespace(true);
}

const Any& XmlNode::getAttr(const char* key) const { return _attrs[key]; }

void XmlNode::setAttr(const char* key, const Any& value) { _attrs.set(key, value); }

Any XmlNode::rawData() const { return fileText(_text); }

void XmlNode::addRawData(const char* bytes, int len) {
  if (!bytes) return;
  const size_t count = len < 0 ? std::strlen(bytes) : static_cast<size_t>(len);
  // Keeps the size within what `dataSize` can return as an int.
  OV_ASSERT(_text.size() + count < INT_MAX, "XML text too long");
  // Adding 600 bytes to a new node gives 600 + 2 * 512 = 1624, after which `sprintf` keeps up to
  // 1623 bytes.
  if (_text.size() + count >= _capacity - 1) _capacity = count + 2 * _capacity;
  _text.append(bytes, count);
}

void XmlNode::sprintf(const char* format, ...) {
  std::string text;
  // Formatted in full before `_text` changes, so an argument may point to this node's own
  // `data()`.
  OV_WITH_VARARGS(format, text = ovFormatV(format, args));
  _text.assign(text.c_str(), strnlen(text.c_str(), _capacity - 1));
}

void XmlNode::trimRaw(bool recursive, const AnyVector& chars, bool left, bool right) {
  if (recursive) {
    for (const auto& node : _children) node->trimRaw(true, chars, left, right);
  }
  if (!_text.empty()) _text = OvText::trim(_text, chars, left, right).utf8();
}

XmlNode* XmlNode::child(int i) const {
  OV_ASSERT(i >= 0 && i < nrChildren());
  return _children[i].get();
}

XmlNode* XmlNode::child(const char* name) const {
  const auto found = std::ranges::find_if(_children, [name](const auto& node) { return node->hasName(name); });
  return found == _children.end() ? nullptr : found->get();
}

std::vector<XmlNode*> XmlNode::children() const {
  // Children may be added or removed during a walk over this list, but the pointer to a deleted
  // child dangles.
  std::vector<XmlNode*> nodes(_children.size());
  std::ranges::transform(_children, nodes.begin(), [](const auto& node) { return node.get(); });
  return nodes;
}

void XmlNode::addChild(XmlNode* node) { insertChild(node, -1); }

void XmlNode::insertChild(XmlNode* node, int pos) {
  if (!node) return;
  // Owned from here on, so the node is freed, not leaked, if the check or the insertion throws.
  std::unique_ptr<XmlNode> owned(node);
  OV_ASSERT(pos >= -1 && pos <= nrChildren());
  _children.insert(pos == -1 ? _children.end() : _children.begin() + pos, std::move(owned));
}

void XmlNode::deleteChild(XmlNode* node) {
  // Compares addresses, and frees the match with its subtree; `node` must not be used afterwards.
  std::erase_if(_children, [node](const auto& owned) { return owned.get() == node; });
}

void XmlNode::deleteChildren() { _children.clear(); }

void XmlNodeStack::push(XmlNode* node) { append(node); }

XmlNode* XmlNodeStack::pop() {
  XmlNode* top = back();
  // Takes only the pointer off the stack; the node itself lives on.
  remove(size() - 1);
  return top;
}
