// What may run, from what the processor and Windows report: the systems
// and processors the tools meet, from a 486 without CPUID to one with
// AVX-512 and GFNI, and each way the registers of a wider set can go
// unsaved. The processor's bits are named here from the vendors' manuals,
// apart from the code under test.
#include <gtest/gtest.h>

#include <string>

#include "tools/kernels/cpu_report.hpp"
#include "tools/kernels/kernels.hpp"

namespace {

// CPUID leaf 1 EDX and ECX.
const DWORD kSse = 1u << 25, kSse2 = 1u << 26;
// Unlike the two EDX bits above, these all belong to ECX. Bits of different registers can share a
// value, as kPclmul and kXmm are both 2, so a constant in the wrong field of a report compiles and
// means something else.
const DWORD kSse3 = 1u << 0, kPclmul = 1u << 1, kSsse3 = 1u << 9, kSse41 = 1u << 19,
            kSse42 = 1u << 20, kOsxsave = 1u << 27, kAvx = 1u << 28;
// CPUID leaf 7 EBX and ECX.
const DWORD kAvx2 = 1u << 5, kAvx512f = 1u << 16, kAvx512bw = 1u << 30, kAvx512vl = 1u << 31;
const DWORD kGfni = 1u << 8, kVpclmul = 1u << 10;
// XCR0.
const DWORD kX87 = 1, kXmm = 2, kYmm = 4, kOpmask = 32, kZmmHigh = 64, kZmm16 = 128;

// EDX of leaf 1. The three sets below are ECX of the same leaf, so a full report needs one of
// each.
const DWORD kP4 = kSse | kSse2;
const DWORD kCore2 = kSse3 | kSsse3 | kSse41;
// Without kOsxsave, so the rows that use this set alone pass 0 for XCR0.
const DWORD kWestmere = kCore2 | kSse42 | kPclmul;
// The leaf 1 half only: AVX2 is a bit of leaf 7, and each row passes it separately.
const DWORD kHaswell = kWestmere | kOsxsave | kAvx;
const DWORD kXcrAvx = kX87 | kXmm | kYmm;
// 7 + 32 + 64 + 128 = 231. The row that leaves out kZmm16 has 103 and must lose every AVX-512
// feature.
const DWORD kXcrAvx512 = kXcrAvx | kOpmask | kZmmHigh | kZmm16;
// Holds kAvx2 too, so a row whose ZMM states are unsaved can still expect avx2.
const DWORD k512 = kAvx2 | kAvx512f | kAvx512bw | kAvx512vl;

// Turns the features into one string in the fixed order of the table below, which the expected
// strings must follow. A feature missing from the table would go unnoticed by every test here.
std::string Named(const CpuFeatures &f) {
  std::string s;
  const struct {
    bool on;
    const char *name;
  } flags[] = {{f.sse2, "sse2"},         {f.ssse3, "ssse3"},       {f.sse41, "sse41"},
               {f.pclmul, "pclmul"},     {f.avx2, "avx2"},         {f.avx512f, "avx512f"},
               {f.avx512bw, "avx512bw"}, {f.avx512vl, "avx512vl"}, {f.vpclmul, "vpclmul"},
               {f.gfni, "gfni"}};
  // The first name goes in bare and later ones bring their own space: sse2 and ssse3 give "sse2
  // ssse3", and no feature gives "".
  for (const auto &flag : flags)
    if (flag.on) s += s.empty() ? flag.name : std::string(" ") + flag.name;
  return s;
}

struct ReportCase {
  const char *what;
  // Filled by position, so swapping two DWORD fields of CpuReport would still compile but shift
  // the meaning of each row.
  CpuReport report;
  // Compared as a whole, so a feature too many fails just as one missing does.
  const char *features;
};

// Most rows spoil one condition and expect only what depends on it to go. With XCR0 at kX87 | kXmm
// = 3 the YMM bit, 4, is clear, so avx2 drops out although leaf 7 reports it, while the SSE names
// and pclmul stay.
TEST(CpuFeatures, FromWhatTheProcessorAndWindowsReport) {
  // cpuid, leaf 1 ECX, EDX, leaf 7 EBX, ECX, XCR0, Windows saves XMM
  const ReportCase cases[] = {
      {"a 486 without CPUID, whatever else seems set",
       {false, ~0u, ~0u, ~0u, ~0u, ~0u, true}, ""},
      {"a 486 with CPUID: no SSE", {true, 0, 0x3, 0, 0, 0, false}, ""},
      {"a Pentium III on 98: SSE, no SSE2, and no answer from Windows",
       {true, 0, kSse, 0, 0, 0, false}, ""},
      {"a Pentium 4 on 98: Windows cannot say it saves XMM", {true, 0, kP4, 0, 0, 0, false}, ""},
      {"a Pentium 4 on XP", {true, 0, kP4, 0, 0, 0, true}, "sse2"},
      {"Windows says yes on a processor without SSE2", {true, kCore2, kSse, 0, 0, 0, true}, ""},
      {"a Core 2: SSSE3 and SSE4.1 without PCLMULQDQ", {true, kCore2, kP4, 0, 0, 0, true},
       "sse2 ssse3 sse41"},
      {"a Westmere", {true, kWestmere, kP4, 0, 0, 0, true}, "sse2 ssse3 sse41 pclmul"},
      {"a Haswell under a system that saves no YMM (OSXSAVE clear)",
       {true, kWestmere | kAvx, kP4, kAvx2, 0, 0, true}, "sse2 ssse3 sse41 pclmul"},
      {"a Haswell whose XCR0 leaves YMM unsaved",
       {true, kHaswell, kP4, kAvx2, 0, kX87 | kXmm, true}, "sse2 ssse3 sse41 pclmul"},
      {"AVX2 reported without AVX", {true, kWestmere | kOsxsave, kP4, kAvx2, 0, kXcrAvx, true},
       "sse2 ssse3 sse41 pclmul"},
      {"a Haswell on 7 SP1", {true, kHaswell, kP4, kAvx2, 0, kXcrAvx, true},
       "sse2 ssse3 sse41 pclmul avx2"},
      {"AVX-512 with the ZMM states unsaved", {true, kHaswell, kP4, k512, 0, kXcrAvx, true},
       "sse2 ssse3 sse41 pclmul avx2"},
      {"AVX-512 with the opmask saved but not ZMM16-31",
       {true, kHaswell, kP4, k512, 0, kXcrAvx | kOpmask | kZmmHigh, true},
       "sse2 ssse3 sse41 pclmul avx2"},
      {"a Skylake-X", {true, kHaswell, kP4, k512, 0, kXcrAvx512, true},
       "sse2 ssse3 sse41 pclmul avx2 avx512f avx512bw avx512vl"},
      {"AVX-512BW and VL without AVX-512F",
       {true, kHaswell, kP4, kAvx2 | kAvx512bw | kAvx512vl, 0, kXcrAvx512, true},
       "sse2 ssse3 sse41 pclmul avx2"},
      {"an Ice Lake", {true, kHaswell, kP4, k512, kGfni | kVpclmul, kXcrAvx512, true},
       "sse2 ssse3 sse41 pclmul avx2 avx512f avx512bw avx512vl vpclmul gfni"},
      {"GFNI and VPCLMULQDQ without AVX-512 (Alder Lake)",
       {true, kHaswell, kP4, kAvx2, kGfni | kVpclmul, kXcrAvx, true},
       "sse2 ssse3 sse41 pclmul avx2 vpclmul gfni"},
      {"GFNI with only the XMM state saved (a Tremont under a system without XSAVE)",
       {true, kWestmere, kP4, 0, kGfni | kVpclmul, 0, true}, "sse2 ssse3 sse41 pclmul gfni"},
      {"GFNI where Windows does not save XMM", {true, kHaswell, kP4, kAvx2, kGfni, kXcrAvx, false},
       ""},
      {"VPCLMULQDQ without PCLMULQDQ",
       {true, kHaswell & ~kPclmul, kP4, kAvx2, kVpclmul, kXcrAvx, true}, "sse2 ssse3 sse41 avx2"},
      {"an AVX-512 processor on XP: no answer but XMM",
       {true, kWestmere, kP4, k512, kGfni, 0, true}, "sse2 ssse3 sse41 pclmul gfni"},
  };
  for (const ReportCase &c : cases) EXPECT_EQ(Named(FeaturesOf(c.report)), c.features) << c.what;
}

// The report of this processor reads as it must: whatever it has, what it
// reports builds on what it needs.
TEST(CpuFeatures, OfThisProcessorHoldTogether) {
  // The argument stands for Windows' answer on saving XMM; true is assumed here, not asked of the
  // system.
  const CpuFeatures here = FeaturesOf(ReadCpuReport(true));
  const CpuFeatures none = FeaturesOf(ReadCpuReport(false));
  EXPECT_EQ(Named(none), "") << "without Windows' word no SSE runs";
  // These checks are implications: where the first feature is absent nothing is tested, so the
  // test can run on any processor.
  if (here.avx2) EXPECT_TRUE(here.sse2);
  if (here.avx512bw) EXPECT_TRUE(here.avx512f && here.avx2);
  if (here.vpclmul) EXPECT_TRUE(here.pclmul && here.avx2);
  // Shows in the log which of the implications above had something to check.
  std::printf("this processor: %s\n", Named(here).c_str());
}

}  // namespace
