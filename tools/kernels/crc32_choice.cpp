/*
 * Picks the CRC-32 variant that the processor's features allow.
 */
#include "tools/kernels/crc32_fold.hpp"
#include "tools/kernels/kernels.hpp"

Kernels ChooseCrc32Kernel(const CpuFeatures &f) {
  Kernels k = {};
  k.crc32 = Crc32;
  // A later match overwrites an earlier one, so the widest stays last.
  if (f.sse2 && f.pclmul) k.crc32 = Crc32Pclmul;
  if (f.vpclmul && f.avx2) k.crc32 = Crc32Vpclmul256;
  if (f.vpclmul && f.avx512f) k.crc32 = Crc32Vpclmul512;
  return k;
}
