// Saving, loading and merging user presets.

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/format.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/preset/detail/preset_names.h"
#include "core/preset/detail/version1.h"
#include "core/preset/preset_manager.h"
#include "core/preset/user_presets.h"
#include "core/value/timer.h"
#include "core/xml/xml_parser.h"

namespace {

constexpr char kFileClass[] = "UserPresets";
constexpr char kVersion1FileClass[] = "userprofiles";

// Adds the presets of one file to a list, keeping every one. A name that they share with the presets that it had
// before is made unique or replaces, as asked. A name that an earlier preset of the file has, or that a built-in or
// extended preset has, would leave the preset unreachable by its name, so it is made unique too, with a warning.
class Importer {
 public:
  Importer(OvUserPresets& list, bool replace, bool extended)
      : _list(list), _takenNames(list.getNames()), _replace(replace), _extended(extended) {}

  void add(AnyDict preset) {
    const std::string original = preset["name"].utf8();
    const char* conflict = _conflictOf(original);
    _namesInFile.insert(original);
    if (!conflict && _replace && _takenNames.contains(original)) return _replaceNamed(original.c_str(), preset);
    std::string name = original;
    for (int counter = 1; _isTaken(name); ++counter) name = ovFormat("%s (%d)", name.c_str(), counter);
    if (conflict) ov_log()->warning("Renamed user preset '%s' to '%s', %s", original.c_str(), name.c_str(), conflict);
    preset.set("name", name);
    _givenNames.insert(name);
    _list.AnyVector::append(std::move(preset));
  }

 private:
  void _replaceNamed(const char* name, const OvPreset& preset) {
    if (preset.isOem()) {
      // `set` would name the preset, which an extended one does not allow.
      _list.get(name) = preset;
    } else {
      _list.set(name, preset);
    }
  }

  // A lookup by name finds the built-in and extended presets first, and the first of the file's presets of a name.
  const char* _conflictOf(const std::string& name) const {
    if (_isReserved(name)) return "name conflict";
    if (_namesInFile.contains(name)) return "the file holds an earlier one of that name";
    return nullptr;
  }

  // The manager leaves out extended presets of built-in names itself.
  bool _isReserved(const std::string& name) const {
    const OvPresetMgr* manager = ovPresetMgr();
    return !_extended && manager && manager->extendedPresets().contains(name.c_str());
  }

  // A name made unique for one preset of the file is no longer free for another.
  bool _isTaken(const std::string& name) const {
    return _takenNames.contains(name) || _givenNames.contains(name) || _isReserved(name);
  }

  OvUserPresets& _list;
  const AnyVector _takenNames;
  const bool _replace;
  const bool _extended;
  std::set<std::string> _namesInFile;
  std::set<std::string> _givenNames;  // Those of the presets appended so far.
};

/// What keeps the entries of a current file from being read as presets; null when nothing does. What a preset holds
/// beyond its name is not looked at: one that is malformed is kept as it is, and found invalid when it is checked.
const char* unreadablePreset(const AnyVector& entries) {
  for (const Any& entry : entries) {
    if (!entry.isDict() || !entry.asDict().contains("__version__")) return "invalid preset structure";
    if (!entry.asDict()["name"].isText()) return "'name' not defined";
  }
  return nullptr;
}

/// The same for a version-1 file, whose entries that are not dictionaries are skipped.
const char* unreadableVersion1Preset(const AnyVector& entries) {
  const auto lacksParameters = [](const Any& entry) { return entry.isDict() && !entry.asDict().contains("params"); };
  return std::ranges::any_of(entries, lacksParameters) ? "preset without 'params'" : nullptr;
}

void importCurrent(OvUserPresets& list, AnyVector& entries, int flags) {
  Importer importer(list, flags & OV_PRESETS_REPLACE, flags & OV_PRESETS_OEM);
  for (Any& entry : entries) {
    AnyDict& preset = entry.asDict();
    if (flags & OV_PRESETS_OEM) preset.set("#oem", 1);
    narrowPresetNames(preset);
    importer.add(std::move(preset));
  }
}

void importVersion1(OvUserPresets& list, AnyVector& entries, int flags) {
  Importer importer(list, flags == OV_PRESETS_REPLACE, false);
  for (Any& entry : entries) {
    if (!entry.isDict()) continue;
    if (auto preset = convertVersion1Preset(std::move(entry.asDict()))) importer.add(std::move(*preset));
  }
}

}  // namespace

int OvUserPresets::save(const Any& file) {
  const int status = XmlParser::storeDict(file, AnyDict("presets", list()), kFileClass, "2.0");
  if (status == OV_OK) _modified = false;
  return status;
}

int OvUserPresets::load(const Any& file, int flags, int* version) {
  if (version) *version = 0;
  OvTimer timer;
  AnyDict content;
  Any fileClass;
  Any fileVersion;
  const int status = XmlParser::restoreDict(file, content, fileClass, fileVersion);
  ov_dbg()->debug("[UserPresets] load - restoreDict: %f", timer.stop());
  if (status != OV_OK) return status;

  const bool isCurrent = fileClass == kFileClass;
  if (!isCurrent && fileClass != kVersion1FileClass) return OV_ERR_FAILED;
  OV_ASSERT(isCurrent || !(flags & OV_PRESETS_OEM), "OvUserPresets.load: cannot use OEM flag for 1.x version presets");
  Any& entries = content[isCurrent ? "presets" : "user"];
  const char* unreadable = !entries.isVector() ? "no list of presets"
                           : isCurrent         ? unreadablePreset(entries.asVector())
                                               : unreadableVersion1Preset(entries.asVector());
  if (unreadable) {
    ov_log()->error("Can not read user presets from '%s': %s", file.utf8().c_str(), unreadable);
    return OV_ERR_SYNTAX;
  }
  if (version) *version = isCurrent ? 2 : 1;

  // Built apart, so that a malformed entry costs the user none of the presets in the list.
  timer.start();
  OvUserPresets result;
  if (flags != 0 && flags != OV_PRESETS_OEM) result = *this;
  (isCurrent ? importCurrent : importVersion1)(result, entries.asVector(), flags);
  swap(result);
  ov_dbg()->debug("[UserPresets] load - import: %f", timer.stop());
  _modified = false;
  return OV_OK;
}
