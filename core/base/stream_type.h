#pragma once

// Stream types. Each is one bit, so that they combine into the masks some operations take.

inline constexpr int OV_STREAM_VIDEO = 1;
inline constexpr int OV_STREAM_AUDIO = 2;
inline constexpr int OV_STREAM_SUBPIC = 4;
inline constexpr int OV_STREAM_ALL = 255;
