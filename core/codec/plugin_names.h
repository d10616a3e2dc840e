#pragma once

// The registry names under which the engine looks for the plug-in modules that it treats specially. They are stored in
// presets, and serve as dictionary keys, so none is longer than AnyDict::MAX_KEY_LENGTH. An "OLD" name is the one that
// an earlier generation of the plug-in has.

// Decoders.

inline constexpr char OV_PLUGIN_DV_CAMERA_DECODER[] = "dvcameradec";
inline constexpr char OV_PLUGIN_MPEG_DECODER[] = "mpegdec";  ///< MPEG video and AVC.
inline constexpr char OV_PLUGIN_QUICKTIME_DECODER[] = "qtdec";

// Video encoders.

inline constexpr char OV_PLUGIN_AVS_ENCODER[] = "avsvenc";
inline constexpr char OV_PLUGIN_DIVX_ENCODER[] = "divxvenc";
inline constexpr char OV_PLUGIN_DIVX_H264_ENCODER[] = "divxh264venc";
inline constexpr char OV_PLUGIN_DV_ENCODER[] = "dvvenc";  ///< DV, DVCPRO and DVCPRO HD (DV100).
inline constexpr char OV_PLUGIN_DV_OLD_ENCODER[] = "dvvenc_old";
inline constexpr char OV_PLUGIN_H264_ENCODER[] = "h264venc";
inline constexpr char OV_PLUGIN_H264_ALTERNATIVE_ENCODER[] = "h264venc_alt";
inline constexpr char OV_PLUGIN_H264_BROADCAST_ENCODER[] = "h264venc_broadcast";
inline constexpr char OV_PLUGIN_H264_CUDA_ENCODER[] = "h264venc_cuda";
inline constexpr char OV_PLUGIN_H264_HARDWARE_ENCODER[] = "h264venc_hardware";
inline constexpr char OV_PLUGIN_H264_MEDIA_SDK_ENCODER[] = "h264venc_mediasdk";
inline constexpr char OV_PLUGIN_H264_OLD_ENCODER[] = "h264venc_old";
inline constexpr char OV_PLUGIN_H264_OPENCL_ENCODER[] = "h264venc_opencl";
inline constexpr char OV_PLUGIN_JPEG2000_ENCODER[] = "jpeg2000venc";
inline constexpr char OV_PLUGIN_MPEG2_ENCODER[] = "mpeg2venc";  ///< MPEG-1 and MPEG-2 video.
inline constexpr char OV_PLUGIN_MPEG4_ENCODER[] = "mpeg4venc";  ///< MPEG-4 Visual and H.263.
inline constexpr char OV_PLUGIN_MVC_ENCODER[] = "mvcvenc";
inline constexpr char OV_PLUGIN_SVC_ENCODER[] = "svcvenc";
inline constexpr char OV_PLUGIN_VC1_ENCODER[] = "vc1venc";
inline constexpr char OV_PLUGIN_VC1_OLD_ENCODER[] = "vc1venc_old";
inline constexpr char OV_PLUGIN_VC3_ENCODER[] = "vc3venc";

// Audio encoders.

inline constexpr char OV_PLUGIN_AAC_ENCODER[] = "aacaenc";
inline constexpr char OV_PLUGIN_AC3_ENCODER[] = "ac3aenc";          ///< Dolby Digital.
inline constexpr char OV_PLUGIN_AC3_PRO_ENCODER[] = "ac3aenc_pro";  ///< Professional Dolby Digital.
inline constexpr char OV_PLUGIN_AMR_ENCODER[] = "amraenc";
inline constexpr char OV_PLUGIN_DTS_ENCODER[] = "dtsaenc";
inline constexpr char OV_PLUGIN_EAC3_PRO_ENCODER[] = "eac3aenc_pro";  ///< Professional Dolby Digital Plus.
inline constexpr char OV_PLUGIN_LPCM_ENCODER[] = "lpcmaenc";
inline constexpr char OV_PLUGIN_MP3_ENCODER[] = "mp3aenc";
inline constexpr char OV_PLUGIN_MPEG_AUDIO_ENCODER[] = "mpegaenc";
inline constexpr char OV_PLUGIN_WMA_ENCODER[] = "wmaaenc";

// Muxers.

inline constexpr char OV_PLUGIN_ASF_MUXER[] = "asfmux";
inline constexpr char OV_PLUGIN_DMF_MUXER[] = "dmfmux";
inline constexpr char OV_PLUGIN_DV_MUXER[] = "dvmux";  ///< Also for DV100.
inline constexpr char OV_PLUGIN_DV_AVI_MUXER[] = "dvavimux";
inline constexpr char OV_PLUGIN_DV_OLD_MUXER[] = "dvmux_old";
inline constexpr char OV_PLUGIN_MATROSKA_MUXER[] = "matroskamux";
inline constexpr char OV_PLUGIN_MJ2_MUXER[] = "mj2mux";
inline constexpr char OV_PLUGIN_MP4_MUXER[] = "mp4mux";
inline constexpr char OV_PLUGIN_MP4_BROADCAST_MUXER[] = "mp4mux_broadcast";
inline constexpr char OV_PLUGIN_MP4_DIVX_MUXER[] = "mp4mux_divx";
inline constexpr char OV_PLUGIN_MULTIVIEW_RAW_MUXER[] = "multiviewrawmux";
inline constexpr char OV_PLUGIN_MXF_MUXER[] = "mxfmux";
inline constexpr char OV_PLUGIN_PS_MUXER[] = "psmux";  ///< MPEG program streams.
inline constexpr char OV_PLUGIN_TS_MUXER[] = "tsmux";  ///< MPEG-2 transport streams.
inline constexpr char OV_PLUGIN_TS_OLD_MUXER[] = "tsmux_old";
