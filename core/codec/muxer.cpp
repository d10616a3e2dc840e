#include "core/codec/muxer.h"

#include <string_view>

#include "core/codec/detail/interface_if.h"
#include "core/codec/detail/name_list.h"
#include "core/codec/detail/optional_param.h"

int OvMuxer::setParam(const char* name, const Any&) {
  const bool ignored = isOneOf(name, {"profile", "type", "pal", "filename", "settings", "bitrate", "adjustSettings",
                                      "_totalFrames", "meta", "timecodeOffset"});
  return ignored ? OV_OK : _raiseInvalidParam(name);
}

void OvMuxer::getParam(const char* name, Any& value) const {
  const std::string_view key = name;
  if (key == "maxStreams") {
    value = AnyDict("vids", 1, "auds", 1, "subs", 0, "total", 2);
  } else if (key == "programsSupported") {
    value = 0;
  } else {
    OvCodec::getParam(name, value);
  }
}

void* OvMuxer::getInterface(int id) const { return interfaceIf(this, id); }

int OvMuxer::flush() { return OV_OK; }

int OvMuxer::muxElementaryStreams(OvFileMuxConfig&, OvBufStream&) {
  return setError(OV_ERR_FAILED, "This muxer cannot put elementary streams into a container");
}

int OvMuxer::setStreamParams(int type, int stream, const AnyDict& params) {
  int result = OV_OK;
  for (const AnyDict::Item& param : params) {
    result += catchParamException([&] { return setStreamParam(type, stream, param.key.c_str(), param.value); }, OV_OK);
  }
  return result;
}

void OvMuxer::getStreamParams(int, int, AnyDict& params) const { params.clear(); }

int OvMuxer::setStreamParam(int, int, const char*, const Any&) { return OV_ERR_INVALID_PARAM; }

void OvMuxer::getStreamParam(int type, int stream, const char* name, Any& value) const {
  AnyDict params;
  getStreamParams(type, stream, params);
  value = params[name];
}
