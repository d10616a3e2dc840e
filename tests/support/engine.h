#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "core/codec/codec_ptr.h"
#include "core/codec/plugin.h"
#include "tests/plugin/control.h"
#include "tests/support/files.h"

/// The folder that holds the test plug-in, and nothing else.
std::string testPluginFolder();
std::string testPluginPath();

/// Starts the library and loads the test plug-in, whose modules are described in tests/plugin/; stops it afterwards.
/// Members of a derived fixture are destroyed before the library stops, so they may own codecs.
class EngineTest : public testing::Test {
 protected:
  explicit EngineTest(const AnyDict& config = AnyDict());
  ~EngineTest() override;

  /// The plug-in's control. It goes, with its rules and records, when the library stops.
  static TestControl& control();

  /// Registers a further module that makes the codecs of the plug-in's module `like`, under its own name, which its
  /// events carry too. It has the attributes of `like`, overlaid with `attrs`.
  OvModule* addModule(const char* name, const char* like, const AnyDict& attrs = AnyDict());

  TempDir dir;

 private:
  std::vector<std::unique_ptr<OvPlugin>> _addedPlugins;
};
