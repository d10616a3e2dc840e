// A whole dictionary as one XML file.

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/value/timer.h"
#include "core/xml/detail/block_budget.h"
#include "core/xml/detail/value_forms.h"
#include "core/xml/detail/xml_text.h"
#include "core/xml/xml_parser.h"
#include "core/xml/xml_trans.h"

namespace {

Any versionText(const Any& version) {
  if (version.isInt()) return std::to_string(version.toInt32());
  if (version.isFloat()) return ovFormat("%f", version.asDouble());
  return version.isText() && version ? version : Any("2.0");
}

int parseTimed(XmlParser& parser, const Any& path) {
  const OvTimer timer;
  int status;
  try {
    status = parser.parseFile(path);
  } catch (const OvFileException&) {
    status = OV_ERR_FAILED;
  }
  ov_dbg()->debug("XmlParser.restoreDict: parseFile %f", timer.stop());
  return status;
}

bool isTellable(const Any& value) {
  if (value.isString()) return isXmlText({value.asString(), size_t(value.size())});
  if (!value.isWString()) return true;
  const std::u16string_view units(value.asWString(), size_t(value.size()));
  // A surrogate that is not one of a pair comes out of the UTF-8 form as one, which the check refuses.
  return units.find(u'\0') == units.npos && isXmlText(value.utf8());
}

// Puts the name of a key or an item before the path of what was found in it.
bool within(const std::string& name, std::string& path) {
  path = path.empty() ? name : name + "." + path;
  return false;
}

// A file holds a text unchanged or not at all: false when a key or a text cannot be carried by XML as it stands, such
// as bytes that are no UTF-8 or a control character, with the dotted path of the first in `found`. Nothing is built
// on the way to it, for a large list holds many.
bool isCarried(const Any& value, std::string& found) {
  if (value.isDict()) {
    for (const auto& [key, entry] : value.asDict()) {
      if (key.starts_with('#')) continue;
      if (!isXmlText(key) || !isCarried(entry, found)) return within(key, found);
    }
  } else if (value.isVector()) {
    for (int i = 0; i < value.asVector().size(); ++i) {
      if (!isCarried(value.asVector()[i], found)) return within(std::to_string(i), found);
    }
  } else {
    return isTellable(value);
  }
  return true;
}

}  // namespace

int XmlParser::storeDict(const Any& path, const AnyDict& dict, const char* className, const Any& version) {
  const char* rootName = className ? className : dict.getString(kClassKey);
  if (!isXmlName(rootName)) return OV_ERR_FAILED;
  if (std::string found; !isCarried(dict, found)) {
    ov_log()->logs(OV_LOG_ERROR, ovFormat("Can not write '%s': the text of '%s' is not one that XML can carry",
                                          path.utf8().c_str(), found.c_str())
                                     .c_str());
    return OV_ERR_FILE_WRITE;
  }

  XmlNode root;
  root.setName(rootName);
  XmlTrans().DictToXml(dict, &root);
  root.setAttr("version", versionText(version ? version : dict[kVersionKey]));
  return storeXmlTree(path, &root, rootName);
}

int XmlParser::restoreDict(const Any& path, AnyDict& dict, Any& className, Any& version) {
  const Any file = path;  // It may be an entry of `dict`.
  version = -1;
  dict.clear();
  XmlParser parser;
  if (const int status = parseTimed(parser, file); status != OV_OK) return status;

  XmlNode* root = parser.topLevel();
  className = root->nameValue();
  if (const Any& text = root->getAttr("version"); text.isString()) version = text;
  if (root->nrChildren() == 0) return OV_ERR_FAILED;

  if (const int64_t budget = blockBudget(file); blocksExceed(*root, budget)) {
    ov_log()->error("Error in xml file %s: its blocks of bytes would take more than %lld bytes", file.utf8().c_str(),
                    static_cast<long long>(budget));
    return OV_ERR_SYNTAX;
  }

  const OvTimer timer;
  XmlNode* content = root->nrChildren() == 1 && root->child(0)->hasName(kDictElement) ? root->child(0) : root;
  content->setAttr("class", root->nameValue());
  try {
    XmlTrans().XmlToDict(content, dict);
  } catch (const std::bad_alloc&) {
    dict.clear();
    ov_log()->error("Error in xml file %s: not enough memory to read its values", file.utf8().c_str());
    return OV_ERR_SYNTAX;
  }
  ov_dbg()->debug("XmlParser.restoreDict: toAny %f", timer.stop());
  return OV_OK;
}
