#pragma once

#include <string>

class Any;
class OvPlugin;

struct PluginLibrary {
  void* handle = nullptr;         ///< To be freed with ov_arch_unload_plugin_dll.
  OvPlugin* (*init)() = nullptr;  ///< The library's `plugin_init`.
};

/// Loads the library and finds its `plugin_init`, which the caller calls. A file that is not a regular one, a library
/// that cannot be loaded and one without the entry point are logged, leave nothing loaded and give two nulls, with the
/// reason in `refusal`.
PluginLibrary openPluginLibrary(const Any& path, std::string& refusal);
