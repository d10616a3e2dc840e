/*
 * Reads a stored encode pipe through typed views, so that its streams, names and preset can be
 * shown without restoring it. The list of streams is turned into records when it is placed, and
 * the lookups then hand out references into it.
 */
#include "core/batch/encode_pipe_state.h"

#include <algorithm>

#include "core/base/exception.h"
#include "core/batch/detail/typed_entries.h"
#include "core/preset/preset_manager.h"
#include "core/preset/profile.h"
#include "core/value/record.h"

namespace {

// Returns a reference to one of its arguments' values, so `fallback` must outlive the result. An
// entry that is not a string counts as missing.
const Any& displayNameIn(const AnyDict& dict, const Any& fallback) {
  return dict["displayName"].isString() ? dict["displayName"] : fallback;
}

}  // namespace

void OvEncodePipeState::_adoptPlace(std::string_view key, Any& value) {
  // Done on placing, so that the const accessors can view an entry as a stream record without
  // changing it.
  if (key == "streams") placeRecord<RecordList<OvEncodePipeStreamState>>(value);
}

const Any& OvEncodePipeStreamState::codecDisplayName() const { return displayNameIn(codecInfo(), codecName()); }

int OvEncodePipeState::nrStreams(int type) const {
  const auto hasType = [&](const Any& entry) { return entry.asDict()["type"] == type; };
  return static_cast<int>(std::ranges::count_if(streams(), hasType));
}

const OvEncodePipeStreamState& OvEncodePipeState::stream(int index) const {
  OV_ASSERT(index >= 0 && index < nrStreams(), "Invalid list index");
  return asRecord<OvEncodePipeStreamState>(streams()[index]);
}

const OvEncodePipeStreamState& OvEncodePipeState::stream(const Pair& stream) const {
  return asRecord<OvEncodePipeStreamState>(entryOfStream(streams(), stream));
}

const Any& OvEncodePipeState::muxerDisplayName() const { return displayNameIn(muxer(), muxerName()); }

Any OvEncodePipeState::presetName() const {
  if (get("presetName").isString()) return get("presetName");
  // Without a stored profile the search is for OV_NO_PROFILE; a negative index gives an invalid
  // value.
  const int index = ovPresetMgr()->findByProfile(getInt32("profile", OV_NO_PROFILE));
  return index < 0 ? Any() : ovPresetMgr()->builtinPreset(index)["name"];
}
