// Every kernel of the GF(2^16) products that this processor runs, against
// the products the 486 code gives word by word: random jobs of many
// lengths, alignments, factors, inputs and outputs, every factor there is,
// and the format's known values. A kernel whose instructions the processor
// lacks is skipped.
#include "tools/kernels/gf16_products.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tools/kernels/gf16.hpp"

namespace {

struct Variant {
  const Gf16Kernel *kernel;
  const char *needs;  // what the processor must have, for the skip's message
  bool (*runs)();
};

void PrintTo(const Variant &v, std::ostream *os) { *os << v.kernel->name; }

bool Always() { return true; }
bool HasSsse3() { return __builtin_cpu_supports("ssse3"); }
bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
bool HasAvx512() { return __builtin_cpu_supports("avx512bw"); }
bool HasGfni() { return HasSsse3() && __builtin_cpu_supports("gfni"); }
bool HasGfniAvx2() { return HasAvx2() && __builtin_cpu_supports("gfni"); }
bool HasGfniAvx512() { return HasAvx512() && __builtin_cpu_supports("gfni"); }

const Variant kVariants[] = {
    {&kGf16Kernel486, "", Always},
    {&kGf16KernelSsse3, "SSSE3", HasSsse3},
    {&kGf16KernelAvx2, "AVX2", HasAvx2},
    {&kGf16KernelAvx512, "AVX-512BW", HasAvx512},
    {&kGf16KernelGfni, "GFNI and SSSE3", HasGfni},
    {&kGf16KernelGfniAvx2, "GFNI and AVX2", HasGfniAvx2},
    {&kGf16KernelGfniAvx512, "GFNI and AVX-512BW", HasGfniAvx512},
};

// Bytes before and after every buffer, which no kernel may change.
constexpr size_t kGuard = 64;

struct Buffer {
  std::vector<BYTE> bytes;
  size_t offset, size;
  BYTE *data() { return bytes.data() + kGuard + offset; }
};

Buffer RandomBuffer(std::mt19937 &random, size_t size, size_t offset) {
  Buffer b{std::vector<BYTE>(2 * kGuard + offset + size), offset, size};
  for (BYTE &x : b.bytes) x = (BYTE)random();
  return b;
}

// A job's runs and factors, in buffers with guards about them.
struct Job {
  std::vector<Buffer> in, out;
  std::vector<WORD> factors;
  DWORD bytes;
};

WORD RandomFactor(std::mt19937 &random) {
  switch (random() % 4) {
    case 0:
      return 0;
    case 1:
      return 1;
    default:
      return (WORD)random();
  }
}

Job RandomJob(std::mt19937 &random, int inputs, int outputs, DWORD bytes) {
  static const size_t kOffsets[] = {0, 1, 2, 3, 5, 31, 63};
  Job job;
  job.bytes = bytes;
  for (int i = 0; i < inputs; ++i)
    job.in.push_back(RandomBuffer(random, bytes, kOffsets[random() % 7]));
  for (int o = 0; o < outputs; ++o)
    job.out.push_back(RandomBuffer(random, bytes, kOffsets[random() % 7]));
  for (int f = 0; f < inputs * outputs; ++f) job.factors.push_back(RandomFactor(random));
  return job;
}

// What each output must become: its words plus the products, word by word.
std::vector<Buffer> Expected(Job job) {
  const size_t inputs = job.in.size();
  for (size_t o = 0; o < job.out.size(); ++o)
    for (size_t i = 0; i < inputs; ++i)
      for (DWORD k = 0; k + 1 < job.bytes; k += 2) {
        const BYTE *in = job.in[i].data() + k;
        BYTE *out = job.out[o].data() + k;
        const WORD product = Gf16Multiply(job.factors[o * inputs + i], (WORD)(in[0] | in[1] << 8));
        out[0] ^= (BYTE)product;
        out[1] ^= (BYTE)(product >> 8);
      }
  return job.out;
}

// Runs the job with the kernel, its factors prepared into a buffer whose
// guard must stay as it was too.
void RunJob(const Gf16Kernel &kernel, Job &job) {
  const size_t count = job.factors.size();
  std::vector<BYTE> prepared(count * kernel.factor_size + kGuard, 0xA5);
  kernel.prepare(job.factors.data(), (DWORD)count, prepared.data());
  for (size_t k = count * kernel.factor_size; k < prepared.size(); ++k)
    ASSERT_EQ(prepared[k], 0xA5) << "prepare wrote past its factors";
  std::vector<const void *> in;
  std::vector<void *> out;
  for (Buffer &b : job.in) in.push_back(b.data());
  for (Buffer &b : job.out) out.push_back(b.data());
  const Gf16Products products = {in.data(),       (int)in.size(),  out.data(),
                                 (int)out.size(), prepared.data(), job.bytes};
  kernel.add_products(products);
}

class Gf16Kernels : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    if (!GetParam().runs()) GTEST_SKIP() << "this processor lacks " << GetParam().needs;
    MakeGf16Tables();
  }
  const Gf16Kernel &Kernel() const { return *GetParam().kernel; }

  void ExpectSameBytes(Job job, const char *what) {
    const std::vector<Buffer> expected = Expected(job);
    const std::vector<Buffer> inputs = job.in;
    RunJob(Kernel(), job);
    for (size_t o = 0; o < job.out.size(); ++o)
      ASSERT_EQ(job.out[o].bytes, expected[o].bytes)
          << what << ": output " << o << " of " << job.out.size() << ", " << job.in.size()
          << " inputs, " << job.bytes << " bytes";
    for (size_t i = 0; i < job.in.size(); ++i)
      ASSERT_EQ(job.in[i].bytes, inputs[i].bytes) << what << ": input " << i << " changed";
  }
};

