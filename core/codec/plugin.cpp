#include "core/codec/plugin.h"

#include <string>

#include "core/arch/detail/plugin_library.h"
#include "core/arch/platform.h"
#include "core/base/exception.h"
#include "core/base/log_buffer.h"
#include "core/codec/detail/guarded_call.h"

OvModuleList::OvModuleList() = default;

OvModuleList::~OvModuleList() = default;

void OvModuleList::append(OvModule* module) { _modules.emplace_back(module); }

int OvModuleList::nr() const { return static_cast<int>(_modules.size()); }

OvModule* OvModuleList::at(int index) const { return index >= 0 && index < nr() ? _modules[index].get() : nullptr; }

OvPlugin::OvPlugin(const char* name, const char* desc) : _desc(desc ? desc : ""), _name(name ? name : "") {}

OvPlugin::~OvPlugin() = default;

const char* OvPlugin::name() const { return _name.asString(); }

const char* OvPlugin::desc() const { return _desc.asString(); }

void OvPlugin::addModule(OvModule* module) {
  OV_ASSERT(module);
  module->_plugin = this;
  _modules.append(module);
}

void OvPlugin::setAttr(const char* name, const Any& value) { _attrs.set(name, value); }

const Any& OvPlugin::getAttr(const char* name) const { return _attrs[name]; }

OvPlugin* ov_arch_load_plugin_dll(const Any& path) {
  std::string refusal = "its path is not text";
  const PluginLibrary library = path.isText() ? openPluginLibrary(path, refusal) : PluginLibrary{};
  OvPlugin* plugin = nullptr;
  if (library.init) {
    try {
      plugin = library.init();
      if (!plugin) refusal = "its plugin_init gave no plug-in";
    } catch (...) {
      refusal = "its plugin_init threw: " + currentExceptionText();
    }
  }
  if (!plugin) {
    // Only now, when the exception, whose code may lie in the library, is gone.
    ov_arch_unload_plugin_dll(library.handle);
    ov_log()->warning("Plug-in %s refused: %s", path.utf8().c_str(), refusal.c_str());
    return nullptr;
  }
  plugin->setAttr("_dllHandle", Any::pointer(library.handle));
  return plugin;
}
