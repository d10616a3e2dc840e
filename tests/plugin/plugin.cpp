// The test plug-in. Every source file in this folder is part of it, and registers its own module.

#include "core/codec/plugin.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/base/exception.h"
#include "tests/plugin/control.h"
#include "tests/plugin/test_module.h"

namespace {

// Sorted by name, so that the order of the modules does not depend on the linker.
std::map<std::string, std::unique_ptr<TestModule>>& registeredModules() {
  static std::map<std::string, std::unique_ptr<TestModule>> modules;
  return modules;
}

// What TEST_PLUGIN_THROWS tells the next plugin_init to throw, and so only the first library of a scan: a kind that
// throwAsTold takes, or "constructor" for the plug-in object's constructor. Nothing when the variable is not set.
std::string takeThrowOrder() {
  const char* order = std::getenv("TEST_PLUGIN_THROWS");
  if (!order) return "";
  std::string taken = order;
  unsetenv("TEST_PLUGIN_THROWS");
  return taken;
}

class TestPlugin final : public OvPlugin {
 public:
  explicit TestPlugin(bool throws) : OvPlugin("test", "Test plug-in") {
    if (throws) throw std::length_error("the test plug-in was told to throw");
    setAttr("version", "1.2");
    setAttr("versionDate", "today");
    setAttr("control", Any::pointer(&testControl()));
    for (auto& [name, module] : registeredModules()) addModule(module.release());
  }
};

}  // namespace

void throwAsTold(const std::string& kind, const char* message) {
  if (kind == "int") throw 37;
  if (kind == "std") throw std::runtime_error(message);
  if (kind == "ov") throw OvFileException(message);
  if (kind == "assertion") OV_FAIL(message);
}

bool registerTestModule(const char* name, int type, TestModule::Factory factory, const AnyDict& attrs) {
  // The rule for "<module>.create" makes the module throw before it makes a codec.
  const auto raiseIfTold = [](const char* module) { testControl().raiseIfTold(std::string(module) + ".create"); };
  return registeredModules()
      .emplace(name, std::make_unique<TestModule>(name, type, factory, attrs, raiseIfTold))
      .second;
}

OvPlugin* plugin_init() {
  if (std::getenv("TEST_PLUGIN_REFUSES")) return nullptr;
  const std::string order = takeThrowOrder();
  throwAsTold(order, "plugin_init was told to throw");
  static TestPlugin plugin(order == "constructor");
  return &plugin;
}
