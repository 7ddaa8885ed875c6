#include "tools/kernels/kernels.hpp"

Kernels ChooseCrc32Kernel(const CpuFeatures &) {
  Kernels k = {};
  k.crc32 = Crc32;
  return k;
}
