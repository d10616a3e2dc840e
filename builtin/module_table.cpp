#include <vector>

#include "builtin/builtin_module.h"
#include "builtin/module_factories.h"
#include "core/base/status.h"
#include "core/codec/library.h"
#include "core/codec/plugin.h"
#include "core/codec/registry.h"

namespace {

// Hosts see this order through OvRegistry::module(index), and it settles ties between decoders.
std::vector<BuiltinModuleInfo> moduleTable() {
  // clang-format off
  return {
      {"filesink", OV_INTERFACE_SINK, "File output", "File output", createFileSink},
      {"nullsink", OV_INTERFACE_SINK, "Null sink", "Null", createNullSink, {.internal = true}},
      {"scaler", OV_INTERFACE_VIDEO_FILTER, "Scaler/Color converter", "Scaler/Color Converter", createScaler},
      {"vprocess", OV_MODULE_VIDEO_PIPE, "Video processing pipe", "Video pipe", createVideoPipe},
      {"frconvert", OV_INTERFACE_VIDEO_FILTER, "Framerate converter", "Change framerate", createFramerateConverter},
      {"srconvert", OV_INTERFACE_AUDIO_FILTER, "Samplerate converter", "Change samplerate", createSamplerateConverter},
      {"chconvert", OV_INTERFACE_AUDIO_FILTER, "Audio channel number converter", "Channel mapping",
       createChannelConverter},
      {"aquant", OV_INTERFACE_AUDIO_FILTER, "Audio quantization converter", "Change sample format",
       createFormatConverter},
      {"aprocess", OV_MODULE_AUDIO_PIPE, "Audio processing pipe", "Audio processing pipe", createAudioPipe},
  };
  // clang-format on
}

class BuiltinPlugin final : public OvPlugin {
 public:
  BuiltinPlugin() : OvPlugin("builtin", "Builtin modules") {
    for (const BuiltinModuleInfo& info : moduleTable()) addModule(new BuiltinModule(info));
  }
};

}  // namespace

int register_builtin_modules() {
  static BuiltinPlugin plugin;
  if (!ov_registry()->plugin(plugin.name())) ov_registry()->addPlugin(&plugin);
  return OV_OK;
}
