// A whole dictionary as one XML file.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <string>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/value/timer.h"
#include "core/xml/detail/hex_runs.h"
#include "core/xml/detail/value_forms.h"
#include "core/xml/detail/xml_text.h"
#include "core/xml/xml_parser.h"
#include "core/xml/xml_trans.h"

namespace {

// A run of bytes is written as its count, so a few bytes of a file can stand for any number of them. What the blocks of
// one file may take together grows with the file, beyond a floor that no stored state comes near.
constexpr int64_t kBlockFloor = int64_t{64} << 20;
constexpr int64_t kBlockBytesPerFileByte = 64;

/// What the blocks of the tree allocate, up to the first that passes `budget`; more than `budget` then. A malformed
/// block, or one larger than a Generic holds, reads as an invalid value and allocates nothing.
int64_t blockBytes(const XmlNode& node, int64_t budget) {
  int64_t total = 0;
  if (node.hasName(findValueForm(Any::Type::Generic)->element)) {
    const int64_t size = hexRunsSize(node.data());
    if (size <= INT_MAX) total = std::max<int64_t>(size, 0);
  }
  for (int i = 0; i < node.nrChildren() && total <= budget; ++i) total += blockBytes(*node.child(i), budget - total);
  return total;
}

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

  const int64_t budget = std::max<int64_t>(kBlockFloor, kBlockBytesPerFileByte * std::max(OvFile::flength(file), 0LL));
  if (blockBytes(*root, budget) > budget) {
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
