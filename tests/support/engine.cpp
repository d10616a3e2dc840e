/*
 * Runs the library around each test: the constructor starts it and loads the test plug-in, and the
 * destructor checks that the test left no codecs or overrides behind before it stops the library.
 * The checks have to come first, as they read the registry.
 */
#include "tests/support/engine.h"

#include <stdexcept>

#include "core/codec/library.h"
#include "core/codec/registry.h"
#include "tests/plugin/test_module.h"

std::string testPluginFolder() { return TEST_PLUGIN_FOLDER; }

std::string testPluginPath() { return testPluginFolder() + "/test_plugin.so"; }

EngineTest::EngineTest(const AnyDict& config) {
  init_wrapper(&config);
  ov_registry()->scanFolder(testPluginFolder());
  if (!ov_registry()->plugin("test")) throw std::runtime_error("The test plug-in did not load");
}

EngineTest::~EngineTest() {
  for (int i = 0; const OvModule* module = ov_registry()->module(i); ++i) {
    EXPECT_EQ(module->codecList().size(), 0) << "codecs of " << module->name() << " were not destroyed";
  }
  // The built-in modules outlive the stop, and would hand what a test set on them to the tests after it.
  if (const OvPlugin* builtin = ov_registry()->plugin("builtin")) {
    for (int i = 0; i < builtin->nrModules(); ++i) {
      EXPECT_FALSE(ov_registry()->isOverriden(builtin->module(i)))
          << builtin->module(i)->name() << " keeps its overrides";
    }
  }
  cleanup_wrapper();
}

TestControl& EngineTest::control() {
  return *ov_registry()->plugin("test")->getAttr("control").asPointer<TestControl>();
}

OvModule* EngineTest::addModule(const char* name, const char* like, const AnyDict& attrs) {
  // The cast is unchecked, so `like` must name a registered module that is a TestModule.
  const auto& model = static_cast<const TestModule&>(*ov_registry()->module(like));
  AnyDict allAttrs;
  model.getAttrs(allAttrs);
  allAttrs.set("displayName", name);
  // Applied last, so `attrs` can replace even the display name, and the "type" that the new module
  // is made with.
  allAttrs.update(attrs);

  // The fixture owns the plug-in and the registry gets a plain pointer. Members go after the
  // destructor's body, so the plug-in still exists while cleanup_wrapper() runs.
  OvPlugin& plugin = *_addedPlugins.emplace_back(std::make_unique<OvPlugin>(name, name));
  plugin.addModule(new TestModule(name, allAttrs.getInt32("type"), model.factory(), allAttrs, model.beforeCreate()));
  ov_registry()->addPlugin(&plugin);
  return plugin.module(0);
}
