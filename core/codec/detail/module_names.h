#pragma once

// The registry names of the built-in modules that other modules treat specially.

inline constexpr char kRawVideoEncoderName[] = "rawvenc";
inline constexpr char kRawAudioEncoderName[] = "rawaenc";
inline constexpr char kRawMuxerName[] = "rawmux";
inline constexpr char kMemoryMuxerName[] = "memmux";
inline constexpr char kRawDumpName[] = "rawdump";
