// The members of OvPreset and OvUserPresets that need an encode pipe.

#include <string>
#include <utility>

#include "core/base/exception.h"
#include "core/base/format.h"
#include "core/codec/codec_ptr.h"
#include "core/preset/preset.h"
#include "core/preset/user_presets.h"
#include "core/transcode/encode_pipe.h"

namespace {

// Rebuilds the pipe from the preset. Returns the reason when that fails, else an invalid value.
Any rebuild(OvEncodePipe& pipe, const OvPreset& preset) {
  try {
    return pipe.applyPreset(&preset, OV_PRESET_FULL_RESTORE) == OV_OK ? Any() : Any(pipe.errorDesc());
  } catch (const OvException& exception) {
    return exception.what();
  }
}

std::string describeStored(const OvPreset& preset) {
  // The paths of the streams are those of the older layout; the current one gives only the format.
  constexpr std::pair<const char*, const char*> kFields[] = {
      {"Format: ", "muxer.name"}, {"Video: ", "streams.vids.0.codec.name"}, {"Audio: ", "streams.auds.0.codec.name"}};
  AnyVector fields;
  for (const auto& [label, path] : kFields) {
    if (const Any* name = preset.descendant("%s", path)) fields.append(label + name->utf8());
  }
  return fields.empty() ? "Info not available" : fields.join("; ").utf8();
}

std::string describePipe(const OvEncodePipe& pipe) {
  AnyVector fields;
  if (pipe.muxer()) fields.append(ovFormat("Format: %s", pipe.muxer()->displayName()));
  for (const auto& [label, type] : {std::pair("Video: ", OV_STREAM_VIDEO), std::pair("Audio: ", OV_STREAM_AUDIO)}) {
    AnyVector details;
    pipe.getStreamDesc(type, 0, details);
    if (!details.empty()) fields.append(label + details.join(", ").utf8());
  }
  return fields.join("; ").utf8();
}

// Invalid when no pipe can be made.
Any describeApplied(const OvPreset& preset) {
  const CodecPtr<OvEncodePipe> pipe(OvEncodePipe::create());
  if (!pipe) return Any();
  // An extended preset counts as valid untried, and a pipe that refused it would describe something else.
  return rebuild(*pipe, preset).isValid() ? describeStored(preset) : describePipe(*pipe);
}

}  // namespace

OvPreset::OvPreset(const OvEncodePipe* pipe, const char* name, bool) : OvPreset() {
  OV_ASSERT(pipe);
  OV_ASSERT(name);
  pipe->storePreset(*this);
  set("name", name);
  _keepVerdict(Any());
  createInfo(pipe);
}

bool OvPreset::_judgeWithPipe(Any& error) const {
  const CodecPtr<OvEncodePipe> pipe(OvEncodePipe::create());
  if (!pipe) return false;
  error = rebuild(*pipe, *this);
  if (error.isValid()) error = ovFormat("%s - %s", get("name").utf8().c_str(), error.asString());
  return true;
}

bool OvPreset::createInfo(const OvEncodePipe* pipe) {
  if (info().isValid()) return false;
  Any text;
  if (isValid()) {
    text = pipe ? Any(describePipe(*pipe)) : describeApplied(*this);
  } else if (contains("#valid")) {
    text = describeStored(*this);
  }
  if (text.isValid()) setInfo(text);
  return text.isValid();
}

int OvUserPresets::create(const char* name, const OvEncodePipe* pipe) {
  if (contains(name)) return OV_ERR_FAILED;
  OV_ASSERT(pipe);
  OvPreset preset;
  pipe->storePreset(preset);
  preset.setShortName(name);
  return set(name, preset);
}

int OvUserPresets::apply(const char* name, OvEncodePipe* pipe, int, int, int) const {
  if (!contains(name)) return OV_ERR_FAILED;
  OV_ASSERT(pipe);
  return pipe->applyPreset(&get(name));
}
