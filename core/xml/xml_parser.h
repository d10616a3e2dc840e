#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/xml/xml_node.h"

/// Reads an XML file into a tree of nodes, and writes trees and dictionaries as XML files.
///
/// Failures are described in the message buffer. A parser is used by one thread at a time.
class OV_API XmlParser {
 public:
  XmlParser();
  /// Copies the tree.
  XmlParser(const XmlParser& other);
  XmlParser& operator=(const XmlParser& other);
  virtual ~XmlParser();

  /// Replaces the tree by that of a file. Returns OV_ERR_FILE_READ when the file cannot be opened or read, and
  /// OV_ERR_SYNTAX when it is not well-formed or nests more than 1000 elements; there is no tree then.
  int parseFile(const Any& path);
  /// The root element, owned by the parser until the next parse; null unless the last parse succeeded.
  XmlNode* topLevel() const { return _root.get(); }

  /// Writes a tree, which stays the caller's, as UTF-8 with CR LF line ends; `doctype` may be null. The paths "stdout"
  /// and "stderr" select those streams, which get LF. Returns OV_ERR_FILE_WRITE when the root is null or unnamed, the
  /// tree is too deep to be read again, an element or attribute name is no XML name, the document type is not
  /// well-formed, or the file cannot be written; a previous file is then left as it was.
  static int storeXmlTree(const Any& path, const XmlNode* root, const char* doctype, bool indent);
  /// The indented form.
  static int storeXmlTree(const Any& path, const XmlNode* root, const char* doctype);

  /// Writes a dictionary in the form of `XmlTrans`, under a root element named `className`. A null class name stands
  /// for the dictionary's "__class__"; a version that is not true for its "__version__", or else "2.0".
  /// Returns OV_ERR_FAILED, writing nothing, when the class is no XML name; otherwise as `storeXmlTree`.
  static int storeDict(const Any& path, const AnyDict& dict, const char* className, const Any& version);
  /// Reads such a file. `className` and the entry "__class__" get the root's name, `version` its version text or
  /// Int32 -1. Returns the errors of `parseFile`, OV_ERR_FAILED for a root without children, and OV_ERR_SYNTAX when its
  /// blocks of bytes would take more than 64 MiB together and more than 64 bytes for each byte of the file, or when
  /// there is not the memory to read its values; `dict` is then empty.
  static int restoreDict(const Any& path, AnyDict& dict, Any& className, Any& version);

 private:
  std::unique_ptr<XmlNode> _root;
};