// Lengths about every width's step (16 to 128 bytes) and tails of each
// even size, the shapes of par (one input, many outputs), join's repair
// (many inputs, one output) and a mix, every buffer at its own alignment.
// An odd length's last byte is half a word, which the 486 leaves alone.
TEST_P(Gf16Kernels, RandomJobsGiveThe486Bytes) {
  std::mt19937 random(0x1100B);
  const DWORD lengths[] = {0,   2,   4,   6,   14,  16,  18,  30,   32,   34,   46,  62, 64,
                           66,  94,  126, 128, 130, 190, 254, 258, 1022, 2050, 4098, 1,  33, 129};
  const struct { int inputs, outputs; } shapes[] = {{1, 1}, {1, 5}, {3, 2}, {8, 1}, {9, 3}};
  for (DWORD bytes : lengths)
    for (auto shape : shapes)
      for (int round = 0; round < 3; ++round)
        ExpectSameBytes(RandomJob(random, shape.inputs, shape.outputs, bytes), "random job");
}

// Jobs longer than a block, with more inputs than a step takes, and more
// than a block of them.
TEST_P(Gf16Kernels, LongJobsInBlocksGiveThe486Bytes) {
  std::mt19937 random(65535);
  const struct {
    int inputs, outputs;
    DWORD bytes;
  } jobs[] = {
      {1, 4, 70002}, {2, 3, 40962}, {19, 3, 6002}, {17, 1, 9000}, {40, 2, 4610},
  };
  for (auto shape : jobs)
    ExpectSameBytes(RandomJob(random, shape.inputs, shape.outputs, shape.bytes), "long job");
}

// Each factor times a run that holds every single bit and random words:
// every column of every factor's matrix, and every entry of its tables.
TEST_P(Gf16Kernels, EveryFactorGivesThe486Bytes) {
  std::mt19937 random(2);
  const int kFactorsAtOnce = 4096;
  for (DWORD first = 0; first < 65536; first += kFactorsAtOnce) {
    Job job = RandomJob(random, 1, kFactorsAtOnce, 64);
    for (int k = 0; k < 16; ++k) {
      job.in[0].data()[2 * k] = (BYTE)(1 << k);
      job.in[0].data()[2 * k + 1] = (BYTE)((1 << k) >> 8);
    }
    for (int f = 0; f < kFactorsAtOnce; ++f) job.factors[f] = (WORD)(first + f);
    ExpectSameBytes(job, "every factor");
  }
}

