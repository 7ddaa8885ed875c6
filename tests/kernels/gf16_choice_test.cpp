// Which GF(2^16) kernel runs on processors of several generations, and on
// records whose flags a virtual machine or an old Windows has thinned.
#include <gtest/gtest.h>

#include <string>

#include "tools/kernels/gf16_products.hpp"

namespace {

TEST(Gf16Choice, EachProcessorGetsTheFastestKernelItRuns) {
  // sse2 ssse3 sse41 pclmul avx2 avx512f avx512bw avx512vl vpclmul gfni
  const struct {
    const char *processor;
    CpuFeatures features;
    const char *kernel;
  } cases[] = {
      {"486, or any processor on Windows 9x", {}, "486"},
      {"Pentium 4", {true}, "486"},
      {"Core 2", {true, true}, "ssse3"},
      {"Haswell", {true, true, true, true, true}, "avx2"},
      {"Haswell, YMM not saved", {true, true, true, true, false}, "ssse3"},
      {"Skylake-SP", {true, true, true, true, true, true, true, true}, "avx512bw"},
      {"Skylake-SP, ZMM not saved", {true, true, true, true, true, false, false, false}, "avx2"},
      {"Goldmont Plus", {true, true, true, true, false, false, false, false, false, true}, "gfni"},
      {"Alder Lake", {true, true, true, true, true, false, false, false, true, true}, "gfni-avx2"},
      {"Ice Lake", {true, true, true, true, true, true, true, true, true, true}, "gfni-avx512"},
      {"AVX-512BW said without AVX2",
       {true, true, true, true, false, true, true, true, false, true},
       "gfni"},
      {"GFNI said without SSSE3",
       {true, false, false, false, false, false, false, false, false, true},
       "486"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(std::string(ChooseGf16Kernel(c.features).name), c.kernel) << c.processor;
}

}  // namespace
