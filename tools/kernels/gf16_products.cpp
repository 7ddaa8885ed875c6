#include "tools/kernels/gf16_products.hpp"

#include "tools/kernels/gf16.hpp"

namespace {

// The 486 needs nothing prepared: its tables are made for each run.
void PrepareFactors(const WORD *factors, DWORD count, void *prepared) {
  __builtin_memcpy(prepared, factors, count * sizeof(WORD));
}

// AddGf16Multiple over any even length.
void AddMultiple(WORD factor, const BYTE *in, BYTE *out, DWORD bytes) {
  if (factor == 0) return;
  if (factor == 1) {
    AddGf16Sum(in, out, bytes & ~3u);
    if (bytes & 2) {
      out[bytes - 2] ^= in[bytes - 2];
      out[bytes - 1] ^= in[bytes - 1];
    }
    return;
  }
  Gf16Factor table;
  MakeGf16Factor(factor, &table);
  AddGf16Product(table, in, out, bytes);
}

void AddProducts(const Gf16Products &job) {
  const WORD *factor = static_cast<const WORD *>(job.factors);
  for (int o = 0; o < job.outputs; ++o)
    for (int i = 0; i < job.inputs; ++i)
      AddMultiple(*factor++, static_cast<const BYTE *>(job.in[i]), static_cast<BYTE *>(job.out[o]),
                  job.bytes);
}

}  // namespace

const Gf16Kernel kGf16Kernel486 = {"486", sizeof(WORD), PrepareFactors, AddProducts, AddGf16Sum};
