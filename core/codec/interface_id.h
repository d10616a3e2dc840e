#pragma once

// The ids that OvCodec::getInterface answers. A module's "type" attribute is the id of the codecs it creates.

inline constexpr int OV_INTERFACE_DECODE_PIPE = 2;
inline constexpr int OV_INTERFACE_ENCODE_PIPE = 3;
inline constexpr int OV_INTERFACE_SINK = 5;
inline constexpr int OV_INTERFACE_AUDIO_ENCODER = 6;
inline constexpr int OV_INTERFACE_VIDEO_ENCODER = 7;
inline constexpr int OV_INTERFACE_MUXER = 10;
inline constexpr int OV_INTERFACE_VIDEO_FILTER = 12;
inline constexpr int OV_INTERFACE_AUDIO_FILTER = 13;
inline constexpr int OV_INTERFACE_PROGRAM_SETUP = 17;  ///< A muxer's OvIProgramSetup; not a module type.
inline constexpr int OV_INTERFACE_SUBPIC_ENCODER = 18;
inline constexpr int OV_INTERFACE_OUTPUT_QUEUE = 19;  ///< A sink's OvAuQueuePoll; not a module type.

// The processing pipes answer the ids of the filters, but their modules have types of their own.

inline constexpr int OV_MODULE_VIDEO_PIPE = 14;
inline constexpr int OV_MODULE_AUDIO_PIPE = 16;
