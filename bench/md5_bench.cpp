// How fast one thread hashes a set of messages with each entry of MD5's
// lanes, the kernels built as the DLLs build them:
//   md5_bench.exe [ROUNDS]
//   -> variant=sse2 lanes=4 md5=2100.0 md5+crc=1500.0 md5,crc=1400.0 md5,fold=1900.0
// in MB/s of all the messages together (10^6 bytes a second), the median of
// ROUNDS (default 7): `md5` alone, `md5+crc` with the CRC-32 taken in the
// same pass, `md5,crc` with the CRC taken after each call by the 486's
// tables, as a caller with a CRC of its own would, and `md5,fold` with the
// CRC taken after each call by the fastest folding CRC that runs here (the
// run's choice of kernels; the table CRC where none runs). Sixteen messages are
// given 64 KiB each a call, as par gives a piece of each volume, from a
// buffer that stays in the processor's cache. A variant the processor
// lacks is named and passed over.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/timing.hpp"
#include "tools/kernels/crc32.hpp"
#include "tools/kernels/kernels.hpp"
#include "tools/kernels/md5_lanes.hpp"
#include "tools/platform/platform.hpp"

namespace {

enum { kMessages = 16, kPiece = 64 * 1024, kCalls = 256 };

struct Variant {
  const char *name;
  Md5AddLanesFunction add;
  int lanes;
  bool present;
};

enum Mode { kMd5, kWithCrc, kCrcAfter, kFoldAfter };

Crc32Function g_fold = Crc32;

// MB/s of one run over kCalls calls of kMessages pieces.
double Run(const Variant &v, Mode mode, const BYTE *data) {
  Md5 md5[kMessages];
  DWORD crc[kMessages] = {};
  Md5Lane lanes[kMessages];
  for (int i = 0; i < kMessages; ++i) {
    Md5Begin(&md5[i]);
    lanes[i] = {&md5[i], data + (size_t)i * kPiece, kPiece, mode == kWithCrc ? &crc[i] : nullptr};
  }
  const double start = Now();
  for (int call = 0; call < kCalls; ++call) {
    v.add(lanes, kMessages);
    if (mode == kCrcAfter)
      for (int i = 0; i < kMessages; ++i) crc[i] = Crc32(crc[i], lanes[i].data, kPiece);
    if (mode == kFoldAfter)
      for (int i = 0; i < kMessages; ++i) crc[i] = g_fold(crc[i], lanes[i].data, kPiece);
  }
  const double seconds = Now() - start;
  return (double)kMessages * kPiece * kCalls / seconds / 1e6;
}

double Median(const Variant &v, Mode mode, const BYTE *data, int rounds) {
  std::vector<double> speeds;
  for (int r = 0; r < rounds; ++r) speeds.push_back(Run(v, mode, data));
  std::sort(speeds.begin(), speeds.end());
  return speeds[speeds.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 7;
  if (rounds < 1) return 2;
  const CpuFeatures here = FeaturesHere(SystemSavesXmm());
  const Variant variants[] = {
      {"i486", Md5AddLanes, 1, true},
      {"sse2", Md5AddLanesSse2, kMd5LanesSse2, here.sse2},
      {"avx2", Md5AddLanesAvx2, kMd5LanesAvx2, here.avx2},
      {"avx512", Md5AddLanesAvx512, kMd5LanesAvx512, here.avx512f},
  };
  MakeCrc32Tables();
  g_fold = ChooseKernels(here).crc32;
  std::vector<BYTE> data((size_t)kMessages * kPiece);
  DWORD seed = 1321;
  for (BYTE &b : data) b = (BYTE)((seed = seed * 1103515245u + 12345u) >> 24);
  for (const Variant &v : variants) {
    if (!v.present) {
      printf("variant=%s absent\n", v.name);
      continue;
    }
    printf("variant=%s lanes=%d md5=%.1f md5+crc=%.1f md5,crc=%.1f md5,fold=%.1f\n", v.name,
           v.lanes, Median(v, kMd5, data.data(), rounds), Median(v, kWithCrc, data.data(), rounds),
           Median(v, kCrcAfter, data.data(), rounds), Median(v, kFoldAfter, data.data(), rounds));
    fflush(stdout);
  }
  return 0;
}
