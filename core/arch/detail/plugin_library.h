#pragma once

class Any;
class OvPlugin;

struct PluginLibrary {
  OvPlugin* plugin = nullptr;  ///< Belongs to the library.
  void* handle = nullptr;      ///< To be freed with ov_arch_unload_plugin_dll.
};

/// Loads the library and calls its `plugin_init`. A failure is logged, leaves nothing loaded and gives two nulls.
PluginLibrary loadPluginLibrary(const Any& path);
