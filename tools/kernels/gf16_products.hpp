// Products of runs of GF(2^16) words by factors, added into other runs:
// the work of the recovery code, done by one of several kernels that give
// the same bytes, the 486's and those for newer instruction sets. Pure:
// buffers only.
#pragma once

#include <windows.h>

#include "tools/kernels/cpu_features.hpp"

// out[o] ^= the sum over i of f(o, i) times in[i], for every output o, over
// `bytes` bytes read as little-endian 16-bit words. No output overlaps an
// input or another output; none of them needs any alignment.
struct Gf16Products {
  const void *const *in;
  int inputs;
  void *const *out;
  int outputs;
  // f(o, i) is the factor o * inputs + i, prepared by the kernel that runs
  // the products.
  const void *factors;
  DWORD bytes;  // even; an odd last byte is left as it is
};

// One way to run the products. A factor is prepared once into
// factor_size bytes (tables or bit matrices), so that callers that use it
// for many runs, or for pieces of one, may keep it.
struct Gf16Kernel {
  const char *name;
  DWORD factor_size;
  void (*prepare)(const WORD *factors, DWORD count, void *prepared);
  void (*add_products)(const Gf16Products &job);
  // out ^= in, `bytes` a multiple of 4; bytes past the last multiple are
  // left as they are.
  void (*add_sum)(const void *in, void *out, DWORD bytes);
};

// The 486's: today's tables of a factor's products with every byte, made
// for each run; it runs everywhere. The field's tables (MakeGf16Tables)
// must be made before any kernel prepares a factor.
extern const Gf16Kernel kGf16Kernel486;

// Split tables looked up with PSHUFB, a word's four 4-bit pieces at a
// time. Each runs where its instruction sets do and Windows saves their
// registers: SSSE3; AVX2; AVX-512BW.
extern const Gf16Kernel kGf16KernelSsse3;
extern const Gf16Kernel kGf16KernelAvx2;
extern const Gf16Kernel kGf16KernelAvx512;

// A factor's 16x16 bit matrix as four 8x8 ones, applied by GF2P8AFFINEQB:
// GFNI with SSSE3, with AVX2, and with AVX-512BW.
extern const Gf16Kernel kGf16KernelGfni;
extern const Gf16Kernel kGf16KernelGfniAvx2;
extern const Gf16Kernel kGf16KernelGfniAvx512;

// The fastest of them that runs where these features are.
const Gf16Kernel &ChooseGf16Kernel(const CpuFeatures &features);
