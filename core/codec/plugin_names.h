#pragma once

// The registry names under which the engine looks for the plug-in modules that it treats specially.

inline constexpr char OV_PLUGIN_MPEG_DECODER[] = "mpegdec";
inline constexpr char OV_PLUGIN_QUICKTIME_DECODER[] = "qtdec";
