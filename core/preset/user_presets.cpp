// The list of user presets. Its file is in user_presets_file.cpp; what needs an encode pipe, in
// core/transcode/preset_pipe.cpp.

#include "core/preset/user_presets.h"

#include <string_view>
#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/codec/registry.h"
#include "core/preset/detail/substitute.h"
#include "core/preset/preset_manager.h"

namespace {

void substituteMissingEncoders(OvPreset& preset) {
  for (Any& entry : preset["streams"].asVector()) {
    AnyDict& stream = entry.asDict();
    const char* substitute = registeredSubstitute(stream);
    if (!substitute) continue;

    // Logged before the name is overwritten, while the stream still holds the old one.
    ov_dbg()->debug("User preset '%s': substituting non existing '%s' for existing '%s'", preset["name"].utf8().c_str(),
                    streamCodecName(stream), substitute);
    stream["codec"].asDict().set("name", substitute);
    // What was known of the preset no longer holds.
    for (const char* key : {"#valid", "#err", "info"}) preset.remove(key);
  }
}

}  // namespace

OvUserPresets::~OvUserPresets() = default;

OvUserPresets& OvUserPresets::operator=(const OvUserPresets& other) {
  OvPresetList::operator=(other);
  return *this;
}

// Goes through the const overload so that the range check is in one place. The cast is sound
// because this list is not const.
OvPreset& OvUserPresets::at(int index) { return const_cast<OvPreset&>(std::as_const(*this).at(index)); }

const OvPreset& OvUserPresets::at(int index) const {
  OV_ASSERT(index >= 0 && index < count());
  return OvPresetList::at(index);
}

// Presets without a name are left out, so a position in `out` need not be an index in the list.
void OvUserPresets::profileNames(AnyVector& out) const {
  out.clear();
  for (const Any& preset : *this) {
    if (preset.asDict().contains("name")) out.append(preset.asDict()["name"]);
  }
}

int OvUserPresets::set(const char* name, const OvPreset& preset) {
  // The copy is renamed, so the caller's preset keeps its name.
  OvPreset copy(preset);
  copy.setName(name);
  if (const int index = indexOf(name); index >= 0) {
    AnyVector::set(index, std::move(copy));
  } else {
    AnyVector::append(std::move(copy));
  }
  _modified = true;
  return OV_OK;
}

int OvUserPresets::append(const OvPreset& preset) {
  if (contains(preset.name())) return OV_ERR_FAILED;
  AnyVector::append(preset);
  _modified = true;
  return count() - 1;
}

int OvUserPresets::rename(int index, const char* name) {
  OvPreset& preset = at(index);
  // Comes before the test for a taken name, which would find this very preset and refuse.
  if (preset["name"] == name) return OV_OK;
  if (contains(name)) return OV_ERR_FAILED;
  preset.setName(name);
  _modified = true;
  return OV_OK;
}

int OvUserPresets::rename(const char* oldName, const char* newName) {
  if (oldName && newName && std::string_view(oldName) == newName) return OV_OK;
  const int index = indexOf(oldName);
  // The index must be checked here, because rename by index asserts on -1.
  return index >= 0 ? rename(index, newName) : OV_ERR_FAILED;
}

int OvUserPresets::remove(const char* name) {
  const int index = indexOf(name);
  if (index < 0) return OV_ERR_FAILED;
  remove(index);
  return OV_OK;
}

void OvUserPresets::remove(int index) {
  OV_ASSERT(index >= 0 && index < count());
  AnyVector::remove(index);
  _modified = true;
}

void OvUserPresets::clear() {
  AnyVector::clear();
  _modified = true;
}

// Each preset goes through substitution, validation, and then removal or description. One without
// a verdict is neither counted nor removed.
int OvUserPresets::checkPresets(int flags) {
  int nrValid = 0;
  for (int i = 0; i < count(); ++i) {
    OvPreset& preset = at(i);
    // Has to precede validation: a substitution drops the old verdict, and the preset is then
    // judged with its new encoder.
    if ((flags & OV_PRESETS_SUBSTITUTE) && preset.isCustom()) substituteMissingEncoders(preset);

    const bool valid = preset.isValid();
    // No verdict: the library could not test the preset, which is no reason to delete it.
    if (!preset.contains("#valid")) continue;
    if (valid) ++nrValid;
    if (!valid && (flags & OV_PRESETS_REMOVE_INVALID)) {
      // Removal moves the next preset into this place, so the index steps back: after removing
      // number 2, `i` is 1 and the loop goes on with 2 again. `preset` must not be used after
      // this.
      remove(i--);
    } else if ((valid || (flags & OV_PRESETS_DESCRIBE_INVALID)) && preset.createInfo(nullptr)) {
      _modified = true;
    }
  }
  return nrValid;
}
