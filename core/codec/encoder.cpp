#include "core/codec/encoder.h"

#include <string_view>

#include "core/codec/detail/interface_if.h"
#include "core/codec/detail/name_list.h"
#include "core/stream/buf_stream.h"
#include "core/value/bitrate.h"

namespace {

void spreadBitrate(OvCodec& encoder, const OvBitrate bitrate) {
  encoder.setParam("vbr", bitrate.type);
  if (bitrate.type == OV_BITRATE_VBR) {
    encoder.setParam("minVBitrate", static_cast<double>(bitrate.min));
    encoder.setParam("maxVBitrate", static_cast<double>(bitrate.max));
  }
  if (ovHasTargetBitrate(bitrate.type)) encoder.setParam("vBitrate", static_cast<double>(bitrate.target));
}

Any gatherBitrate(const OvCodec& encoder) {
  const Any type = encoder.getParam("vbr");
  if (!type.isNumber()) return {};
  OvBitrate bitrate;
  bitrate.type = type.toInt32();
  if (ovHasTargetBitrate(bitrate.type)) bitrate.target = encoder.getParam("vBitrate").asInt32();
  if (bitrate.type == OV_BITRATE_VBR) {
    bitrate.min = encoder.getParam("minVBitrate").asInt32();
    bitrate.max = encoder.getParam("maxVBitrate").asInt32();
  }
  return bitrate;
}

}  // namespace

OvEncoder::OvEncoder() = default;

int OvEncoder::attachOutStream(OvBufStream* stream) {
  if (stream) stream->setAtachee(this);
  return OV_OK;
}

int OvEncoder::detachOutStream() { return OV_OK; }

int OvEncoder::abort() { return close(); }

int OvAudioEncoder::setParam(const char* name, const Any&) {
  if (isOneOf(name, {"timecodeOffset", "smartRender", "adjustSettings", "tsAdjust", "framerate"})) return OV_OK;
  return _raiseInvalidParam(name);
}

void* OvAudioEncoder::getInterface(int id) const { return interfaceIf(this, id); }

int OvVideoEncoder::setParam(const char* name, const Any& value) {
  if (isOneOf(name, {"timecodeOffset", "extension", "adjustSettings", "getQualityStats"})) return OV_OK;
  if (name != std::string_view("bitrate") || !value.isBitrate()) return _raiseInvalidParam(name);
  spreadBitrate(*this, value.asBitrate());
  return OV_OK;
}

void OvVideoEncoder::getParam(const char* name, Any& value) const {
  const std::string_view key = name;
  if (key == "bitrate") {
    value = gatherBitrate(*this);
  } else if (key == "inFOURCC") {
    value = getAttr(name);
  } else if (key == "frameAspectEx") {
    value = getParam("frameAspect");
  } else if (key == "palRange") {
    value = AnyVector(1, 0);
  } else if (key == "multiViewPossible") {
    value = 0;
  } else if (key == "nrViews") {
    value = 1;
  } else {
    OvCodec::getParam(name, value);
  }
}

void* OvVideoEncoder::getInterface(int id) const { return interfaceIf(this, id); }

void* OvSubpicEncoder::getInterface(int id) const { return interfaceIf(this, id); }
