#include "tools/kernels/kernels.hpp"

namespace {

// The widest lanes that run here.
Md5LaneKernel ChooseMd5Lanes(const CpuFeatures &f) {
  if (f.avx512f) return {Md5AddLanesAvx512, kMd5LanesAvx512};
  if (f.avx2) return {Md5AddLanesAvx2, kMd5LanesAvx2};
  if (f.sse2) return {Md5AddLanesSse2, kMd5LanesSse2};
  return {Md5AddLanes, 1};
}

}  // namespace

Kernels ChooseKernels(const CpuFeatures &features) {
  Kernels k = ChooseCrc32Kernel(features);
  // MD5 waits on each of its steps, and the 486 CRC's lookups fill those
  // waits: the one pass costs what MD5 alone costs (970 against 964 MB/s
  // here), and a folding CRC as a pass of its own after it costs more
  // (901 to 938 MB/s), cache-hot as the block is.
  k.md5_with_crc32 = Md5AddWithCrc32;
  k.md5_lanes = ChooseMd5Lanes(features);
  // In four lanes the table CRC still fills MD5's waits: 1371 MB/s with
  // it, 1373 without, 1167 with a folding CRC after them. Eight and sixteen
  // lanes keep the processor busy, and the table's lookups slow them down
  // (AVX2: 2615 alone, 2248 with the table CRC; AVX-512: 6540 and 3214),
  // where a folding CRC after them costs far less (2555 and 5875 MB/s).
  k.lanes_take_crc = k.md5_lanes.lanes < kMd5LanesAvx2 || k.crc32 == Crc32;
  k.gf16 = &ChooseGf16Kernel(features);
  return k;
}

void HashLanes(const Kernels &k, const Md5Lane *lanes, int count) {
  if (k.lanes_take_crc) {
    k.md5_lanes.add(lanes, count);
    return;
  }
  Md5Lane alone[kMd5MostLanes];
  for (int at = 0; at < count; at += kMd5MostLanes) {
    const int n = count - at < kMd5MostLanes ? count - at : kMd5MostLanes;
    for (int i = 0; i < n; ++i) alone[i] = {lanes[at + i].md5, lanes[at + i].data,
                                            lanes[at + i].length, nullptr};
    k.md5_lanes.add(alone, n);
    for (int i = 0; i < n; ++i) {
      const Md5Lane &lane = lanes[at + i];
      if (!lane.crc) continue;
      *lane.crc = lane.data ? k.crc32(*lane.crc, lane.data, lane.length)
                            : Crc32Zeros(*lane.crc, lane.length);
    }
  }
}
