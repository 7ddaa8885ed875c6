// The GF(2^16) kernels' speed on one thread: MB/s of products (inputs x
// outputs x bytes a second) for the shapes of par's and join's work, each
// kernel that this processor runs, the best of several timings; then what
// preparing a factor costs, and the sums. Run under Wine:
//
//   wine gf16_bench.exe [SECONDS_PER_TIMING]
//
// Not a test: the numbers depend on the machine and on what else it runs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/timing.hpp"
#include "tools/kernels/gf16.hpp"
#include "tools/kernels/gf16_products.hpp"
#include "tools/kernels/kernels.hpp"
#include "tools/platform/platform.hpp"

namespace {

struct Variant {
  const Gf16Kernel *kernel;
  bool runs;
};

struct Shape {
  const char *what;
  int inputs, outputs;
  DWORD bytes;
};

// par: a volume's piece into 74 sums, or eight or sixteen volumes' at once
// (as many as MD5's lanes hash together); a large volume's piece into its
// one sum. join: a block of a known slice into the missing slices' sums,
// and the sums into a rebuilt slice.
const Shape kShapes[] = {
    {"par 1x74x16K", 1, 74, 16384},   {"par 8x74x16K", 8, 74, 16384},
    {"par 16x74x16K", 16, 74, 16384}, {"par 1x1x1M", 1, 1, 1 << 20},
    {"join 1x4x1M", 1, 4, 1 << 20}, {"join 4x1x1M", 4, 1, 1 << 20}, {"join 64x1x64K", 64, 1, 65536},
};

// Seconds a call of `run` takes, after one untimed call: the least of five
// timings, each of as many calls as fill a fifth of `seconds`.
template <typename Run>
double SecondsPerCall(double seconds, Run run) {
  run();
  return BestSecondsPerCall(5, seconds / 5, run);
}

std::vector<BYTE> RandomBytes(std::mt19937 &random, size_t size) {
  std::vector<BYTE> bytes(size);
  for (BYTE &b : bytes) b = (BYTE)random();
  return bytes;
}

void BenchShape(const Shape &shape, const Variant *variants, int count, double seconds) {
  std::mt19937 random(shape.bytes);
  std::vector<std::vector<BYTE>> in, out;
  std::vector<const void *> ins;
  std::vector<void *> outs;
  for (int i = 0; i < shape.inputs; ++i) in.push_back(RandomBytes(random, shape.bytes));
  for (int o = 0; o < shape.outputs; ++o) out.push_back(RandomBytes(random, shape.bytes));
  for (auto &b : in) ins.push_back(b.data());
  for (auto &b : out) outs.push_back(b.data());
  std::vector<WORD> factors(shape.inputs * shape.outputs);
  for (WORD &f : factors) f = (WORD)(random() | 2);  // neither 0 nor 1: no short cut
  const double products = (double)shape.inputs * shape.outputs * shape.bytes;
  std::printf("%-16s", shape.what);
  for (int v = 0; v < count; ++v) {
    if (!variants[v].runs) {
      std::printf(" %11s", "-");
      continue;
    }
    const Gf16Kernel &k = *variants[v].kernel;
    std::vector<BYTE> prepared(factors.size() * k.factor_size);
    k.prepare(factors.data(), (DWORD)factors.size(), prepared.data());
    const Gf16Products job = {ins.data(),    shape.inputs,    outs.data(),
                              shape.outputs, prepared.data(), shape.bytes};
    const double s = SecondsPerCall(seconds, [&] { k.add_products(job); });
    std::printf(" %11.0f", products / s / 1e6);
  }
  std::printf("\n");
}

void BenchPrepare(const Variant *variants, int count, double seconds) {
  std::vector<WORD> factors(1024);
  std::mt19937 random(1);
  for (WORD &f : factors) f = (WORD)random();
  std::printf("%-16s", "prepare ns");
  for (int v = 0; v < count; ++v) {
    if (!variants[v].runs) {
      std::printf(" %11s", "-");
      continue;
    }
    const Gf16Kernel &k = *variants[v].kernel;
    std::vector<BYTE> prepared(factors.size() * k.factor_size);
    const double s = SecondsPerCall(
        seconds, [&] { k.prepare(factors.data(), (DWORD)factors.size(), prepared.data()); });
    std::printf(" %11.1f", s / factors.size() * 1e9);
  }
  std::printf("\n");
}

void BenchSum(const Variant *variants, int count, double seconds) {
  std::mt19937 random(3);
  const DWORD bytes = 1 << 20;
  std::vector<BYTE> in = RandomBytes(random, bytes), out = RandomBytes(random, bytes);
  std::printf("%-16s", "sum 1M");
  for (int v = 0; v < count; ++v) {
    if (!variants[v].runs) {
      std::printf(" %11s", "-");
      continue;
    }
    const Gf16Kernel &k = *variants[v].kernel;
    const double s = SecondsPerCall(seconds, [&] { k.add_sum(in.data(), out.data(), bytes); });
    std::printf(" %11.0f", bytes / s / 1e6);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  MakeGf16Tables();
  // As the run's choice of kernels asks for them: each wider set with the
  // narrower ones.
  const CpuFeatures here = FeaturesHere(SystemSavesXmm());
  const bool ssse3 = here.sse2 && here.ssse3, avx2 = ssse3 && here.avx2;
  const bool avx512 = avx2 && here.avx512f && here.avx512bw;
  const Variant variants[] = {
      {&kGf16Kernel486, true},
      {&kGf16KernelSsse3, ssse3},
      {&kGf16KernelAvx2, avx2},
      {&kGf16KernelAvx512, avx512},
      {&kGf16KernelGfni, here.gfni && ssse3},
      {&kGf16KernelGfniAvx2, here.gfni && avx2},
      {&kGf16KernelGfniAvx512, here.gfni && avx512},
  };
  const int count = sizeof variants / sizeof variants[0];
  std::printf("MB/s of products on one thread (best of 5)\n%-16s", "");
  for (const Variant &v : variants) std::printf(" %11s", v.kernel->name);
  std::printf("\n");
  for (const Shape &shape : kShapes) BenchShape(shape, variants, count, seconds);
  BenchPrepare(variants, count, seconds);
  BenchSum(variants, count, seconds);
  return 0;
}
