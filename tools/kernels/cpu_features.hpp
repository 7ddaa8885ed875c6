// The instruction sets past the 486 that may run here: those the processor
// reports and whose registers Windows saves when it switches threads. The
// kernels' variants are chosen from this record alone.
#pragma once

struct CpuFeatures {
  bool sse2, ssse3, sse41, pclmul;  // XMM state saved
  bool avx2;                        // YMM state saved too
  bool avx512f, avx512bw, avx512vl; // opmask and ZMM state saved too
  // At a width whose state the flags above say is saved: GFNI with XMM
  // alone, VPCLMULQDQ with AVX2 or AVX-512.
  bool vpclmul, gfni;
};
