#include "core/base/dbg_log.h"
#include "core/base/detail/c_locale.h"
#include "core/base/file.h"
#include "core/xml/detail/interleave.h"
#include "core/xml/detail/value_forms.h"
#include "core/xml/detail/xml_text.h"

namespace {

constexpr double kUnityGain = 1.0;

void warn(const char* text) { ov_dbg()->warning("Interleave: %s", text); }

/// Warns of any other element.
bool expectName(const XmlNode* node, const char* name) {
  if (node->hasName(name)) return true;
  ov_dbg()->warning("Interleave: unknown tag %s", node->nameValue().utf8().c_str());
  return false;
}

/// Whether a "stream" element names its file and number and holds one value.
bool isCompleteStream(const XmlNode* node) {
  return node->getAttr("file") && node->getAttr("streamNr").isText() && node->nrChildren() == 1;
}

class Reader {
 public:
  Reader(XmlTrans& trans, const Any& baseFolder) : _trans(trans), _baseFolder(baseFolder) {}

  AnyVector channels(const XmlNode* list) const {
    AnyVector result;
    for (const XmlNode* node : list->children()) {
      if (expectName(node, "ch")) result.append(AnyDict("pos", node->getAttr("pos"), "source", _sources(node)));
    }
    return result;
  }

  AnyVector decoders(const XmlNode* list) const {
    AnyVector result;
    for (const XmlNode* node : list->children()) {
      if (!expectName(node, "dec")) continue;
      if (node->getAttr("file") && node->getAttr("decoder").isText()) {
        result.append(AnyDict("file", _file(node), "dec", node->getAttr("decoder")));
      } else {
        warn("invalid dec node");
      }
    }
    return result;
  }

  AnyVector filters(const XmlNode* list) const {
    AnyVector result;
    for (const XmlNode* node : list->children()) {
      if (isCompleteStream(node)) {
        _trans.XmlTrans::XmlToDict(node->child(0), result.append(_stream(node)).ensureDict("filters"));
      } else {
        warn("invalid filters node");
      }
    }
    return result;
  }

  AnyVector startTimes(const XmlNode* list) const {
    AnyVector result;
    for (const XmlNode* node : list->children()) {
      if (!isCompleteStream(node)) {
        warn("invalid startPts node");
        continue;
      }
      Any start;
      _trans.XmlToAny(node->child(0), start);
      if (start.isMediaTime()) {
        result.append(_stream(node)).set("start", start);
      } else {
        warn("invalid startPts node, media time not set");
      }
    }
    return result;
  }

 private:
  AnyVector _sources(const XmlNode* channel) const {
    AnyVector result;
    for (const XmlNode* node : channel->children()) {
      if (expectName(node, "src")) result.append(_source(node));
    }
    return result;
  }

  AnyDict _source(const XmlNode* node) const {
    if (!node->getAttr("file") || !node->getAttr("channel")) {
      warn("invalid channel node");
      return {};
    }
    const Any& gain = node->getAttr("gain");
    return {{"src", _file(node)},
            {"channel", intAttr(node, "channel").value_or(0)},
            {"stream", intAttr(node, "stream").value_or(0)},
            {"weight", gain.isText() ? parseDouble(gain.utf8().c_str()) : kUnityGain}};
  }

  AnyDict _stream(const XmlNode* node) const {
    return AnyDict("file", _file(node), "stream", intAttr(node, "streamNr").value_or(0));
  }

  Any _file(const XmlNode* node) const {
    const Any& file = node->getAttr("file");
    return OvFile::isAbsolutePath(file) || !_baseFolder ? file : OvFile::joinPath(_baseFolder, file);
  }

  XmlTrans& _trans;
  const Any& _baseFolder;
};

void writeChannel(const AnyDict& channel, XmlNode* node) {
  if (channel["pos"].isValid()) node->setAttr("pos", channel["pos"]);
  for (const Any& entry : channel.getVector("source")) {
    const AnyDict& source = entry.asDict();
    const Any& weight = source["weight"];
    XmlNode* src = addXmlElement(node, "src");
    src->setAttr("file", source["src"].utf8());
    setIntAttr(src, "stream", source.getInt32("stream"));
    setIntAttr(src, "channel", source["channel"].asInt32());
    src->setAttr("gain", ovFormat("%.3f", weight.isNumber() ? weight.toDouble() : kUnityGain));
  }
}

XmlNode* addStream(XmlNode* list, const AnyDict& entry) {
  XmlNode* stream = addXmlElement(list, "stream");
  stream->setAttr("file", entry["file"]);
  setIntAttr(stream, "streamNr", entry["stream"].asInt32());
  return stream;
}

/// Gives `parent` an element for the list `entries`, if it is one, and calls `write(entry, element)` for each entry.
template <class Writer>
void writeList(const Any& entries, XmlNode* parent, const char* name, Writer write) {
  if (!entries.isVector()) return;
  XmlNode* list = addXmlElement(parent, name);
  for (const Any& entry : entries.asVector()) write(entry.asDict(), list);
}

}  // namespace

void readAudioInterleave(XmlTrans& trans, const Any& baseFolder, const XmlNode* node, AnyDict& setup) {
  setup.set(kClassKey, "Interleave");
  setup.set("name", "AudioMixSetup");
  setup.set("outChannels", AnyVector());
  const XmlNode* channels = node->child("channels");
  if (!channels) return;

  const Reader reader(trans, baseFolder);
  setup.set("outChannels", reader.channels(channels));
  if (const XmlNode* list = node->child("decoders")) {
    if (AnyVector decoders = reader.decoders(list); !decoders.empty()) setup.set("decoders", std::move(decoders));
  }
  if (const XmlNode* list = node->child("filters")) setup.set("filters", reader.filters(list));
  if (const XmlNode* list = node->child("startPts")) setup.set("startPts", reader.startTimes(list));
}

void writeAudioInterleave(XmlTrans& trans, const AnyDict& setup, XmlNode* node) {
  if (!setup["outChannels"].isVector()) return;
  writeList(setup["outChannels"], node, "channels",
            [](const AnyDict& channel, XmlNode* list) { writeChannel(channel, addXmlElement(list, "ch")); });
  writeList(setup["decoders"], node, "decoders", [](const AnyDict& entry, XmlNode* list) {
    XmlNode* decoder = addXmlElement(list, "dec");
    decoder->setAttr("file", entry["file"]);
    decoder->setAttr("decoder", entry["dec"]);
  });
  writeList(setup["filters"], node, "filters", [&trans](const AnyDict& entry, XmlNode* list) {
    trans.XmlTrans::DictToXml(entry.getDict("filters"), addXmlElement(addStream(list, entry), "filters"));
  });
  writeList(setup["startPts"], node, "startPts", [&trans](const AnyDict& entry, XmlNode* list) {
    trans.XmlTrans::AnyToXml(entry["start"], addXmlElement(addStream(list, entry)));
  });
}
