/*
 * Searches the groups of a preset list and merges new members into them. All searches end in
 * findGroup and differ in the test and the starting point. Groups hold list indices only, so a
 * search by profile or name first asks the list for the index, and the answer is right only for
 * the list that the groups were built from.
 */
#include "core/preset/preset_group.h"

#include <algorithm>

#include "core/base/exception.h"
#include "core/preset/preset_list.h"

namespace {

template <class Predicate>
int findGroup(const PresetGroupList& groups, int after, Predicate fits) {
  // Also keeps after + 1 below from overflowing.
  if (after >= groups.size()) return -1;
  // Passing the previous hit as after continues the search behind it.
  for (int i = std::max(after + 1, 0); i < groups.size(); ++i) {
    if (fits(groups[i])) return i;
  }
  return -1;
}

}  // namespace

void PresetGroup::update(const AnyVector& indices) {
  for (const Any& index : indices) {
    OV_ASSERT(index.isInt32(), "PresetGroup.update: invalid data type");
    // Checked against the growing list, so duplicates within indices are dropped too.
    if (!presets.contains(index)) presets.append(index);
  }
}

int PresetGroupList::findByName(const char* name) const {
  return findGroup(*this, -1, [&](const PresetGroup& group) { return group.name == name; });
}

int PresetGroupList::findById(int id) const {
  return findGroup(*this, -1, [&](const PresetGroup& group) { return group.id == id; });
}

int PresetGroupList::findByPresetIndex(int preset, int after) const {
  return findGroup(*this, after, [&](const PresetGroup& group) { return group.presets.contains(preset); });
}

int PresetGroupList::findByPresetProfile(const OvPresetList& list, int profile, int after) const {
  const int preset = list.indexOf(profile);
  OV_ASSERT(preset >= 0, "container doesn't contain profile");
  return findByPresetIndex(preset, after);
}

int PresetGroupList::findByPresetName(const OvPresetList& list, const char* name, int after) const {
  const int preset = list.indexOf(name);
  OV_ASSERT(preset >= 0, "container doesn't contain name");
  return findByPresetIndex(preset, after);
}

void PresetGroupList::addToGroup(int id, const char* name, const AnyVector& presets) {
  // An existing group keeps its name; the one passed in is then ignored.
  if (const int index = findById(id); index >= 0) return at(index).update(presets);
  OV_ASSERT(findByName(name) < 0, "addToGroup: groupName already taken");
  _groups.emplace_back(id, name, presets);
}
