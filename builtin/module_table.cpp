/*
 * Builds the set of built-in modules and offers it to the registry as one plugin. Control starts
 * at the registering function, whose first call constructs the plugin; its constructor walks the
 * table and wraps each row in a module object. A row pairs a name, an interface type and two texts
 * with a factory function, and some rows add extensions, a priority or flags. Row order matters:
 * p2dec and dcidec both list "xml" with priority 9, so swapping them changes the order that
 * settles their tie. A new factory also has to be reachable through the included headers, as the
 * rows refer to it by name.
 */
#include <vector>

#include "builtin/builtin_module.h"
#include "builtin/input/multi_view_xml.h"
#include "builtin/module_factories.h"
#include "core/base/fourcc.h"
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
      {"encpipe", OV_INTERFACE_ENCODE_PIPE, "Default exporter", "Default exporter", createEncodePipe},
      {"dummyaenc", OV_INTERFACE_AUDIO_ENCODER, "Pass through audio", "DV Audio", createDummyAudioEncoder},
      {"rawdec", OV_INTERFACE_DECODE_PIPE, "Raw video file reader", "Raw file import", createRawDecoder,
       {.exts = {"raw", "rgb", "yuv", "i420", "yv12", "yuy2", "yuyv", "bgr4", "bgr3", "bgra", "rgb3", "rgb4", "argb",
                 "v210"},
        .skipAuto = true, .priority = 10}},
      {"flipper", OV_INTERFACE_VIDEO_FILTER, "Vertical/horizontal flipper", "Flip vertically/horizontally",
       createFlipper},
      {"rawmux", OV_INTERFACE_MUXER, "Elementary stream export", "Elementary", createRawMuxer},
      {"rawvenc", OV_INTERFACE_VIDEO_ENCODER, "RAW/YUV encoder", "RAW/YUV", createRawVideoEncoder,
       {.inFourCCs = {OV_FCC_BGR4, OV_FCC_BGR3, OV_FCC_I420, OV_FCC_YUY2, OV_FCC_YV12, OV_FCC_Y216}}},
      {"rawaenc", OV_INTERFACE_AUDIO_ENCODER, "RAW Wave audio encoder module", "RAW Wave Audio", createRawAudioEncoder},
      {"frconvert", OV_INTERFACE_VIDEO_FILTER, "Framerate converter", "Change framerate", createFramerateConverter},
      {"srconvert", OV_INTERFACE_AUDIO_FILTER, "Samplerate converter", "Change samplerate", createSamplerateConverter},
      {"deinterlace", OV_INTERFACE_VIDEO_FILTER, "Field deinterlace", "Deinterlace", createDeinterlacer},
      {"logo", OV_INTERFACE_VIDEO_FILTER, "Insert logo into frame", "Logo", createLogo},
      {"bobber", OV_INTERFACE_VIDEO_FILTER, "Auto bob", "Auto bob", createBobber},
      {"cropper", OV_INTERFACE_VIDEO_FILTER, "Crop filter", "Crop/pad", createCropper},
      {"timecode", OV_INTERFACE_VIDEO_FILTER, "Timecode inserter", "Timecode", createTimecodeWriter},
      {"subtitle", OV_INTERFACE_VIDEO_FILTER, "Subtitle render", "Subtitle render", createSubtitleWriter},
      {"subimport", OV_INTERFACE_DECODE_PIPE, "Text subtitle importer", "Subtitle import", createSubtitleImporter,
       {.exts = {"sub", "srt"}, .priority = 10}},
      {"testgen", OV_INTERFACE_DECODE_PIPE, "Test stream generator", "Test input", createTestGenerator,
       {.internal = true, .skipAuto = true, .priority = 10}},
      {"chconvert", OV_INTERFACE_AUDIO_FILTER, "Audio channel number converter", "Channel mapping",
       createChannelConverter},
      {"aquant", OV_INTERFACE_AUDIO_FILTER, "Audio quantization converter", "Change sample format",
       createFormatConverter},
      {"aprocess", OV_MODULE_AUDIO_PIPE, "Audio processing pipe", "Audio processing pipe", createAudioPipe},
      {"avol", OV_INTERFACE_AUDIO_FILTER, "Audio volume", "Audio volume", createVolume},
      {"rawdump", OV_INTERFACE_VIDEO_FILTER, "Raw frame dump (debug)", "Raw frame dump (debug)", createRawDump},
      {"brightness", OV_INTERFACE_VIDEO_FILTER, "Brightness/contrast/gamma", "Brightness/contrast/gamma",
       createBrightness},
      {"animatedlogo", OV_INTERFACE_VIDEO_FILTER, "Animated logo", "Animated logo", createAnimatedLogo},
      {"nullmux", OV_INTERFACE_MUXER, "Dummy multiplexer", "Null", createNullMuxer, {.internal = true}},
      {"normalizer", OV_INTERFACE_AUDIO_FILTER, "Normalize Sound Level", "Normalizer", createNormalizer},
      {"dynamics", OV_INTERFACE_AUDIO_FILTER, "Dynamics Processing", "Dynamics Processing", createDynamics},
      {"adelay", OV_INTERFACE_AUDIO_FILTER, "Audio delay", "Audio delay", createDelay},
      {"p2dec", OV_INTERFACE_DECODE_PIPE, "P2 decoder wrapper", "P2 decoder wrapper", createP2Importer,
       {.exts = {"xml"}, .priority = 9}},
      {"userdata", OV_INTERFACE_VIDEO_FILTER, "User data callback filter", "User data callback filter",
       createUserDataFilter},
      {"rawavimux", OV_INTERFACE_MUXER, "Uncompressed AVI muxer", "AVI Stream", createAviMuxer},
      {"wavdec", OV_INTERFACE_DECODE_PIPE, "WAV file import", "WAV file import", createWavDecoder,
       {.exts = {"wav"}, .priority = 10}},
      {"aumixdec", OV_INTERFACE_DECODE_PIPE, "Mixing audio import", "Mixing audio import", createAudioMixImporter,
       {.exts = {"qlx"}, .priority = 11}},
      {"mvprocess", OV_MODULE_VIDEO_PIPE, "Multi-View process pipeline", "MV process", createMultiViewPipe},
      {"mvmetadec", OV_INTERFACE_DECODE_PIPE, "MV interleaving importer", "MV import", createMultiViewImporter,
       {.exts = {"qlx", "mvf"}, .priority = 10}, registerMultiViewHandler},
      {"memmux", OV_INTERFACE_MUXER, "Memory buffer 'multiplexer'", "Stream output", createMemoryMuxer,
       {.internal = true}},
      {"memsink", OV_INTERFACE_SINK, "Memory sink", "Memory sink", createMemorySink, {.internal = true}},
      {"sccdec", OV_INTERFACE_DECODE_PIPE, "Scenarist SCC CC reader", "SCC reader", createSccImporter,
       {.exts = {"scc", "sc2"}, .priority = 10}},
      {"dcidec", OV_INTERFACE_DECODE_PIPE, "DCI decoder wrapper", "DCI decoder wrapper", createDciImporter,
       {.exts = {"xml"}, .priority = 9}},
      {"videofade", OV_INTERFACE_VIDEO_FILTER, "Video fade filter", "Video fade filter", createVideoFade},
      {"audiolevel", OV_INTERFACE_AUDIO_FILTER, "Audio level filter", "Audio level filter", createAudioLevel},
      {"panning", OV_INTERFACE_AUDIO_FILTER, "Audio panning filter", "Audio panning filter", createPanning},
      {"rotate", OV_INTERFACE_VIDEO_FILTER, "Frame rotate", "Rotate", createRotate},
  };
  // clang-format on
}

