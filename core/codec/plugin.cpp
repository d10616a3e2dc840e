#include "core/codec/plugin.h"

#include "core/arch/detail/plugin_library.h"
#include "core/arch/platform.h"
#include "core/base/exception.h"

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
  const PluginLibrary library = loadPluginLibrary(path);
  if (library.plugin) library.plugin->setAttr("_dllHandle", Any::pointer(library.handle));
  return library.plugin;
}
