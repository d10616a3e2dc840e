#pragma once

#include <memory>
#include <vector>

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"

class OvCodec;
class OvLogBase;
class OvModule;
class OvPlugin;
class OvPresetMgr;
class OvRegistry_p;

/// Input and output functions that a host offers to decoder plug-ins. The engine only keeps them.
struct OvExternalIO {
  void* entries[9] = {};
};
static_assert(sizeof(OvExternalIO) == 9 * sizeof(void*));

/// The process-wide catalogue of plug-ins and modules, with the library's configuration; see ov_registry().
/// It takes no lock: the host changes it on one thread while no job runs, and any thread may then look modules up and
/// create codecs.
class OV_API OvRegistry {
 public:
  /// 1 while the registry exists.
  static int g_initialized;

  OvRegistry();
  OvRegistry(const OvRegistry&) = delete;
  OvRegistry& operator=(const OvRegistry&) = delete;
  ~OvRegistry();

  // Configuration. The keys are those of init_wrapper.

  /// Replaces every key, and with them the debug options.
  void setConfig(const AnyDict& config);
  AnyDict config() const { return _config; }
  bool throwParamException() const;
  /// The options: "log_setparam", "log_progress", "deadlockPeriod", "deadlockFactor", "terminateQTOnCleanup".
  void setDbgOption(const char* name, const Any& value);
  /// An option that is not set is invalid, but for "log_setparam", which is 1; so is a null name.
  Any getDbgOption(const char* name) const;
  Any tempDir() const;
  /// The per-user settings folder, which is created when it is missing unless `noCreate`.
  Any userSettingsDir(bool noCreate = false) const;
  /// Sets the debug log's receiver, which stays the caller's; null removes it.
  void installLogger(OvLogBase* logger);
  OvLogBase* logger() const;
  Any defaultFontFile(int monospace = 0) const;
  Any defaultFontFileItalic(int monospace = 0) const;
  Any defaultFontFileBold(int monospace = 0) const;

  // Plug-ins.

  /// Registers a plug-in object, which stays the caller's and must live until cleanup().
  int addPlugin(OvPlugin* plugin);
  /// OV_OK, also for a library that is already loaded, or OV_ERR_PLUGIN_LOAD, with a warning in ov_log() that names
  /// the file and why: a path that is not text, not a regular file, not a library, no `plugin_init`, or one that gives
  /// null or throws. Does not rebuild the presets.
  int loadPlugin(const Any& path);
  /// Loads the plug-in libraries of `folder`, or of the remembered folder when that is empty, skipping and warning of
  /// those that fail, and rebuilds the presets. OV_ERR_FAILED when the folder holds none.
  int scanFolder(const Any& folder = Any());
  /// Forgets every plug-in, unloads their libraries and removes the debug log's receiver.
  void cleanup();
  void setPluginFolder(const Any& folder) { _pluginFolder = folder; }
  Any getPluginFolder() const { return _pluginFolder; }
  int nrPlugins() const;
  /// Null when the index is out of range.
  OvPlugin* plugin(int index) const;
  /// Null when there is none.
  OvPlugin* plugin(const char* name) const;

  // Modules and codecs. Modules count in the order of their plug-ins.

  /// The first module of that name, or null.
  OvModule* module(const char* name) const;
  /// Null when the index is out of range.
  OvModule* module(int index) const;
  /// Counts all modules, whatever the argument.
  int nrModules(int filter = 0) const;
  /// One dictionary {"name", "desc", "module"} for each module of the given types; of any type when none is given.
  AnyVector modules(const AnyVector& types) const;
  /// The same for one type, or for any when it is 0.
  AnyVector modules(int type = 0) const;
  /// A new, initialised codec, which the caller frees with OvCodec::destroy; null on any failure, also when the
  /// module's create or the codec's init throws, which the debug log then tells.
  OvCodec* newCodec(const char* name) const;
  bool isModuleEnabled(const char* name) const;
  /// The names of the decoders to try, in order, for a lower-case extension without its dot; null is no extension.
  AnyVector decoders(const char* ext) const;
  /// The extensions that the enabled decoders read, each once. The caller deletes the vector.
  AnyVector* inputExts(bool dot, bool star) const;

  // Module attributes that the host overrides. A module hidden by an earlier one of its name has none.

  /// The attributes that the module had when it was first registered; null when there is no such module.
  const AnyDict* moduleDefaults(const char* name) const;
  bool isOverriden(const OvModule* module) const;
  /// Module name -> the attributes that differ from their defaults, for the host to keep.
  void getModuleOverrides(AnyDict& overrides) const;
  void setModuleOverrides(const AnyDict& overrides);

  /// Never null; owned by the registry.
  OvPresetMgr* presetMgr() const;

  /// Copies the record; null clears it.
  void setExternalDecoderIO(const OvExternalIO* io);
  /// Null unless the fourth entry is set.
  OvExternalIO* externalDecoderIO() const;

  // Accepted for hosts that call them; they do nothing.

  int makeAccelFile(const Any& path);
  void removeAccelFile();

 private:
  friend class OvRegistry_p;

  std::vector<OvModule*> _allModules() const;
  void _onLoadPlugin(OvPlugin* plugin);
  bool _pluginFileLoaded(const Any& path) const;
  void unloadPlugin(OvPlugin* plugin);

  std::unique_ptr<OvRegistry_p> _p;
  std::vector<OvPlugin*> _plugins;
  AnyDict _config;
  Any _pluginFolder;
};

/// The registry, created by the first call; null once it has been destroyed, when the library unloads.
OV_API OvRegistry* ov_registry();