// Owns no state of its own: what it adds to its base class is the filling of the module list at
// construction. It is final and sits in the unnamed namespace, so the function below is the way
// for other code to get these modules registered.
class BuiltinPlugin final : public OvPlugin {
 public:
  // The first text is the name under which the plugin is looked up before it is added, so changing
  // it also changes what counts as already registered.
  BuiltinPlugin() : OvPlugin("builtin", "Builtin modules") {
    // Modules are added in row order, which carries the order of the table over to the plugin. The
    // loop keeps the returned vector alive until its last pass, and `info` refers into that
    // vector, so a pointer or reference to a row must not be used after the constructor ends.
    for (const BuiltinModuleInfo& info : moduleTable()) addModule(new BuiltinModule(info));
  }
};

}  // namespace

// May be called repeatedly: the first call builds and adds the plugin, and a later one finds it by
// name and leaves the registry as it is.
int register_builtin_modules() {
  // The registry is given the address of this object, so it must not be an ordinary local, which
  // would be gone on return. As a static it is built once, on the first call, and lasts until the
  // program ends. Its construction comes before the lookup below, so the modules are created even
  // when the name turns out to be taken.
  static BuiltinPlugin plugin;
  // The lookup goes by name and not by object, so a different plugin already registered under the
  // same name also keeps this one out.
  if (!ov_registry()->plugin(plugin.name())) ov_registry()->addPlugin(&plugin);
  // The same result is given whether the plugin was added now or was there before, so a caller
  // cannot tell the two cases apart by it.
  return OV_OK;
}
