/*
 * Gives encoder and muxer modules short aliases, which compat_table.cpp brings in with a using
 * directive to fill its rows. Most aliases stand for a name defined in the included headers, so a
 * changed module name reaches the tables by itself. All are plain text pointers of one type, so
 * the compiler does not notice an encoder put where a muxer belongs.
 */
#pragma once

#include "core/codec/detail/module_names.h"
#include "core/codec/plugin_names.h"

/// Short names of modules, which keep the rows of the preset tables readable.
namespace table_names {

inline constexpr const char* kRawVideo = kRawVideoEncoderName;
inline constexpr const char* kRawAudio = kRawAudioEncoderName;
// Spelled out here, as is kRawAviMux, so a change of the module's name has to be repeated by hand.
inline constexpr const char* kDummyAudio = "dummyaenc";
inline constexpr const char* kRawMux = kRawMuxerName;
inline constexpr const char* kRawAviMux = "rawavimux";

// These aliases stand for separate modules that produce the same format, and a muxer may take some
// of them only: the kMp4BroadcastMux row has kH264, kH264Broadcast and kH264Hardware, but not
// kH264Cuda.
inline constexpr const char* kH264 = OV_PLUGIN_H264_ENCODER;
inline constexpr const char* kH264Hardware = OV_PLUGIN_H264_HARDWARE_ENCODER;
inline constexpr const char* kH264Broadcast = OV_PLUGIN_H264_BROADCAST_ENCODER;
inline constexpr const char* kH264MediaSdk = OV_PLUGIN_H264_MEDIA_SDK_ENCODER;
inline constexpr const char* kH264Cuda = OV_PLUGIN_H264_CUDA_ENCODER;
inline constexpr const char* kH264Opencl = OV_PLUGIN_H264_OPENCL_ENCODER;
inline constexpr const char* kH264Alternative = OV_PLUGIN_H264_ALTERNATIVE_ENCODER;
inline constexpr const char* kSvc = OV_PLUGIN_SVC_ENCODER;
inline constexpr const char* kMvc = OV_PLUGIN_MVC_ENCODER;
inline constexpr const char* kMpeg2 = OV_PLUGIN_MPEG2_ENCODER;
inline constexpr const char* kMpeg4 = OV_PLUGIN_MPEG4_ENCODER;
inline constexpr const char* kVc1 = OV_PLUGIN_VC1_ENCODER;
inline constexpr const char* kVc3 = OV_PLUGIN_VC3_ENCODER;
inline constexpr const char* kJpeg2000 = OV_PLUGIN_JPEG2000_ENCODER;
// Not interchangeable with kDv: kDvOldMux takes only this one of the two, kDvMux only the other,
// and kDvAviMux and kMxfMux take both.
inline constexpr const char* kDvOld = OV_PLUGIN_DV_OLD_ENCODER;
inline constexpr const char* kDv = OV_PLUGIN_DV_ENCODER;
inline constexpr const char* kDivx = OV_PLUGIN_DIVX_ENCODER;
inline constexpr const char* kDivxH264 = OV_PLUGIN_DIVX_H264_ENCODER;
inline constexpr const char* kAvs = OV_PLUGIN_AVS_ENCODER;
inline constexpr const char* kAac = OV_PLUGIN_AAC_ENCODER;
inline constexpr const char* kAmr = OV_PLUGIN_AMR_ENCODER;
inline constexpr const char* kMp3 = OV_PLUGIN_MP3_ENCODER;
inline constexpr const char* kWma = OV_PLUGIN_WMA_ENCODER;
inline constexpr const char* kDts = OV_PLUGIN_DTS_ENCODER;
// Differs from kAc3Pro in the tables: the kMp4Mux and kMatroskaMux rows list kAc3Pro without this
// one.
inline constexpr const char* kAc3 = OV_PLUGIN_AC3_ENCODER;
inline constexpr const char* kAc3Pro = OV_PLUGIN_AC3_PRO_ENCODER;
inline constexpr const char* kEac3Pro = OV_PLUGIN_EAC3_PRO_ENCODER;
inline constexpr const char* kMpegAudio = OV_PLUGIN_MPEG_AUDIO_ENCODER;
inline constexpr const char* kLpcm = OV_PLUGIN_LPCM_ENCODER;

// The three MP4 muxers have rows of their own, and an encoder added to one is not thereby accepted
// by the others.
inline constexpr const char* kMp4Mux = OV_PLUGIN_MP4_MUXER;
inline constexpr const char* kMp4BroadcastMux = OV_PLUGIN_MP4_BROADCAST_MUXER;
inline constexpr const char* kMp4DivxMux = OV_PLUGIN_MP4_DIVX_MUXER;
inline constexpr const char* kTsMux = OV_PLUGIN_TS_MUXER;
inline constexpr const char* kTsOldMux = OV_PLUGIN_TS_OLD_MUXER;
inline constexpr const char* kPsMux = OV_PLUGIN_PS_MUXER;
inline constexpr const char* kMxfMux = OV_PLUGIN_MXF_MUXER;
inline constexpr const char* kMj2Mux = OV_PLUGIN_MJ2_MUXER;
inline constexpr const char* kMatroskaMux = OV_PLUGIN_MATROSKA_MUXER;
inline constexpr const char* kAsfMux = OV_PLUGIN_ASF_MUXER;
inline constexpr const char* kDmfMux = OV_PLUGIN_DMF_MUXER;
inline constexpr const char* kDvMux = OV_PLUGIN_DV_MUXER;
inline constexpr const char* kDvOldMux = OV_PLUGIN_DV_OLD_MUXER;
inline constexpr const char* kDvAviMux = OV_PLUGIN_DV_AVI_MUXER;
inline constexpr const char* kMultiviewRawMux = OV_PLUGIN_MULTIVIEW_RAW_MUXER;

}  // namespace table_names
