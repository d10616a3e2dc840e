/*
 * Pins the built-in module table from two sides: its count and order against a fixed list of
 * names, and its entries by making a codec from each name. Adding, dropping or moving a built-in
 * module therefore means changing the list too.
 */
#include <string_view>

#include "tests/support/engine.h"

namespace {

using ModuleTable = EngineTest;

constexpr std::string_view kOrder[] = {
    "filesink", "nullsink", "scaler",     "vprocess",     "encpipe",    "dummyaenc",   "rawdec",    "flipper",
    "rawmux",   "rawvenc",  "rawaenc",    "frconvert",    "srconvert",  "deinterlace", "logo",      "bobber",
    "cropper",  "timecode", "subtitle",   "subimport",    "testgen",    "chconvert",   "aquant",    "aprocess",
    "avol",     "rawdump",  "brightness", "animatedlogo", "nullmux",    "normalizer",  "dynamics",  "adelay",
    "p2dec",    "userdata", "rawavimux",  "wavdec",       "aumixdec",   "mvprocess",   "mvmetadec", "memmux",
    "memsink",  "sccdec",   "dcidec",     "videofade",    "audiolevel", "panning",     "rotate"};

// Pipe modules are the exception: their codecs are asked for a filter interface, while other
// module types double as the interface id.
int interfaceOf(int moduleType) {
  if (moduleType == OV_MODULE_VIDEO_PIPE) return OV_INTERFACE_VIDEO_FILTER;
  return moduleType == OV_MODULE_AUDIO_PIPE ? OV_INTERFACE_AUDIO_FILTER : moduleType;
}

TEST_F(ModuleTable, KeepsTheOrderThatHostsRelyOn) {
  const OvPlugin& builtin = *ov_registry()->plugin("builtin");
  ASSERT_EQ(builtin.nrModules(), std::ssize(kOrder));
  // Looks up by registry-wide index, not through the plugin, so the built-in modules must also
  // come first in the registry.
  for (int i = 0; i < builtin.nrModules(); ++i) EXPECT_EQ(ov_registry()->module(i)->name(), kOrder[i]);
}

TEST_F(ModuleTable, EveryModuleMakesACodecOfItsType) {
  const OvPlugin& builtin = *ov_registry()->plugin("builtin");
  for (int i = 0; i < builtin.nrModules(); ++i) {
    const OvModule* module = builtin.module(i);
    const CodecPtr<> codec(ov_registry()->newCodec(module->name()));
    ASSERT_TRUE(codec) << module->name();
    EXPECT_EQ(codec->module(), module);
    EXPECT_NE(codec->getInterface(interfaceOf(module->getAttr("type").asInt32())), nullptr) << module->name();
  }
}

}  // namespace
