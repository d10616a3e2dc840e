// The video and the audio filter, which keep their place in a chain in the same way.

#include <span>
#include <string_view>

#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/exception.h"
#include "core/codec/audio_filter.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/detail/interface_if.h"
#include "core/codec/detail/name_list.h"
#include "core/codec/video_filter.h"

namespace {

using ChainKeys = std::span<const char* const>;

constexpr char kInFrames[] = "_inFrames";
constexpr char kOutFrames[] = "_outFrames";
constexpr const char* kVideoKeys[] = {"_on", "_position", "_front", kInFrames, kOutFrames};
constexpr const char* kAudioKeys[] = {"_on", "_position", "_front"};

AnyDict initialParams() { return AnyDict("_on", 1, "_position", 0, "_front", 0); }

void getFilterParam(const OvCodec& filter, const AnyDict& params, ChainKeys keys, const char* name, Any& value) {
  if (params.contains(name)) {
    value = params[name];
  } else if (name == std::string_view("info")) {
    AnyDict info;
    filter.store(info);
    for (const char* key : keys) info.remove(key);
    value = std::move(info);
  } else {
    filter.OvCodec::getParam(name, value);
  }
}

void storeFilter(const OvCodec& filter, ChainKeys keys, AnyDict& state) {
  for (const char* key : keys) state.set(key, filter.getParam(key));
  state.set("name", filter.name());
}

template <class Base>
int restoreFilter(Base& filter, ChainKeys keys, const AnyDict& state) {
  if (state["name"] != filter.name()) {
    ov_dbg()->debug("Invalid state dict, module name is %s", filter.name());
    return OV_ERR_FAILED;
  }
  for (const char* key : keys) {
    if (state[key].isInt32()) filter.Base::setParam(key, state[key]);
  }
  return OV_OK;
}

bool isReversed(const Any& in, const Any& out) {
  return in.isNumber() && out.isNumber() && in.toInt32() > out.toInt32();
}

}  // namespace

OvVideoFilter::OvVideoFilter(const OvModule* module) : OvCodec(module), _filterParams(initialParams()) {}

int OvVideoFilter::setParam(const char* name, const Any& value) {
  const std::string_view key = name;
  if (key == kOutFrames && isReversed(_filterParams[kInFrames], value)) {
    ov_dbg()->debug("%s::setParam - invalid parameter value %d for \"%s\"", this->name(), value.toInt32(), name);
  }
  if (isOneOf(key, kVideoKeys)) {
    _filterParams.set(key, value);
  } else if (key == "_totalFrames") {
    if (value.isNumber()) _fitRange(value.toInt32());
  } else if (key != "_previewMode") {
    return _raiseInvalidParam(name);
  }
  return OV_OK;
}

void OvVideoFilter::_fitRange(int totalFrames) {
  const Any in = _filterParams[kInFrames];
  const Any out = _filterParams[kOutFrames];
  const int lastFrame = saturateTo<int>(Int128{totalFrames} - 1);
  const auto correct = [&](const char* key, const Any& from, int to) {
    ov_dbg()->debug("Correct invalid parameter %s::%s from value %d to %d", name(), key, from.toInt32(), to);
    _filterParams.set(key, to);
  };

  if (in.isNumber() && in.toInt32() >= totalFrames) correct(kInFrames, in, 0);
  if (out.isNumber() && out.toInt32() >= totalFrames) correct(kOutFrames, out, lastFrame);
  if (isReversed(in, out)) {
    ov_dbg()->debug("Parameter %s::%s has to be greater than parameter %s::%s", name(), kOutFrames, name(), kInFrames);
    correct(kOutFrames, out, lastFrame);
  }
}

void OvVideoFilter::getParam(const char* name, Any& value) const {
  getFilterParam(*this, _filterParams, kVideoKeys, name, value);
}

void* OvVideoFilter::getInterface(int id) const { return interfaceIf(this, id); }

void OvVideoFilter::store(AnyDict& state) const { storeFilter(*this, kVideoKeys, state); }

int OvVideoFilter::restore(const AnyDict& state) { return restoreFilter(*this, kVideoKeys, state); }

int OvVideoFilter::apply(OvFrame&) { OV_FAIL("Apply not implemented"); }

bool OvVideoFilter::applySupported() const { return false; }

OvVProcessPipe::OvVProcessPipe() = default;

OvVProcessPipe* OvVProcessPipe::create() { return createCodec<OvVProcessPipe>("vprocess").release(); }

OvAudioFilter::OvAudioFilter(const OvModule* module) : OvCodec(module), _filterParams(initialParams()) {}

int OvAudioFilter::setParam(const char* name, const Any& value) {
  const std::string_view key = name;
  if (!isOneOf(key, kAudioKeys) && !key.starts_with("vf_base")) return _raiseInvalidParam(name);
  _filterParams.set(key, value);
  return OV_OK;
}

void OvAudioFilter::getParam(const char* name, Any& value) const {
  getFilterParam(*this, _filterParams, kAudioKeys, name, value);
}

void* OvAudioFilter::getInterface(int id) const { return interfaceIf(this, id); }

void OvAudioFilter::store(AnyDict& state) const { storeFilter(*this, kAudioKeys, state); }

int OvAudioFilter::restore(const AnyDict& state) { return restoreFilter(*this, kAudioKeys, state); }

OvAProcessPipe::OvAProcessPipe() = default;

OvAProcessPipe* OvAProcessPipe::create() { return createCodec<OvAProcessPipe>("aprocess").release(); }
