#include "core/base/dbg_log.h"
#include "core/xml/detail/interleave.h"
#include "core/xml/detail/value_forms.h"

namespace {

const XmlNode* findChannelList(const XmlNode* node) {
  for (const XmlNode* child : node->children()) {
    if (child->hasName("channels")) continue;
    ov_dbg()->warning("MonoInterleave: unknown tag %s", child->nameValue().utf8().c_str());
  }
  return node->child("channels");
}

std::vector<const XmlNode*> collectChannels(const XmlNode* list) {
  std::vector<const XmlNode*> channels;
  for (const XmlNode* child : list->children()) {
    if (child->hasName("ch")) {
      channels.push_back(child);
    } else {
      ov_dbg()->warning("MonoInterleave: invalid tag %s in channel definition", child->nameValue().utf8().c_str());
    }
  }
  return channels;
}

AnyDict readChannel(const XmlNode* node) {
  if (node->getAttr("src")) return AnyDict("src", node->getAttr("src"), "pos", node->getAttr("pos"));
  ov_dbg()->warning("MonoInterleave: invalid channel node");
  return {};
}

}  // namespace

void readMonoInterleave(const XmlNode* node, AnyDict& dict) {
  const XmlNode* list = findChannelList(node);
  if (!list) return ov_dbg()->warning("MonoInterleave: invalid definition -> 'channels' not found");
  const std::vector<const XmlNode*> channels = collectChannels(list);
  if (channels.empty()) return ov_dbg()->warning("MonoInterleave: no channel definitions found");

  dict.set(kClassKey, "MonoInterleave");
  AnyVector& entries = dict.set("channels", AnyVector()).asVector();
  for (const XmlNode* channel : channels) entries.append(readChannel(channel));
}
