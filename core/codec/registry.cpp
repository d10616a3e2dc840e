// The registry's lifetime, configuration and plug-ins.

#include "core/codec/registry.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/arch/platform.h"
#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/base/util.h"
#include "core/codec/detail/kept_codecs.h"
#include "core/codec/detail/registry_private.h"
#include "core/codec/plugin.h"
#include "core/codec/plugin_names.h"

namespace {

// A record counts as registered when this entry is set.
constexpr int kExternalIOKeyEntry = 3;

bool isPath(const Any& value) { return value.isText() && value.isTrue(); }

void* libraryHandle(const OvPlugin& plugin) { return plugin.getAttr("_dllHandle").asPointer<void>(); }

void logPlugin(const char* verb, const char* label, const OvPlugin& plugin) {
  const bool versioned = plugin.getAttr("version").isTrue();
  const auto text = [&](const char* attr) { return versioned ? plugin.getAttr(attr).utf8() : "N/A"; };
  ov_dbg()->debug("[Registry] %s %s (%s %s), containing %d module(s)", verb, label, text("version").c_str(),
                  text("versionDate").c_str(), plugin.nrModules());
}

int skipRepeatedPlugin() {
  ov_dbg()->debug("[Registry] Already loaded, skipping");
  return OV_OK;
}

}  // namespace

int OvRegistry::g_initialized = 0;

OvRegistry* ov_registry() {
  static OvRegistry registry;
  return OvRegistry::g_initialized ? &registry : nullptr;
}

OvRegistry_p* OvRegistry_p::instance() {
  const OvRegistry* registry = ov_registry();
  return registry ? registry->_p.get() : nullptr;
}

OvRegistry::OvRegistry() : _p(std::make_unique<OvRegistry_p>()) { g_initialized = 1; }

OvRegistry::~OvRegistry() {
  _plugins.clear();
  _p.reset();
  g_initialized = 0;
}

void OvRegistry::setConfig(const AnyDict& config) {
  _config = config;
  if (_config.empty()) return;
  ov_dbg()->debug("[Registry] configuration set to:");
  OvUtil::debugOutDict(_config);
}

bool OvRegistry::throwParamException() const { return _config["disable_exceptions"].isFalse(); }

void OvRegistry::setDbgOption(const char* name, const Any& value) { _config.ensureDict("dbgOpts").set(name, value); }

Any OvRegistry::getDbgOption(const char* name) const {
  if (!name) return {};
  const AnyDict& options = _config.getDict("dbgOpts");
  if (options.contains(name)) return options[name];
  return name == std::string_view("log_setparam") ? Any(1) : Any();
}

Any OvRegistry::tempDir() const { return isPath(_config["temp_dir"]) ? _config["temp_dir"] : OvUtil::tempDir(); }

Any OvRegistry::userSettingsDir(bool noCreate) const {
  Any path = isPath(_config["userSettingsDir"]) ? _config["userSettingsDir"] : Any(".OVVelmoraSDK");
  if (!ov_arch_is_absolute_path(path)) path = OvFile::joinPath(OvFile::homeDir(), path);
  if (!noCreate && !OvFile::isDir(path)) OvFile::mkdir(path);
  return path;
}

void OvRegistry::installLogger(OvLogBase* logger) { ov_dbg()->setLogger(logger); }

OvLogBase* OvRegistry::logger() const { return ov_dbg()->logger(); }

Any OvRegistry::defaultFontFile(int monospace) const {
  return monospace ? ov_arch_default_mono_font_file() : ov_arch_default_font_file();
}

Any OvRegistry::defaultFontFileItalic(int monospace) const {
  return monospace ? ov_arch_default_mono_font_file() : ov_arch_default_font_file_italic();
}

Any OvRegistry::defaultFontFileBold(int monospace) const {
  return monospace ? ov_arch_default_mono_font_file() : ov_arch_default_font_file_bold();
}

void OvRegistry::setExternalDecoderIO(const OvExternalIO* io) { _p->externalIO = io ? *io : OvExternalIO(); }

