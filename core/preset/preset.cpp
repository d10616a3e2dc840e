// The members that need an encode pipe are in core/transcode/preset_pipe.cpp.

#include "core/preset/preset.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/format.h"
#include "core/base/stream_type.h"
#include "core/preset/detail/kept_verdicts.h"
#include "core/preset/detail/preset_names.h"
#include "core/preset/preset_manager.h"
#include "core/value/record.h"

namespace {

// Lets a built-in preset be declared with a single name where a list is expected; the name becomes
// a list of one.
AnyVector asList(const Any& names) { return names.isString() ? AnyVector(names) : names.asVector(); }

}  // namespace

OvPreset::OvPreset() { _complete(); }

// The default constructor runs first, so a null name leaves "<invalid>" in place.
OvPreset::OvPreset(int profile, const char* name) : OvPreset() {
  set("profile", profile);
  if (name) set("name", name);
}

OvPreset::OvPreset(const AnyDict& dict) : OvRecord(dict) { _complete(); }

OvPreset::OvPreset(const OvPreset& other) : OvRecord(other) { _complete(); }

// The delegated constructor has already marked the preset as custom. Setting "custom" to 0 is what
// makes it built-in, and with that its own lists become the ones that _allowed reads.
OvPreset::OvPreset(int profile, const char* name, const Any& video, const Any& audio, const Any& muxers)
    : OvPreset(profile, name) {
  set("custom", 0);
  set("videoCodecs", asList(video));
  set("audioCodecs", asList(audio));
  set("muxers", asList(muxers));
}

OvPreset::~OvPreset() = default;

// Runs at the end of the constructors defined here. Class and version are overwritten each time,
// whatever the source held; the other entries are filled in only where they are missing, so a copy
// keeps its own values.
void OvPreset::_complete() {
  set("__class__", "Preset");
  set("__version__", "2.0");
  if (!contains("custom")) set("custom", 1);
  if (!contains("name")) set("name", "<invalid>");
  if (!contains("profile")) set("profile", OV_NO_PROFILE);
  narrowPresetNames(*this);
}

void OvPreset::_adoptPlace(std::string_view key, Any& value) {
  if (key == "PresetMeta") placeRecord<OvPresetMeta>(value);
}

void OvPreset::setName(const char* name) {
  OV_ASSERT(_isUserPreset(), "OvPreset.setName: allowed only for user presets");
  OV_ASSERT(!ovPresetMgr()->extendedPresets().contains(name), "OvPreset.setName: name conflict.");
  set("name", name);
}

// Returns a reference, so an entry that is not text is answered with the shared null value rather
// than a temporary.
const Any& OvPreset::info() const {
  const Any& text = get("info");
  return text.isText() ? text : Any::null();
}

void OvPreset::setInfo(const Any& info) {
  OV_ASSERT(info.isText() || !info.isValid(), "OvPreset.setInfo: invalid argument");
  set("info", info);
}

void OvPreset::setDisabled(bool disabled) {
  if (disabled) {
    set("disabled", 1);
  } else {
    remove("disabled");
  }
}

// Text that does not count as true is treated like a missing command.
Any OvPreset::postprocessCmd() const {
  const Any& command = getDict("extension")["postprocess"];
  return command.isText() && command.isTrue() ? command : Any();
}

void OvPreset::setPostprocessCmd(const Any& command) {
  OV_ASSERT(_isUserPreset());
  ensureDict("extension").set("postprocess", command);
}

const OvPresetMeta* OvPreset::presetMeta() const {
  const Any& meta = get("PresetMeta");
  return meta.isDict() ? &asRecord<OvPresetMeta>(meta) : nullptr;
}

// Leaves the preset unwritten. When no verdict can be made the answer is false, the same as for an
// invalid preset.
bool OvPreset::isValid() const {
  if (contains("#valid")) return get("#valid").asInt32() != 0;
  Any error;
  return _judgeAside(error) && !error.isValid();
}

// Unlike the const overload, this one stores the verdict in the preset, so which of them runs
// depends on the constness of the object it is called on.
bool OvPreset::isValid() {
  if (!contains("#valid")) checkValid();
  return get("#valid").asInt32() != 0;
}

// The short circuit matters: when _judge cannot decide, error may be empty, and _keepVerdict would
// record that as valid.
bool OvPreset::checkValid() const {
  Any error;
  return _judge(error) && _keepVerdict(error);
}

// Where no verdict is kept in the preset, an invalid result means either that it is valid or that
// it could not be judged; isValid tells these apart.
Any OvPreset::error() const {
  if (contains("#valid")) return get("#err");
  Any error;
  return _judgeAside(error) ? error : Any();
}

// A kept verdict is found by the preset's address and used only if the stored copy still equals
// the preset, so a changed preset is judged again. The lock is not held while judging, so two
// threads may both judge the same preset and the later result replaces the earlier. A failed
// attempt is not kept, and the next call tries again.
bool OvPreset::_judgeAside(Any& error) const {
  if (std::optional<Any> kept = keptVerdict(*this)) {
    error = std::move(*kept);
    return true;
  }
  if (!_judge(error)) return false;
  keepVerdict(*this, error);
  return true;
}

