// Loads the plug-ins of a folder, and inverts a raw 64x48 I420 clip with the filter of negative.cpp.
// Usage: use-negative PLUGIN_FOLDER IN.raw OUT.raw

#include "velmora.h"

namespace {

int invert(const char* from, const char* to) {
  const AnyDict format{{"width", 64}, {"height", 48}, {"framerate", OvFramerate::f25p()}};
  const auto input = createCodec<OvDecodePipe>("rawdec");
  input->setParamDict(format);
  input->setParam("FOURCC", OV_FCC_I420);
  input->setParam("filename", from);
  if (const int status = input->open()) return status;

  const CodecPtr<OvEncodePipe> output(OvEncodePipe::create());
  output->applyPreset(OV_PROFILE_RAW);
  output->setFilename(to);
  output->addVideoStream();
  output->setParam("video0", format);
  output->setParam("video0/type", OV_FCC_I420);

  // A plug-in's filter joins a link like any built-in one: by name.
  OvVFilterSetup setup;
  if (!setup.addFilter("negative", true)) return OV_ERR_FAILED;
  FiltersState filters;
  setup.store(filters);
  ProcessParams processing;
  processing.setFilters(filters);

  OvTranscoder transcoder;
  transcoder.setEncoder(output.get());
  transcoder.link(input.get(), OV_STREAM_VIDEO, 0, 0, processing);
  return transcoder.transcode(true);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  init_wrapper();
  int status = ov_registry()->scanFolder(argv[1]);
  if (status == OV_OK) status = invert(argv[2], argv[3]);
  cleanup_wrapper();  // Unloads the plug-ins, so every codec must be gone by now.
  return status == OV_OK ? 0 : 1;
}
