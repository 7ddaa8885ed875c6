#include "tools/kernels/gf16_variant.hpp"

namespace {

// A block's bytes of all the inputs together fit the first-level cache of
// any processor with these instruction sets; a block is never so short
// that the calls per output cost more than its products.
enum : DWORD { kBlockInputBytes = 32 * 1024, kLeastBlock = 2048 };

WORD Times2(WORD a) { return (WORD)((a << 1) ^ ((a & 0x8000) ? 0x100B : 0)); }

DWORD BlockBytes(const Gf16Products &job) {
  if (job.outputs == 1) return job.bytes;  // each input is read once anyway
  DWORD block = kBlockInputBytes / (DWORD)job.inputs;
  if (block < kLeastBlock) block = kLeastBlock;
  return block & ~255u;
}

}  // namespace

void AddGf16ProductsInBlocks(const Gf16Products &job, DWORD factor_size, Gf16Row row) {
  if (job.inputs <= 0 || job.outputs <= 0) return;
  const DWORD block = BlockBytes(job);
  const BYTE *factors = static_cast<const BYTE *>(job.factors);
  const SIZE_T row_size = (SIZE_T)job.inputs * factor_size;
  for (DWORD at = 0, n; at < job.bytes; at += n) {
    n = job.bytes - at < block ? job.bytes - at : block;
    for (int o = 0; o < job.outputs; ++o) {
      BYTE *out = static_cast<BYTE *>(job.out[o]) + at;
      for (int i = 0; i < job.inputs; i += kGf16RowInputs) {
        const int group = job.inputs - i < kGf16RowInputs ? job.inputs - i : kGf16RowInputs;
        row(factors + o * row_size + i * factor_size, job.in + i, group, at, out, n);
      }
    }
  }
}

void Gf16FactorColumns(WORD factor, WORD columns[16]) {
  for (int k = 0; k < 16; ++k, factor = Times2(factor)) columns[k] = factor;
}

void PrepareGf16SplitTables(const WORD *factors, DWORD count, void *prepared) {
  Gf16SplitTables *tables = static_cast<Gf16SplitTables *>(prepared);
  for (DWORD c = 0; c < count; ++c) {
    WORD column[16];
    Gf16FactorColumns(factors[c], column);
    for (int piece = 0; piece < 4; ++piece) {
      // The product is linear: each entry is one XOR of an entry before it
      // and a column.
      WORD product[16];
      product[0] = 0;
      for (int bit = 0; bit < 4; ++bit)
        for (int n = 0; n < (1 << bit); ++n)
          product[(1 << bit) + n] = (WORD)(product[n] ^ column[4 * piece + bit]);
      for (int n = 0; n < 16; ++n) {
        tables[c].table[2 * piece][n] = (BYTE)product[n];
        tables[c].table[2 * piece + 1][n] = (BYTE)(product[n] >> 8);
      }
    }
  }
}
