#include "core/arch/cpu.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

#ifdef __x86_64__
#include <cpuid.h>
#endif

namespace {

#ifdef __x86_64__

constexpr uint32_t kExtendedLeaves = 0x80000000;

struct Registers {
  uint32_t eax, ebx, ecx, edx;
};

struct FeatureBit {
  uint32_t Registers::*where;
  int bit;
  uint32_t flags;
};

constexpr FeatureBit kStandardBits[] = {
    {&Registers::edx, 4, OV_CPU_TSC},
    {&Registers::edx, 12, OV_CPU_P6_MTRR},
    {&Registers::edx, 15, OV_CPU_CMOV},
    {&Registers::edx, 23, OV_CPU_MMX},
    {&Registers::edx, 25, OV_CPU_SSEFP | OV_CPU_MMXEXT},
    {&Registers::edx, 26, OV_CPU_SSE2},
    {&Registers::edx, 28, OV_CPU_HT},
    {&Registers::ecx, 0, OV_CPU_SSE3},
};
constexpr FeatureBit kAmdBits[] = {{&Registers::edx, 22, OV_CPU_MMXEXT}, {&Registers::edx, 30, OV_CPU_3DNOWEXT}};

Registers cpuid(uint32_t leaf) {
  Registers r;
  __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

uint32_t flagsOfLeaf(uint32_t leaf, const auto& bits) {
  const Registers registers = cpuid(leaf);
  uint32_t flags = 0;
  for (const FeatureBit& feature : bits) {
    if (registers.*feature.where >> feature.bit & 1) flags |= feature.flags;
  }
  return flags;
}

uint32_t detectFeatures() {
  const Registers vendor = cpuid(0);
  const uint32_t lastExtendedLeaf = cpuid(kExtendedLeaves).eax;
  const bool isAmd =
      vendor.ebx == signature_AMD_ebx && vendor.edx == signature_AMD_edx && vendor.ecx == signature_AMD_ecx;

  uint32_t flags = OV_CPU_PRESENT;
  if (vendor.eax != 0) flags |= OV_CPU_STANDARD_LEAVES | flagsOfLeaf(1, kStandardBits);
  if (lastExtendedLeaf != 0) flags |= OV_CPU_EXTENDED_LEAVES;
  if (isAmd && lastExtendedLeaf > kExtendedLeaves) flags |= flagsOfLeaf(kExtendedLeaves + 1, kAmdBits);
  return flags;
}

#else

uint32_t detectFeatures() { return OV_CPU_PRESENT; }

#endif

}  // namespace

int ov_arch_cpu_count(int mode) {
  if (mode != OV_CPU_COUNT_SYSTEM && mode != OV_CPU_COUNT_ACTIVE) {
    cpu_set_t allowed;
    if (sched_getaffinity(getpid(), sizeof allowed, &allowed) == 0) return std::max(CPU_COUNT(&allowed), 1);
  }
  return int(std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L));
}

uint32_t ov_arch_cpu_features() {
  static const uint32_t features = detectFeatures();
  return features;
}
