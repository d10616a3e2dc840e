#pragma once

#include "core/base/export.h"
#include "core/preset/preset.h"
#include "core/preset/preset_list.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"

class OvEncodePipe;

// The flags of OvUserPresets::load. With none, or with OV_PRESETS_OEM alone, the file replaces the list; otherwise it
// is merged into the list, and a preset whose name is taken becomes "name (1)".

inline constexpr int OV_PRESETS_REPLACE = 1;  ///< Merge, and let a preset of the file replace one of its name.
inline constexpr int OV_PRESETS_MERGE = 2;
inline constexpr int OV_PRESETS_OEM = 4;  ///< Mark the presets as extended ones; not for version-1 files.

// The flags of OvUserPresets::checkPresets.

inline constexpr int OV_PRESETS_DESCRIBE_INVALID = 1;
inline constexpr int OV_PRESETS_REMOVE_INVALID = 2;
inline constexpr int OV_PRESETS_SUBSTITUTE = 8;  ///< First replace missing encoders by their registered equivalents.

/// The custom presets that a host keeps for its users, and their XML file.
///
/// An index out of range is a broken precondition, and so is giving a preset the name of a built-in or extended one.
class OV_API OvUserPresets : public OvPresetList {
 public:
  OvUserPresets() = default;
  OvUserPresets(const OvUserPresets& other) = default;
  /// Leaves `modified` as it is.
  OvUserPresets& operator=(const OvUserPresets& other);
  ~OvUserPresets() override;

  bool operator==(const OvUserPresets& other) const { return AnyVector::operator==(other); }

  /// Whether the list has changed since it was saved or loaded; true for a new one.
  bool modified() const { return _modified; }
  void setModified(bool modified) { _modified = modified; }

  const OvPresetList& list() const { return *this; }
  OvPreset& at(int index);
  const OvPreset& at(int index) const;
  OvPreset& operator[](int index) { return at(index); }
  const OvPreset& operator[](int index) const { return at(index); }
  /// The shared empty dictionary when there is no such preset.
  OvPreset& get(const char* name) { return OvPresetList::at(indexOf(name)); }
  const OvPreset& get(const char* name) const { return OvPresetList::at(indexOf(name)); }
  void profileNames(AnyVector& out) const;
  /// Replaces `out` by a copy of the preset; empties it when there is none.
  void profile(const char* name, AnyDict& out) const { out = get(name); }

  /// Stores a copy of a user preset under `name`, in place of the one that has it or else at the end. Returns OV_OK.
  int set(const char* name, const OvPreset& preset);
  /// Returns the new index, or OV_ERR_FAILED when the name is taken.
  int append(const OvPreset& preset);
  /// OV_ERR_FAILED when the name is taken, or there is no preset `oldName`.
  int rename(int index, const char* name);
  int rename(const char* oldName, const char* newName);
  /// OV_ERR_FAILED when there is no such preset.
  int remove(const char* name);
  void remove(int index);
  void clear();

  /// Adds a preset with the current settings of `pipe`; OV_ERR_FAILED when the name is taken.
  int create(const char* name, const OvEncodePipe* pipe);
  /// Returns the result of OvEncodePipe::applyPreset, or OV_ERR_FAILED when there is no such preset.
  int apply(const char* name, OvEncodePipe* pipe, int unused1 = 0, int unused2 = 0, int unused3 = 0) const;
  /// Validates and describes the presets, and returns the number of valid ones.
  int checkPresets(int flags = 0);

  /// Returns the errors of XmlParser::storeDict.
  int save(const Any& file);
  /// Reads a current file, or converts what it can of a version-1 file; `version`, unless null, receives 2 or 1.
  /// Returns the errors of XmlParser::restoreDict, OV_ERR_FAILED for a file of another kind, and OV_ERR_SYNTAX for one
  /// whose entries cannot be read as presets: no list, an entry that is no preset record or has no name. After any of
  /// these the list is as it was. Every preset of the file is kept, one that is malformed as it is read, to be found
  /// invalid ("OvPreset: invalid object") when it is checked. One that could not be found by its name, since a
  /// built-in or extended preset or an earlier one of the file has it, is renamed as a merge renames ("Mine (1)"), with
  /// a warning that names both. The extended flag with a version-1 file is a broken precondition.
  int load(const Any& file, int flags = 0, int* version = nullptr);

 private:
  bool _modified = true;
};
