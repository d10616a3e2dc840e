#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/export.h"
#include "core/base/format.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"
#include "core/value/ptr_list.h"

/// One XML element: a name, attributes, a text and the child elements, which it owns. Copies are deep.
///
/// Text that comes from a file (names, attribute values, `rawData()`) is a String when it is ASCII, else a WString.
/// A tree is used by one thread at a time.
class OV_API XmlNode {
 public:
  /// `attrs` alternates names and values and ends with null. A `parent` takes the new node as its last child and
  /// owns it. A name that is not ASCII is stored as a WString, which is not written: give it to `setName` instead.
  explicit XmlNode(const char* name = nullptr, const char** attrs = nullptr, XmlNode* parent = nullptr,
                   const char* text = nullptr);
  XmlNode(const XmlNode& other);
  XmlNode& operator=(const XmlNode& other);
  virtual ~XmlNode();

  /// Null for an unnamed node and for a name that is a WString; `hasName` compares safely.
  const char* name() const;
  /// The name as it is stored: a String, a WString, or invalid.
  const Any& nameValue() const { return _name; }
  bool hasName(const char* name) const;
  /// Null makes the node unnamed.
  void setName(const char* text);
  /// Turns "prefix:name" into "name"; a name with no colon or with several stays.
  void stripXMLNamespace(bool recursive);

  const AnyDict& attrs() const { return _attrs; }
  /// The shared invalid value when there is no such attribute.
  const Any& getAttr(const char* key) const;
  /// The value should be text; any other kind is written as an empty attribute.
  void setAttr(const char* key, const Any& value);

  /// The bytes of the text, followed by a zero; valid until the text changes. In a parsed tree they are UTF-8 and
  /// include the white space between the children.
  const char* data() const { return _text.c_str(); }
  int dataSize() const { return static_cast<int>(_text.size()); }
  /// The text as a String or a WString; "" when there is none.
  Any rawData() const;
  /// Appends to the text; a length of -1 measures `bytes`.
  void addRawData(const char* bytes, int len = -1);
  /// Replaces the text, formatting in the "C" locale. The node does not grow for it: a new one keeps 511 characters.
  void sprintf(const char* format, ...) OV_PRINTF(2, 3);
  /// Removes the characters whose codes `chars` lists, or white space when it is empty, from the ends of the text.
  void trimRaw(bool recursive, const AnyVector& chars = AnyVector::null(), bool left = true, bool right = true);

  int nrChildren() const { return static_cast<int>(_children.size()); }
  /// Asserts that `i` is in range.
  XmlNode* child(int i) const;
  /// The first child of that name, or null.
  XmlNode* child(const char* name) const;
  /// A snapshot, for walking: `for (const XmlNode* node : parent->children())`.
  std::vector<XmlNode*> children() const;
  /// Takes ownership; null is ignored.
  void addChild(XmlNode* node);
  /// Takes ownership; null is ignored. A position of -1 appends.
  void insertChild(XmlNode* node, int pos);
  /// Does nothing when `node` is not a child.
  void deleteChild(XmlNode* node);
  void deleteChildren();

  /// Writes the element to a `FILE*`, one element to a line, indented by two blanks per level. Nodes without a
  /// narrow name are left out, and characters that XML cannot hold become U+FFFD.
  /// Returns OV_ERR_FAILED when this node has no narrow name, OV_ERR_FILE_WRITE when the stream refuses the text.
  int write(void* file, int level) const;
  /// As `write`, without indentation or line breaks and with every text trimmed of white space.
  int writeWithoutIndent(void* file) const;
  /// The number of bytes that `writeWithoutIndent` gives when nothing needs escaping.
  unsigned int nodeSize() const;

 private:
  static constexpr size_t kInitialCapacity = 512;

  std::string _text;
  size_t _capacity = kInitialCapacity;  // Bounds what sprintf keeps; only addRawData raises it.
  AnyDict _attrs;
  Any _name;
  std::vector<std::unique_ptr<XmlNode>> _children;
};

/// A stack of nodes that it does not own.
class OV_API XmlNodeStack : public TPtrList<XmlNode> {
 public:
  void push(XmlNode* node);
  /// Asserts that the stack is not empty.
  XmlNode* pop();
};
