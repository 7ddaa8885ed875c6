#include "tools/kernels/gf16_products.hpp"

#include "tools/kernels/gf16.hpp"

namespace {

// The 486 needs nothing prepared: its tables are made for each run.
void PrepareFactors(const WORD *factors, DWORD count, void *prepared) {
  __builtin_memcpy(prepared, factors, count * sizeof(WORD));
}

void AddProducts(const Gf16Products &job) {
  const WORD *factor = static_cast<const WORD *>(job.factors);
  for (int o = 0; o < job.outputs; ++o)
    for (int i = 0; i < job.inputs; ++i)
      AddGf16Multiple(*factor++, job.in[i], job.out[o], job.bytes);
}

}  // namespace

const Gf16Kernel kGf16Kernel486 = {"486", sizeof(WORD), PrepareFactors, AddProducts, AddGf16Sum};
