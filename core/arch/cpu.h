#pragma once

#include <cstdint>

#include "core/base/export.h"

// Which processors ov_arch_cpu_count counts.

inline constexpr int OV_CPU_COUNT_SYSTEM = 0;   ///< All that the system reports.
inline constexpr int OV_CPU_COUNT_PROCESS = 1;  ///< Those that this process may run on.
inline constexpr int OV_CPU_COUNT_ACTIVE = 2;   ///< Those that are switched on.

// The flags of ov_arch_cpu_features.

inline constexpr uint32_t OV_CPU_PRESENT = 0x0001;          ///< Always set.
inline constexpr uint32_t OV_CPU_STANDARD_LEAVES = 0x0002;  ///< CPUID has standard leaves above 0.
inline constexpr uint32_t OV_CPU_EXTENDED_LEAVES = 0x0004;  ///< CPUID has extended leaves.
inline constexpr uint32_t OV_CPU_TSC = 0x0010;
inline constexpr uint32_t OV_CPU_MMX = 0x0020;
inline constexpr uint32_t OV_CPU_CMOV = 0x0040;
inline constexpr uint32_t OV_CPU_3DNOWEXT = 0x0100;
inline constexpr uint32_t OV_CPU_MMXEXT = 0x0200;
inline constexpr uint32_t OV_CPU_SSEFP = 0x0400;
inline constexpr uint32_t OV_CPU_P6_MTRR = 0x1000;
inline constexpr uint32_t OV_CPU_SSE2 = 0x2000;
inline constexpr uint32_t OV_CPU_HT = 0x4000;
inline constexpr uint32_t OV_CPU_SSE3 = 0x8000;

/// At least 1. An unknown mode counts as OV_CPU_COUNT_PROCESS.
OV_API int ov_arch_cpu_count(int mode = OV_CPU_COUNT_SYSTEM);
OV_API uint32_t ov_arch_cpu_features();