// Runs that end where a page ends, a page no access follows: a kernel that
// reads or writes a byte past a run, even one whose value it keeps, faults.
class GuardedRun {
 public:
  explicit GuardedRun(DWORD bytes) {
    const DWORD pages = (bytes + kPage - 1) / kPage;
    base_ =
        static_cast<BYTE *>(VirtualAlloc(nullptr, (pages + 2) * kPage, MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    VirtualProtect(base_, kPage, PAGE_NOACCESS, &old);
    VirtualProtect(base_ + (pages + 1) * kPage, kPage, PAGE_NOACCESS, &old);
    data_ = base_ + (pages + 1) * kPage - bytes;
  }
  ~GuardedRun() { VirtualFree(base_, 0, MEM_RELEASE); }
  BYTE *data() const { return data_; }

 private:
  static constexpr DWORD kPage = 4096;
  BYTE *base_, *data_;
};

TEST_P(Gf16Kernels, RunsEndingAtAPageTouchNothingPastThem) {
  std::mt19937 random(16);
  for (DWORD bytes : {2u, 4u, 6u, 18u, 34u, 66u, 68u, 126u, 130u, 132u, 4094u, 4096u, 4098u}) {
    GuardedRun in[2] = {GuardedRun(bytes), GuardedRun(bytes)};
    GuardedRun out[3] = {GuardedRun(bytes), GuardedRun(bytes), GuardedRun(bytes)};
    std::vector<BYTE> expected[3];
    for (auto &run : in)
      for (DWORD k = 0; k < bytes; ++k) run.data()[k] = (BYTE)random();
    const std::vector<WORD> factors = {1, 0x1234, 0, 0xFFFF, 2, 0x8000};
    for (int o = 0; o < 3; ++o) {
      expected[o].assign(bytes, 0);
      for (int i = 0; i < 2; ++i)
        for (DWORD k = 0; k < bytes; k += 2) {
          const WORD w = (WORD)(in[i].data()[k] | in[i].data()[k + 1] << 8);
          const WORD product = Gf16Multiply(factors[o * 2 + i], w);
          expected[o][k] ^= (BYTE)product;
          expected[o][k + 1] ^= (BYTE)(product >> 8);
        }
      __builtin_memset(out[o].data(), 0, bytes);
    }
    std::vector<BYTE> prepared(factors.size() * Kernel().factor_size);
    Kernel().prepare(factors.data(), (DWORD)factors.size(), prepared.data());
    const void *ins[2] = {in[0].data(), in[1].data()};
    void *outs[3] = {out[0].data(), out[1].data(), out[2].data()};
    Kernel().add_products({ins, 2, outs, 3, prepared.data(), bytes});
    for (int o = 0; o < 3; ++o)
      ASSERT_EQ(std::vector<BYTE>(out[o].data(), out[o].data() + bytes), expected[o])
          << bytes << " bytes, output " << o;
    if (bytes % 4) continue;
    Kernel().add_sum(in[0].data(), out[0].data(), bytes);
    for (DWORD k = 0; k < bytes; ++k) expected[0][k] ^= in[0].data()[k];
    ASSERT_EQ(std::vector<BYTE>(out[0].data(), out[0].data() + bytes), expected[0])
        << bytes << " bytes, sum";
  }
}

// The values the format's notes give.
TEST_P(Gf16Kernels, KnownProducts) {
  const struct {
    WORD factor, word, product;
  } cases[] = {
      {0x8000, 0x0002, 0x100B}, {0x0002, 0x8000, 0x100B}, {0x1234, 0x5678, 0x6324},
      {0x8805, 0x0002, 0x0001}, {0x0001, 0xBEEF, 0xBEEF}, {0x0000, 0xBEEF, 0x0000},
  };
  for (auto c : cases) {
    Job job;
    job.bytes = 2;
    job.in.push_back(Buffer{std::vector<BYTE>(2 * kGuard + 2), 0, 2});
    job.out.push_back(Buffer{std::vector<BYTE>(2 * kGuard + 2), 0, 2});
    job.in[0].data()[0] = (BYTE)c.word;
    job.in[0].data()[1] = (BYTE)(c.word >> 8);
    job.factors.push_back(c.factor);
    RunJob(Kernel(), job);
    const BYTE *out = job.out[0].data();
    EXPECT_EQ(out[0] | out[1] << 8, c.product) << c.factor << " * " << c.word;
  }
}

// Multiples of 4 about every width's step; past the last one the 486 adds
// nothing.
TEST_P(Gf16Kernels, SumsGiveThe486Bytes) {
  std::mt19937 random(4);
  for (DWORD bytes = 0; bytes <= 522; bytes += bytes % 4 ? 3 : 1)
    for (int round = 0; round < 4; ++round) {
      Job job = RandomJob(random, 1, 1, bytes);
      std::vector<Buffer> expected = job.out;
      AddGf16Sum(job.in[0].data(), expected[0].data(), bytes);
      Kernel().add_sum(job.in[0].data(), job.out[0].data(), bytes);
      ASSERT_EQ(job.out[0].bytes, expected[0].bytes) << bytes << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, Gf16Kernels, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant> &info) {
                           std::string name = info.param.kernel->name;
                           for (char &c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
