#include "tools/kernels/kernels.hpp"

Kernels ChooseKernels(const CpuFeatures &features) {
  Kernels k = ChooseCrc32Kernel(features);
  // MD5 waits on each of its steps, and the 486 CRC's lookups fill those
  // waits: the one pass costs what MD5 alone costs (970 against 964 MB/s
  // here), and a folding CRC as a pass of its own after it costs more
  // (901 to 938 MB/s), cache-hot as the block is.
  k.md5_with_crc32 = Md5AddWithCrc32;
  return k;
}