// Runs the cheap checks first and applies the preset to a pipe only when they all pass. The return
// value says whether there is a verdict, not whether it is favourable.
bool OvPreset::_judge(Any& error) const {
  // Only a preset read from a file can lack them, and a file is no precondition.
  if (!contains("profile") || !contains("custom") || !contains("name")) {
    error = "OvPreset: invalid object";
    return true;
  }
  error = Any();
  // Built-in presets are accepted without looking at their profile.
  if (isBuiltin()) return true;
  if (profile() == OV_NO_PROFILE) {
    error = "Uninitialized preset object?";
  } else if (!ovPresetMgr()->profileAvailable(profile())) {
    error = ovFormat("Base profile '%s' not available - missing plugins?", ovProfileToSym(profile()));
  } else if (!isOem()) {
    // Only user presets get here; one from an extended file is accepted once its base profile is
    // available.
    return _judgeWithPipe(error);
  }
  return true;
}

bool OvPreset::_keepVerdict(const Any& error) const {
  auto& cache = const_cast<OvPreset&>(*this);
  if (error.isValid()) cache.set("#err", error);
  cache.set("#valid", !error.isValid());
  return !error.isValid();
}

int OvPreset::nrStreams(int typeMask) const {
  const auto isCounted = [&](const Any& stream) { return (stream.asDict().getInt32("type") & typeMask) != 0; };
  return static_cast<int>(std::ranges::count_if(getVector("streams"), isCounted));
}

// Counts only streams of the wanted type and remembers the latest match. With audio encoders x, y,
// x, index 1 and codec x give the first stream, because the search ends at the second. Index 5
// without a codec gives the third, and no match at all gives the shared empty dictionary.
const AnyDict& OvPreset::streamParams(int type, int index, const char* codec) const {
  OV_ASSERT(isCustom(), "OvPreset.streamParams: builtin presets contain no stream params");
  OV_ASSERT(type == OV_STREAM_VIDEO || type == OV_STREAM_AUDIO || type == OV_STREAM_SUBPIC);
  const AnyDict* found = &AnyDict::null();
  int number = 0;
  for (const Any& entry : getVector("streams")) {
    const AnyDict& stream = entry.asDict();
    if (stream["type"] != type) continue;
    if (!codec || streamCodecDict(stream)["name"] == codec) found = &stream;
    // The comparison uses the number before it is incremented, so index 0 stops at the first
    // stream of the type.
    if (number++ >= index) break;
  }
  return *found;
}

OvPreset OvPreset::toNone(int) const {
  OvPreset copy(*this);
  if (isBuiltin()) return copy;

  // Changes only a stored profile that equals this preset's own; an encoder or muxer set to a
  // different one keeps it. The comparison reads the original preset, not the copy.
  const auto rebase = [&](Any& state) {
    Any& stored = state.asDict()["profile"];
    if (stored.isInt32() && stored == get("profile")) stored = OV_PROFILE_UNRESTRICTED;
  };
  for (Any& stream : copy["streams"].asVector()) rebase(stream.asDict()["codec"]);
  rebase(copy["muxer"]);
  copy.set("profile", OV_PROFILE_UNRESTRICTED);
  return copy;
}

const OvPreset* OvPreset::getBasePreset() const {
  OV_ASSERT(isCustom(), "getBasePreset called on builtin preset");
  const int index = ovPresetMgr()->findByProfile(profile());
  if (index >= 0) return &ovPresetMgr()->builtinPreset(index);
  ov_dbg()->warning("[Preset] Base preset not found for %s", get("name").utf8().c_str());
  return nullptr;
}

// A custom preset answers with its base's lists and never with lists of its own, so a missing base
// means that nothing is allowed.
const AnyVector& OvPreset::_allowed(const char* key) const {
  const OvPreset* builtin = isCustom() ? getBasePreset() : this;
  return builtin ? builtin->getVector(key) : AnyVector::null();
}

const AnyVector& OvPreset::muxers() const { return _allowed("muxers"); }

const AnyVector& OvPreset::codecs(int type) const {
  OV_ASSERT(type == OV_INTERFACE_VIDEO_ENCODER || type == OV_INTERFACE_AUDIO_ENCODER);
  return _allowed(type == OV_INTERFACE_VIDEO_ENCODER ? "videoCodecs" : "audioCodecs");
}

const char* OvPreset::defaultMuxer() const {
  return (muxerParams().empty() ? muxers()[0] : muxerParams()["name"]).asString();
}

bool OvPreset::muxerAllowed(const char* muxer) const { return muxer && muxers().contains(muxer); }

bool OvPreset::isCompatible(const char* codec, const char* muxer) const {
  return ovPresetMgr()->isCompatible(codec, muxer ? muxer : defaultMuxer(), profile());
}

AnyVector OvPreset::getCompatible(const char* muxer, int type) const {
  return ovPresetMgr()->getCompatible(muxer ? muxer : defaultMuxer(), type, profile());
}

const AnyDict& streamCodecDict(const AnyDict& stream) { return stream.getDict("codec"); }

const char* streamCodecName(const AnyDict& stream) { return streamCodecDict(stream)["name"].asString(); }
