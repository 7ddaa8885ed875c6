// What the processor says of itself through CPUID and XGETBV, and what
// Windows says of the registers it saves: the plain facts, read once a run,
// from which FeaturesOf decides what may run here.
#pragma once

#include <windows.h>

#include "tools/kernels/cpu_features.hpp"

struct CpuReport {
  bool cpuid;                  // the ID bit of EFLAGS can be flipped
  DWORD leaf1_ecx, leaf1_edx;  // 0 where CPUID has no leaf 1
  DWORD leaf7_ebx, leaf7_ecx;  // 0 where CPUID has no leaf 7
  DWORD xcr0;                  // its low half; 0 where OSXSAVE is clear
  // Windows answers that it saves the XMM registers and that SSE2 runs
  // (IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE)); false
  // where it cannot be asked, as on 9x and ME.
  bool xmm_saved;
};

// Pure: an instruction set counts only where the processor has it and the
// registers it needs are saved, every wider set on top of the narrower ones.
CpuFeatures FeaturesOf(const CpuReport &report);

// Asks this processor; `xmm_saved` is Windows' answer, which the caller
// has.
CpuReport ReadCpuReport(bool xmm_saved);
