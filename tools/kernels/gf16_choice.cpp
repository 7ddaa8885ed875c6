#include "tools/kernels/gf16_products.hpp"

// From the slowest to the fastest, as measured on one thread of a processor
// that has them all (GB/s of products: par's piece into 74 sums, eight of
// them at once): the 486's 4.5; SSSE3 13; AVX2 26; GFNI on XMM 31 to 39;
// AVX-512BW 47 to 54; GFNI on YMM 58 to 70; GFNI on ZMM 82 to 103. Each
// wider one asks for the narrower sets too, which every processor with it
// has, so that a record that says otherwise gets nothing it may lack.
const Gf16Kernel &ChooseGf16Kernel(const CpuFeatures &f) {
  const bool ssse3 = f.sse2 && f.ssse3, avx2 = ssse3 && f.avx2;
  const bool avx512 = avx2 && f.avx512f && f.avx512bw;
  if (f.gfni && avx512) return kGf16KernelGfniAvx512;
  if (f.gfni && avx2) return kGf16KernelGfniAvx2;
  if (avx512) return kGf16KernelAvx512;
  if (f.gfni && ssse3) return kGf16KernelGfni;
  if (avx2) return kGf16KernelAvx2;
  if (ssse3) return kGf16KernelSsse3;
  return kGf16Kernel486;
}
