#pragma once

#include <initializer_list>
#include <span>

#include "core/codec/plugin_names.h"
#include "core/preset/preset_manager.h"
#include "core/transcode/encode_pipe.h"
#include "tests/support/engine.h"

/// An EngineTest in which the test plug-in's encoders and muxer stand in for the plug-ins that presets name.
class PresetTest : public EngineTest {
 protected:
  /// The presets outlive the library's stop, so those of an extended presets file go before the next test.
  ~PresetTest() override { presets.clearOemPresets(); }

  /// Registers a module of the right type under each OV_PLUGIN_ name, and rebuilds the presets.
  void addStandIns(std::span<const char* const> names);
  void addStandIns(std::initializer_list<const char*> names) { addStandIns(std::span(names)); }
  void addAllStandIns();

  /// A pipe with that built-in preset, one video and one audio stream.
  static CodecPtr<OvEncodePipe> newPipe(int profile);

  OvPresetMgr& presets = *ovPresetMgr();
};
