// The test plug-in. Every source file in this folder is part of it, and registers its own module.

#include "core/codec/plugin.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "tests/plugin/control.h"
#include "tests/plugin/test_module.h"

namespace {

// Sorted by name, so that the order of the modules does not depend on the linker.
std::map<std::string, std::unique_ptr<TestModule>>& registeredModules() {
  static std::map<std::string, std::unique_ptr<TestModule>> modules;
  return modules;
}

class TestPlugin final : public OvPlugin {
 public:
  TestPlugin() : OvPlugin("test", "Test plug-in") {
    setAttr("version", "1.2");
    setAttr("versionDate", "today");
    setAttr("control", Any::pointer(&testControl()));
    for (auto& [name, module] : registeredModules()) addModule(module.release());
  }
};

}  // namespace

bool registerTestModule(const char* name, int type, TestModule::Factory factory, const AnyDict& attrs) {
  return registeredModules().emplace(name, std::make_unique<TestModule>(name, type, factory, attrs)).second;
}

OvPlugin* plugin_init() {
  if (std::getenv("TEST_PLUGIN_REFUSES")) return nullptr;
  static TestPlugin plugin;
  return &plugin;
}
