/*
 * Gives typed access to a vector of presets: the accessors take the element from the AnyVector
 * base and view it as an OvPreset, and the searches go from front to back and stop at the first
 * match.
 */
#include "core/preset/preset_list.h"

#include "core/base/exception.h"
#include "core/value/record.h"

OvPresetList::OvPresetList(const AnyVector& presets) : OvRecord(presets) {}

OvPresetList::~OvPresetList() = default;

OvPreset& OvPresetList::at(int index) { return asRecord<OvPreset>(AnyVector::at(index)); }

const OvPreset& OvPresetList::at(int index) const { return asRecord<OvPreset>(AnyVector::at(index)); }

OvPreset& OvPresetList::front() { return asRecord<OvPreset>(AnyVector::front()); }

const OvPreset& OvPresetList::front() const { return asRecord<OvPreset>(AnyVector::front()); }

OvPreset& OvPresetList::back() { return asRecord<OvPreset>(AnyVector::back()); }

const OvPreset& OvPresetList::back() const { return asRecord<OvPreset>(AnyVector::back()); }

int OvPresetList::indexOf(const char* name) const {
  for (int i = 0; i < count(); ++i) {
    if (at(i)["name"] == name) return i;
  }
  return -1;
}

int OvPresetList::indexOf(int profile, int after) const {
  // Tested before the assertion, so a negative profile is simply not found, whatever after is.
  if (profile < 0) return -1;
  // At least one preset must remain to be searched: with three presets, after may be -1, 0 or 1.
  OV_ASSERT(after >= -1 && after < count() - 1);
  for (int i = after + 1; i < count(); ++i) {
    if (at(i)["profile"] == profile) return i;
  }
  return -1;
}

AnyVector OvPresetList::getNames() const {
  AnyVector names;
  for (const Any& preset : *this) names.append(preset.asDict()["name"].utf8());
  return names;
}
