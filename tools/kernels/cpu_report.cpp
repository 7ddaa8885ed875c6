#include "tools/kernels/cpu_report.hpp"

#include "tools/kernels/simd.hpp"

namespace {

// CPUID leaf 1.
enum : DWORD {
  kEdxSse2 = 1u << 26,
  kEcxPclmul = 1u << 1,
  kEcxSsse3 = 1u << 9,
  kEcxSse41 = 1u << 19,
  kEcxOsxsave = 1u << 27,
  kEcxAvx = 1u << 28,
};
// CPUID leaf 7, subleaf 0.
enum : DWORD {
  kEbxAvx2 = 1u << 5,
  kEbxAvx512f = 1u << 16,
  kEbxAvx512bw = 1u << 30,
  kEbxAvx512vl = 1u << 31,
  kEcxGfni = 1u << 8,
  kEcxVpclmul = 1u << 10,
};
// XCR0: the states that the system saves on a thread switch.
enum : DWORD {
  kXmmState = 1u << 1,
  kYmmState = 1u << 2,
  kZmmStates = 7u << 5,  // the opmask, the upper halves of ZMM0-15, ZMM16-31
};

bool Has(DWORD bits, DWORD wanted) { return (bits & wanted) == wanted; }

// A 486 without CPUID keeps the ID bit as it is; every later processor
// lets it be flipped.
bool IdBitFlips() {
  DWORD before, after;
  __asm__ __volatile__(
      "pushfl\n\t"
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl $0x200000, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "popfl"
      : "=&r"(before), "=&r"(after)
      :
      : "cc");
  return ((before ^ after) & 0x200000u) != 0;
}

struct Registers {
  DWORD eax, ebx, ecx, edx;
};

// Only the late 486s have CPUID, and none of the first: it stands with the
// newer code and runs only after the ID bit has said it is there.
GO_SIMD_ASM Registers Cpuid(DWORD leaf) {
  Registers r;
  __asm__ __volatile__("cpuid"
                       : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx)
                       : "a"(leaf), "c"(0u));
  return r;
}

// XGETBV came long after the 486: it stands with the other newer code and
// runs only where CPUID reports OSXSAVE.
GO_SIMD("xsave") DWORD ReadXcr0() {
  DWORD low, high;
  __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0u));
  return low;
}

}  // namespace

CpuFeatures FeaturesOf(const CpuReport &report) {
  CpuFeatures f = {};
  if (!report.cpuid || !report.xmm_saved) return f;
  const DWORD ecx1 = report.leaf1_ecx, ebx7 = report.leaf7_ebx, ecx7 = report.leaf7_ecx;
  f.sse2 = Has(report.leaf1_edx, kEdxSse2);
  if (!f.sse2) return f;
  f.ssse3 = Has(ecx1, kEcxSsse3);
  f.sse41 = Has(ecx1, kEcxSse41);
  f.pclmul = Has(ecx1, kEcxPclmul);
  f.gfni = Has(ecx7, kEcxGfni);
  const bool ymm = Has(ecx1, kEcxOsxsave | kEcxAvx) && Has(report.xcr0, kXmmState | kYmmState);
  f.avx2 = ymm && Has(ebx7, kEbxAvx2);
  f.vpclmul = f.avx2 && f.pclmul && Has(ecx7, kEcxVpclmul);
  const bool zmm = f.avx2 && Has(report.xcr0, kZmmStates);
  f.avx512f = zmm && Has(ebx7, kEbxAvx512f);
  f.avx512bw = f.avx512f && Has(ebx7, kEbxAvx512bw);
  f.avx512vl = f.avx512f && Has(ebx7, kEbxAvx512vl);
  return f;
}

CpuReport ReadCpuReport(bool xmm_saved) {
  CpuReport report = {};
  report.xmm_saved = xmm_saved;
  report.cpuid = IdBitFlips();
  if (!report.cpuid) return report;
  const DWORD highest = Cpuid(0).eax;
  if (highest >= 1) {
    const Registers leaf1 = Cpuid(1);
    report.leaf1_ecx = leaf1.ecx;
    report.leaf1_edx = leaf1.edx;
  }
  if (highest >= 7) {
    const Registers leaf7 = Cpuid(7);
    report.leaf7_ebx = leaf7.ebx;
    report.leaf7_ecx = leaf7.ecx;
  }
  if (Has(report.leaf1_ecx, kEcxOsxsave)) report.xcr0 = ReadXcr0();
  return report;
}