OvExternalIO* OvRegistry::externalDecoderIO() const {
  return _p->externalIO.entries[kExternalIOKeyEntry] ? &_p->externalIO : nullptr;
}

int OvRegistry::makeAccelFile(const Any&) { return OV_OK; }

void OvRegistry::removeAccelFile() {}

int OvRegistry::nrPlugins() const { return static_cast<int>(_plugins.size()); }

OvPlugin* OvRegistry::plugin(int index) const { return index >= 0 && index < nrPlugins() ? _plugins[index] : nullptr; }

OvPlugin* OvRegistry::plugin(const char* name) const {
  if (!name) return nullptr;
  const auto found = std::ranges::find(_plugins, std::string_view(name), &OvPlugin::name);
  return found != _plugins.end() ? *found : nullptr;
}

int OvRegistry::addPlugin(OvPlugin* plugin) {
  OV_ASSERT(plugin, "invalid ptr");
  plugin->setAttr("filename", "builtin");
  plugin->setAttr("debug", 0);
  plugin->setAttr("version", OvUtil::libraryVersion());
  plugin->setAttr("versionDate", OvUtil::buildDate());
  _onLoadPlugin(plugin);
  logPlugin("Added", plugin->desc(), *plugin);
  _plugins.push_back(plugin);
  return OV_OK;
}

bool OvRegistry::_pluginFileLoaded(const Any& path) const {
  return std::ranges::any_of(_plugins, [&](const OvPlugin* plugin) { return plugin->getAttr("filename") == path; });
}

int OvRegistry::loadPlugin(const Any& path) {
  ov_dbg()->debug("[Registry] Loading plugin: %s", path.utf8().c_str());
  if (_pluginFileLoaded(path)) return skipRepeatedPlugin();

  OvPlugin* plugin = ov_arch_load_plugin_dll(path);
  if (!plugin) return OV_ERR_PLUGIN_LOAD;
  // The same library under another name: only its reference count has grown.
  if (std::ranges::find(_plugins, plugin) != _plugins.end()) {
    ov_arch_unload_plugin_dll(libraryHandle(*plugin));
    return skipRepeatedPlugin();
  }

  plugin->setAttr("filename", path);
  _onLoadPlugin(plugin);
  _plugins.push_back(plugin);
  logPlugin("Loaded", plugin->name(), *plugin);
  return OV_OK;
}

int OvRegistry::scanFolder(const Any& folder) {
  if (folder.isTrue()) _pluginFolder = folder;
  AnyVector paths;
  get_folder_plugin_dlls(_pluginFolder, &paths);
  if (paths.empty()) {
    ov_dbg()->debug("[Registry] No plugins found in %s", folder.utf8().c_str());
    return OV_ERR_FAILED;
  }
  for (const Any& path : paths) loadPlugin(path);
  _p->updatePresets();
  return OV_OK;
}

void OvRegistry::unloadPlugin(OvPlugin* plugin) {
  std::erase(_plugins, plugin);
  void* handle = libraryHandle(*plugin);
  if (!handle) return;
  // The plug-in object, and its name, go with the library.
  const std::string name = plugin->name();
  if (KeptCodecs::anyKept()) {
    // Its code may be running still, or be needed to destroy a codec later; the library stays for the process.
    ov_log()->warning("[Registry] %s stays loaded, for a job that a stop gave up on may still use it", name.c_str());
    return;
  }
  debug_trace1("unloading", name.c_str());
  ov_arch_unload_plugin_dll(handle);
  debug_trace1(name.c_str(), "unloaded.");
}

void OvRegistry::cleanup() {
  if (getDbgOption("terminateQTOnCleanup")) {
    if (OvModule* reader = module(OV_PLUGIN_QUICKTIME_DECODER)) reader->setAttr("_doCleanup", 1);
  }
  while (!_plugins.empty()) unloadPlugin(_plugins.front());
  installLogger(nullptr);
}
