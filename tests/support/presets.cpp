#include "tests/support/presets.h"

#include <stdexcept>

#include "core/codec/detail/name_list.h"

namespace {

constexpr const char* kVideoEncoders[] = {OV_PLUGIN_AVS_ENCODER,
                                          OV_PLUGIN_DIVX_ENCODER,
                                          OV_PLUGIN_DIVX_H264_ENCODER,
                                          OV_PLUGIN_DV_ENCODER,
                                          OV_PLUGIN_DV_OLD_ENCODER,
                                          OV_PLUGIN_H264_ENCODER,
                                          OV_PLUGIN_H264_ALTERNATIVE_ENCODER,
                                          OV_PLUGIN_H264_BROADCAST_ENCODER,
                                          OV_PLUGIN_H264_CUDA_ENCODER,
                                          OV_PLUGIN_H264_HARDWARE_ENCODER,
                                          OV_PLUGIN_H264_MEDIA_SDK_ENCODER,
                                          OV_PLUGIN_H264_OLD_ENCODER,
                                          OV_PLUGIN_H264_OPENCL_ENCODER,
                                          OV_PLUGIN_JPEG2000_ENCODER,
                                          OV_PLUGIN_MPEG2_ENCODER,
                                          OV_PLUGIN_MPEG4_ENCODER,
                                          OV_PLUGIN_MVC_ENCODER,
                                          OV_PLUGIN_SVC_ENCODER,
                                          OV_PLUGIN_VC1_ENCODER,
                                          OV_PLUGIN_VC1_OLD_ENCODER,
                                          OV_PLUGIN_VC3_ENCODER};
constexpr const char* kAudioEncoders[] = {OV_PLUGIN_AAC_ENCODER,  OV_PLUGIN_AC3_ENCODER, OV_PLUGIN_AC3_PRO_ENCODER,
                                          OV_PLUGIN_AMR_ENCODER,  OV_PLUGIN_DTS_ENCODER, OV_PLUGIN_EAC3_PRO_ENCODER,
                                          OV_PLUGIN_LPCM_ENCODER, OV_PLUGIN_MP3_ENCODER, OV_PLUGIN_MPEG_AUDIO_ENCODER,
                                          OV_PLUGIN_WMA_ENCODER};
constexpr const char* kMuxers[] = {OV_PLUGIN_ASF_MUXER,
                                   OV_PLUGIN_DMF_MUXER,
                                   OV_PLUGIN_DV_MUXER,
                                   OV_PLUGIN_DV_AVI_MUXER,
                                   OV_PLUGIN_DV_OLD_MUXER,
                                   OV_PLUGIN_MATROSKA_MUXER,
                                   OV_PLUGIN_MJ2_MUXER,
                                   OV_PLUGIN_MP4_MUXER,
                                   OV_PLUGIN_MP4_BROADCAST_MUXER,
                                   OV_PLUGIN_MP4_DIVX_MUXER,
                                   OV_PLUGIN_MULTIVIEW_RAW_MUXER,
                                   OV_PLUGIN_MXF_MUXER,
                                   OV_PLUGIN_PS_MUXER,
                                   OV_PLUGIN_TS_MUXER,
                                   OV_PLUGIN_TS_OLD_MUXER};

}  // namespace

void PresetTest::addStandIns(std::span<const char* const> names) {
  for (const char* name : names) {
    addModule(name, isOneOf(name, kMuxers) ? "testmux" : isOneOf(name, kAudioEncoders) ? "testaenc" : "testvenc");
  }
  presets.update();
}

void PresetTest::addAllStandIns() {
  addStandIns(kVideoEncoders);
  addStandIns(kAudioEncoders);
  addStandIns(kMuxers);
}

CodecPtr<OvEncodePipe> PresetTest::newPipe(int profile) {
  CodecPtr<OvEncodePipe> pipe(OvEncodePipe::create());
  if (!pipe || pipe->applyPreset(profile) != OV_OK || pipe->addVideoStream() < 0 || pipe->addAudioStream() < 0) {
    throw std::runtime_error("The encode pipe could not be set up");
  }
  return pipe;
}
