#include "core/codec/media_info.h"

#include <algorithm>
#include <string>

#include "core/base/file.h"
#include "core/codec/decode_pipe.h"
#include "core/value/framerate.h"
#include "core/xml/detail/xml_text.h"
#include "core/xml/xml_node.h"
#include "core/xml/xml_parser.h"

namespace {

struct Container {
  int code;  // The decoder's "program_stream_flag".
  const char* name;
};

constexpr Container kContainers[] = {
    {0, "elementary"}, {1, "PS"},  {2, "PS"},   {3, "TS"},           {4, "PVA"},  {5, "MXF"},  {6, "MXF"},  {7, "MP4"},
    {8, "DMF"},        {9, "MXF"}, {10, "MXF"}, {11, "MXF Ikegami"}, {18, "MXF"}, {19, "MXF"}, {20, "ASF"}, {21, "mxf"},
};

const char* containerName(const Any& code) {
  if (!code.isInt()) return "N/A";
  const auto* found = std::ranges::find(kContainers, code.asInt64(), &Container::code);
  return found == std::end(kContainers) ? "Unknown" : found->name;
}

const char* fieldOrderName(int order) {
  if (order == OV_PROGRESSIVE) return "progressive";
  return order == OV_TOP_FIELD_FIRST ? "top first" : "bottom first";
}

const char* pulldownName(int pulldown) {
  if (pulldown == OV_PULLDOWN_TELECINE_1 || pulldown == OV_PULLDOWN_TELECINE_2) return "3:2";
  return pulldown == OV_PULLDOWN_DOUBLE ? "2:2" : "2:3:3:2";
}

void addFramerate(XmlNode* parent, const OvFramerate& rate) {
  XmlNode* node = addXmlElement(parent, "framerate");
  setIntAttr(node, "rate", rate.rate().num);
  setIntAttr(node, "scale", rate.rate().den);
  node->setAttr("interlaceMode", fieldOrderName(rate.interlaced()));
  if (rate.pulldown() != OV_PULLDOWN_NONE) node->setAttr("pulldown", pulldownName(rate.pulldown()));
}

// The element of a stream, with what the streams of both types have.
XmlNode* addStream(XmlNode* root, const char* name, const Any& codec, const Any& duration) {
  XmlNode* node = addXmlElement(root, name);
  node->setAttr("codec", codec.asString("unknown"));
  addXmlText(node, "duration", ovFormat("%f", duration.asDouble()));
  return node;
}

void addVideoStream(XmlNode* root, const OvDecodePipe& pipe, int stream) {
  const auto param = [&](const char* name) { return pipe.getVideoParam(stream, name); };
  XmlNode* node = addStream(root, "videoStream", param("codec"), param("duration"));
  addFramerate(node, param("framerate").asFramerate());

  XmlNode* dimensions = addXmlElement(node, "dimensions");
  for (const char* side : {"width", "height"}) setIntAttr(dimensions, side, param(side).asInt32());
  dimensions->setAttr("frameAspect", ovFormat("%f", param("frameAspect").asDouble()));

  const Any bitrate = param("vBitrate");
  addXmlText(node, "bitrate", std::to_string(bitrate.isFloat() ? bitrate.asInt64() : 0))
      ->setAttr("vbr", param("vbr") ? "true" : "false");
}

void addAudioStream(XmlNode* root, const OvDecodePipe& pipe, int stream) {
  const auto param = [&](const char* name) { return pipe.getAudioParam(stream, name); };
  XmlNode* node = addStream(root, "audioStream", param("codec"), param("duration"));
  const Any kilobits = param("aBitrate");
  addXmlText(node, "bitrate", std::to_string(kilobits.isInt() ? kilobits.asInt32() * 1000LL : 0));
  for (const char* name : {"channels", "samplerate", "bitsPerSample"}) {
    addXmlText(node, name, std::to_string(param(name).asInt32()));
  }
}

}  // namespace

int ov_dump_decode_pipe(const Any& file, const OvDecodePipe* pipe) {
  XmlNode root("mediaInfo");
  if (!pipe) {
    root.addRawData("Failed to parse");
    XmlParser::storeXmlTree(file, &root, nullptr);
    return OV_ERR_SYNTAX;
  }
  addXmlText(&root, "fileName", OvFile::getFilename(pipe->getParam("filename").utf8()).utf8());
  addXmlText(&root, "containerType", containerName(pipe->getParam("program_stream_flag")));
  for (int i = 0; i < pipe->nrVideoStreams(); ++i) addVideoStream(&root, *pipe, i);
  for (int i = 0; i < pipe->nrAudioStreams(); ++i) addAudioStream(&root, *pipe, i);
  return XmlParser::storeXmlTree(file, &root, nullptr);
}
