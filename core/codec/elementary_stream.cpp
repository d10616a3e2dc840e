#include "core/codec/elementary_stream.h"

#include "core/base/status.h"

namespace {

constexpr char kStateName[] = "muxStream";

template <class T>
struct Field {
  const char* key;
  T OvElementaryStream::*member;
};

constexpr Field<int32_t> kNumbers[] = {{"stream_type", &OvElementaryStream::streamType},
                                       {"stream_id", &OvElementaryStream::streamId},
                                       {"substream_id", &OvElementaryStream::substreamId},
                                       {"bitrate", &OvElementaryStream::bitrate},
                                       {"pid", &OvElementaryStream::pid},
                                       {"delay_ms", &OvElementaryStream::delayMs}};

constexpr Field<Any> kTexts[] = {{"filename", &OvElementaryStream::filename},
                                 {"lang_code", &OvElementaryStream::langCode},
                                 {"font_file", &OvElementaryStream::fontFile}};

}  // namespace

void OvElementaryStream::store(AnyDict& state) const {
  state.set("name", kStateName);
  for (auto [key, member] : kNumbers) state.set(key, this->*member);
  for (auto [key, member] : kTexts) state.set(key, this->*member);
  state.set("filesize", filesize);
  state.set("framerate", framerate);
}

int OvElementaryStream::restore(const AnyDict& state) {
  if (state["name"] != kStateName) return OV_ERR_FAILED;
  for (auto [key, member] : kNumbers) this->*member = state.getInt32(key, this->*member);
  for (auto [key, member] : kTexts) {
    if (state[key].isText()) this->*member = state[key];
  }
  filesize = state.getInt64("filesize", filesize);
  if (state["framerate"].isFramerate()) framerate = state["framerate"].asFramerate();
  return OV_OK;
}
