// The kernels' speed on one thread, in MB/s, each variant this processor
// runs against the 486 code, over blocks that stay in cache (128 KiB, as
// join checks them) and that do not (16 MiB):
//   kernels_bench.exe [SECONDS]
//   -> crc32 486 block=131072 MB/s=1650
// Each row runs for about SECONDS (0.3 by default) and the best of three
// runs counts. Timing only: no test rests on these numbers.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/timing.hpp"
#include "tools/kernels/crc32.hpp"
#include "tools/kernels/crc32_fold.hpp"
#include "tools/kernels/kernels.hpp"
#include "tools/kernels/md5.hpp"
#include "tools/platform/platform.hpp"

namespace {

// Bytes per second of `pass` over `block` bytes, the best of three runs.
template <class Pass>
double Rate(DWORD block, double seconds, Pass pass) {
  return block / BestSecondsPerCall(3, seconds, pass);
}

volatile DWORD g_sink;

}  // namespace

int main(int argc, char **argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.3;
  MakeCrc32Tables();
  const CpuFeatures here = FeaturesHere(SystemSavesXmm());
  const struct {
    const char *name;
    Crc32Function crc32;
    bool runs;
  } variants[] = {
      {"486", Crc32, true},
      {"pclmul", Crc32Pclmul, here.sse2 && here.pclmul},
      {"vpclmul256", Crc32Vpclmul256, here.avx2 && here.vpclmul},
      {"vpclmul512", Crc32Vpclmul512, here.avx512f && here.vpclmul},
  };
  std::vector<BYTE> data(16u << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (BYTE)(i * 2654435761u >> 13);
  for (DWORD block : {131072u, 16u << 20}) {
    for (const auto &v : variants) {
      if (!v.runs) continue;
      const double rate =
          Rate(block, seconds, [&] { g_sink = v.crc32(g_sink, data.data(), block); });
      std::printf("crc32 %s block=%lu MB/s=%.0f\n", v.name, (unsigned long)block, rate / 1e6);
    }
    Md5 md5;
    Md5Begin(&md5);
    DWORD crc = 0;
    std::printf("md5 alone block=%lu MB/s=%.0f\n", (unsigned long)block,
                Rate(block, seconds, [&] { Md5Add(&md5, data.data(), block); }) / 1e6);
    const double fused =
        Rate(block, seconds, [&] { Md5AddWithCrc32(&md5, &crc, data.data(), block); });
    std::printf("md5+crc32 one pass (486) block=%lu MB/s=%.0f\n", (unsigned long)block,
                fused / 1e6);
    for (const auto &v : variants) {
      if (!v.runs || v.crc32 == Crc32) continue;
      // As join's check hashes: a block of a slice at a time, in pieces of
      // 128 KiB at most, the CRC's pass following MD5's over each.
      const DWORD piece = block < 131072u ? block : 131072u;
      const double rate = Rate(block, seconds, [&] {
        for (DWORD at = 0; at < block; at += piece) {
          Md5Add(&md5, data.data() + at, piece);
          crc = v.crc32(crc, data.data() + at, piece);
        }
      });
      std::printf("md5 then crc32 %s block=%lu MB/s=%.0f\n", v.name, (unsigned long)block, rate / 1e6);
    }
    g_sink = crc;
  }
  return 0;
}
