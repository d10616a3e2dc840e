// A whole dictionary as one XML file.

#include <string>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/value/timer.h"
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

}  // namespace

int XmlParser::storeDict(const Any& path, const AnyDict& dict, const char* className, const Any& version) {
  const char* rootName = className ? className : dict.getString(kClassKey);
  if (!isXmlName(rootName)) return OV_ERR_FAILED;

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

  const OvTimer timer;
  XmlNode* content = root->nrChildren() == 1 && root->child(0)->hasName(kDictElement) ? root->child(0) : root;
  content->setAttr("class", root->nameValue());
  XmlTrans().XmlToDict(content, dict);
  ov_dbg()->debug("XmlParser.restoreDict: toAny %f", timer.stop());
  return OV_OK;
}
