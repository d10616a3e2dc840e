#pragma once

#include <initializer_list>
#include <span>

// The fixed data from which OvPresetMgr::update builds what the registered modules allow.

/// A module that a preset lists if it is registered or, with `always`, in any case.
struct ListedModule {
  constexpr ListedModule(const char* name, bool always = false) : name(name), always(always) {}

  const char* name;
  bool always;
};

using ListedModules = std::initializer_list<ListedModule>;

/// Built-in presets that allow the same modules. They exist when one of their video encoders is registered, and one
/// module of each list in `needs`.
struct PresetRow {
  struct Preset {
    int profile;
    const char* name;
  };

  std::initializer_list<Preset> presets;
  ListedModules video;
  ListedModules audio;
  ListedModules muxers;
  std::initializer_list<ListedModules> needs = {};
};

struct GroupRow {
  int id;
  const char* name;
  std::initializer_list<int> profiles;
};

struct CompatRow {
  const char* muxer;
  std::initializer_list<const char*> encoders;
};

std::span<const PresetRow> presetTable();
std::span<const GroupRow> groupTable();
std::span<const CompatRow> compatTable();
