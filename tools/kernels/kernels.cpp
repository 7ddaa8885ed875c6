#include "tools/kernels/kernels.hpp"

Kernels ChooseKernels(const CpuFeatures &features) {
  Kernels k = ChooseCrc32Kernel(features);
  k.md5_with_crc32 = Md5AddWithCrc32;
  return k;
}
