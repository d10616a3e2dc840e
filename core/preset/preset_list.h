#pragma once

#include "core/base/export.h"
#include "core/preset/preset.h"
#include "core/value/any_vector.h"
#include "core/value/record.h"

/// A list of preset dictionaries. The presets that it hands out are the stored elements, not copies. Whatever
/// dictionary is stored in it, through this list or through AnyVector, becomes an OvPreset as it is stored.
class OV_API OvPresetList : public OvRecord<OvPresetList, AnyVector> {
 public:
  OvPresetList() = default;
  OvPresetList(const AnyVector& presets);
  OvPresetList(const OvPresetList& other) = default;
  OvPresetList& operator=(const OvPresetList& other) = default;
  ~OvPresetList() override;

  int count() const { return size(); }
  /// Out of range, the shared empty dictionary.
  OvPreset& at(int index);
  const OvPreset& at(int index) const;
  OvPreset& operator[](int index) { return at(index); }
  const OvPreset& operator[](int index) const { return at(index); }
  /// An empty list raises an assertion.
  OvPreset& front();
  const OvPreset& front() const;
  OvPreset& back();
  const OvPreset& back() const;

  /// The first preset of that name, or -1.
  int indexOf(const char* name) const;
  /// The first preset with that profile after position `after`, or -1. Unless the profile is negative there must be a
  /// position to start from, so an empty list raises an assertion.
  int indexOf(int profile, int after = -1) const;
  int find(const char* name) const { return indexOf(name); }
  int find(int profile, int after = -1) const { return indexOf(profile, after); }
  bool contains(const char* name) const { return indexOf(name) >= 0; }
  bool contains(int profile) const { return indexOf(profile) >= 0; }
  AnyVector getNames() const;

 protected:
  friend OvRecord;

  OvPresetList(RecordContents contents, AnyVector presets) : OvRecord(contents, std::move(presets)) {}
  /// Every element is an OvPreset.
  static void _adoptPlace(std::string_view, Any& element) { placeRecord<OvPreset>(element); }
};
