#pragma once

#include <cstdint>
#include <vector>

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_vector.h"

class OvPresetList;

/// Presets that a host shows together.
struct OV_API PresetGroup {
  static constexpr int OV_ROOT_ID = 100;

  int32_t id = OV_ROOT_ID;
  Any name = "_root_";
  /// Indices into one OvPresetList.
  AnyVector presets;

  PresetGroup() = default;
  PresetGroup(int id, const char* name, const AnyVector& presets) : id(id), name(name), presets(presets) {}

  int size() const { return presets.size(); }
  /// The list index of the group's member `member`.
  int preset(int member) const { return presets[member].toInt32(); }
  /// Appends the indices, which must be Int32, that the group lacks.
  void update(const AnyVector& indices);
};

/// The groups of one OvPresetList. Every search gives the index of the first group that fits, or -1.
class OV_API PresetGroupList {
 public:
  int size() const { return static_cast<int>(_groups.size()); }
  void clear() { _groups.clear(); }
  /// An index out of range throws std::out_of_range.
  PresetGroup& at(int index) { return _groups.at(index); }
  const PresetGroup& at(int index) const { return _groups.at(index); }
  PresetGroup& operator[](int index) { return at(index); }
  const PresetGroup& operator[](int index) const { return at(index); }

  int findByName(const char* name) const;
  int findById(int id) const;
  /// Looks at the groups after position `after`.
  int findByPresetIndex(int preset, int after = -1) const;
  /// The preset must be in `list`.
  int findByPresetProfile(const OvPresetList& list, int profile, int after = -1) const;
  int findByPresetName(const OvPresetList& list, const char* name, int after = -1) const;

  /// Adds the indices to the group with that id. When there is none it is appended, and its name must be new.
  void addToGroup(int id, const char* name, const AnyVector& presets);

 private:
  std::vector<PresetGroup> _groups;
};
