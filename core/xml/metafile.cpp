/*
 * Loads and saves a metafile as two parallel lists, names and values, and translates between its
 * elements and those values. Reading runs from the parser through a size check to
 * `XmlTransMetafile`, which picks a reader by element name: the built-in ones first, then a
 * registered handler, then the base class. Saving builds a tree under one root and passes it to
 * `XmlParser`. Both directions look handlers up in one table shared by the whole process.
 */
#include "core/xml/metafile.h"

#include <cstdint>
#include <map>
#include <new>
#include <string>

#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/base/util.h"
#include "core/xml/detail/block_budget.h"
#include "core/xml/detail/interleave.h"
#include "core/xml/detail/value_forms.h"
#include "core/xml/detail/xml_text.h"
#include "core/xml/xml_parser.h"

namespace {

constexpr const char* kRootElement = "Metafile";
constexpr const char* kMonoInterleave = "MonoInterleave";

std::map<std::string, XmlTrans*>& handlers() {
  // Never destroyed, so that a handler may still unregister itself while the process exits.
  static auto* table = new std::map<std::string, XmlTrans*>;
  return *table;
}

// Goes through `nameValue()`, because `name()` is null for a name stored as a WString.
XmlTrans* handlerOf(const XmlNode* node) { return OvMetafile::getHandler(node->nameValue().utf8().c_str()); }

}  // namespace

OvMetafile::OvMetafile() = default;

OvMetafile::OvMetafile(const Any& path) { open(path); }

int OvMetafile::nrElements() const { return _names.size(); }

const char* OvMetafile::elementName(int i) const { return _names[i].asString(); }

const Any& OvMetafile::element(int i) const { return _values[i]; }

const Any& OvMetafile::element(const char* name) const { return name ? _values[_names.indexOf(name)] : Any::null(); }

bool OvMetafile::contains(const char* name) const { return name && _names.contains(name); }

// Index i must mean the same element in both lists, so they grow together.
void OvMetafile::addElement(const char* name, const Any& value) {
  _names.append(name);
  _values.append(value);
}

const char* OvMetafile::errorDesc() const { return _errorText.asString(""); }

int OvMetafile::open(const Any& path) {
  const Any file = path;  // It may lie in one of the elements.
  _names.clear();
  _values.clear();
  // Exceptions from reading become error codes here. The lists are still empty then, since `_read`
  // fills them only in its last steps.
  try {
    _errorCode = _read(file);
  } catch (const OvFileException& exception) {
    _errorText = exception.what();
    _errorCode = OV_ERR_SYNTAX;
  } catch (const std::bad_alloc&) {
    _errorText = "Not enough memory to read the metafile.";
    _errorCode = OV_ERR_SYNTAX;
  }
  return _errorCode;
}

int OvMetafile::_read(const Any& path) {
  XmlParser parser;
  if (const int status = parser.parseFile(path); status != OV_OK) return status;
  const XmlNode* root = parser.topLevel();
  if (!root->nameValue().utf8().starts_with(kRootElement)) {
    _errorText = "Invalid metafile syntax - missing <Metafile> tag.";
    return OV_ERR_SYNTAX;
  }
  // Measured on the parsed tree, before `XmlToDict` builds any values from it.
  if (const int64_t budget = blockBudget(path); blocksExceed(*root, budget)) {
    _errorText = ovFormat("Invalid metafile syntax - its blocks of bytes would take more than %lld bytes.",
                          static_cast<long long>(budget));
    return OV_ERR_SYNTAX;
  }

  AnyDict content;
  XmlTransMetafile(OvFile::getPath(path)).XmlToDict(root, content);
  OvUtil::debugOutDict(content);
  // Only the exact name fills the lists. A longer one such as `MetafileX` passes the prefix test
  // above and opens with no elements.
  if (root->hasName(kRootElement)) {
    _names.swap(content.ensureVector("names"));
    _values.swap(content.ensureVector("elements"));
  }
  // Drops the message that an earlier failed `open` may have left.
  _errorText.invalidate();
  return OV_OK;
}

int OvMetafile::save(const Any& path) const {
  XmlNode root(kRootElement);
  XmlTransMetafile standard;
  for (int i = 0; i < nrElements(); ++i) {
    // The node gets its name before its content, because `XmlTransMetafile::AnyToXml` chooses the
    // form by that name.
    XmlNode* node = addXmlElement(&root, elementName(i));
    XmlTrans* handler = getHandler(elementName(i));
    (handler ? handler : &standard)->AnyToXml(element(i), node);
  }
  return XmlParser::storeXmlTree(path, &root, nullptr);
}

void OvMetafile::registerHandler(const char* name, XmlTrans* handler) {
  OV_ASSERT(name);
  // A second registration under the same name replaces the first.
  handlers()[name] = handler;
}

void OvMetafile::unregisterHandler(const char* name) {
  if (name) handlers().erase(name);
}

XmlTrans* OvMetafile::getHandler(const char* name) {
  const auto found = name ? handlers().find(name) : handlers().end();
  return found == handlers().end() ? nullptr : found->second;
}

XmlTransMetafile::XmlTransMetafile(const Any& baseFolder) : _baseFolder(baseFolder) {}

void XmlTransMetafile::XmlToAny(const XmlNode* node, Any& value) {
  if (node->hasName(kRootElement) || node->hasName(kMonoInterleave) || node->hasName(OV_METAFILE_AUDIO_INTERLEAVE)) {
    // `XmlToDict` fills a dictionary in place, so the value must be one beforehand. The names
    // tested here have to match the built-in branches of `XmlToDict`; one missing here would go to
    // a handler or the base class instead.
    value = AnyDict();
    XmlToDict(node, value.asDict());
  } else if (XmlTrans* handler = handlerOf(node)) {
    handler->XmlToAny(node, value);
  } else {
    // Qualified, since a plain call would come back to this override without end.
    XmlTrans::XmlToAny(node, value);
  }
}

void XmlTransMetafile::XmlToDict(const XmlNode* node, AnyDict& dict) {
  if (node->hasName(kRootElement)) {
    dict.set(kClassKey, kRootElement);
    AnyVector& names = dict.set("names", AnyVector()).asVector();
    AnyVector& values = dict.set("elements", AnyVector()).asVector();
    for (const XmlNode* element : node->children()) {
      names.append(element->nameValue().toString());
      // The value is appended first and then filled in place, so each name keeps its partner even
      // if the reader leaves the value invalid.
      XmlToAny(element, values.append(Any()));
    }
  } else if (node->hasName(kMonoInterleave)) {
    readMonoInterleave(node, dict);
  } else if (node->hasName(OV_METAFILE_AUDIO_INTERLEAVE)) {
    readAudioInterleave(*this, _baseFolder, node, dict);
  } else if (XmlTrans* handler = handlerOf(node)) {
    handler->XmlToDict(node, dict);
  } else {
    XmlTrans::XmlToDict(node, dict);
  }
}

void XmlTransMetafile::AnyToXml(const Any& value, XmlNode* node) {
  // `writeAudioInterleave` takes a dictionary; another kind of value under this name is written by
  // the base class.
  if (node->hasName(OV_METAFILE_AUDIO_INTERLEAVE) && value.isDict()) {
    writeAudioInterleave(*this, value.asDict(), node);
  } else {
    XmlTrans::AnyToXml(value, node);
  }
}
