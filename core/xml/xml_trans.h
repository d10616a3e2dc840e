#pragma once

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/xml/xml_node.h"

/// Translates between values and XML elements: the form in which every dictionary is saved.
///
/// A value is an element named for its kind ("i32", "str", "vec", ...). A dictionary holds a "key" element before each
/// value; its "__class__" names the element, and its "name" and "__version__" are attributes. Keys that begin with '#'
/// are not written, and a Float keeps six decimals. A malformed element reads as the invalid value or with defaults.
///
/// An override of `AnyToXml`, `DictToXml` or `XmlToDict` is also called for nested values; one of `XmlToAny` is not.
class OV_API XmlTrans {
 public:
  XmlTrans() = default;
  XmlTrans(const XmlTrans&) = default;
  XmlTrans& operator=(const XmlTrans&) = default;

  /// Reads the element by its name; a name that is no kind is taken as the class of a dictionary.
  virtual void XmlToAny(const XmlNode* node, Any& value);
  /// Adds the entries of the element to `dict`.
  virtual void XmlToDict(const XmlNode* node, AnyDict& dict);
  /// Names the node for the value's kind and fills it.
  virtual void AnyToXml(const Any& value, XmlNode* node);
  /// A node that has a name keeps it; a "__class__" that differs then becomes the attribute "class".
  virtual void DictToXml(const AnyDict& dict, XmlNode* node);
  virtual ~XmlTrans();

  // Each reads the element as its kind, whatever the element's name.
  void parseInt32(const XmlNode* node, Any& value);
  void parseInt64(const XmlNode* node, Any& value);
  void parseFloat(const XmlNode* node, Any& value);
  void parseString(const XmlNode* node, Any& value);
  void parseWString(const XmlNode* node, Any& value);
  void parseGeneric(const XmlNode* node, Any& value);
  void parseVector(const XmlNode* node, Any& value);
  void parseFramerate(const XmlNode* node, Any& value);
  void parsePoint(const XmlNode* node, Any& value);
  void parseRect(const XmlNode* node, Any& value);
  void parseBitrate(const XmlNode* node, Any& value);
  void parsePair(const XmlNode* node, Any& value);
  void parseMediaTime(const XmlNode* node, Any& value);
  /// Reads a dictionary whose class is the element's name.
  void parseObject(const XmlNode* node, Any& value);

  // Each names the node and fills it; the value must be of that kind.
  void fromInt32(const Any& value, XmlNode* node);
  void fromInt64(const Any& value, XmlNode* node);
  void fromFloat(const Any& value, XmlNode* node);
  void fromString(const Any& value, XmlNode* node);
  void fromWString(const Any& value, XmlNode* node);
  void fromGeneric(const Any& value, XmlNode* node);
  void fromVector(const Any& value, XmlNode* node);
  void fromFramerate(const Any& value, XmlNode* node);
  void fromPoint(const Any& value, XmlNode* node);
  void fromRect(const Any& value, XmlNode* node);
  void fromBitrate(const Any& value, XmlNode* node);
  void fromPair(const Any& value, XmlNode* node);
  void fromMediaTime(const Any& value, XmlNode* node);
  void fromInvalid(const Any& value, XmlNode* node);
};

/// A flatter form for hosts: each entry is one element, named by its key, with its kind in the attribute "type".
///
/// Keys that are no XML names are not written. A nested dictionary without a class reads back with its key as its
/// "__class__". The standard form is read as well.
class OV_API XmlTransCustomDict : public XmlTrans {
 public:
  void XmlToAny(const XmlNode* node, Any& value) override;
  void XmlToDict(const XmlNode* node, AnyDict& dict) override;
  void DictToXml(const AnyDict& dict, XmlNode* node) override;

  /// Reads the element as the kind that `type` names; any other word is the class of a dictionary.
  void parseItem(const XmlNode* node, Any& value, const char* type);
};
