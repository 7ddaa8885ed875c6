#include "tools/kernels/gf16_variant.hpp"

namespace {

// A block's bytes of all the inputs together fit the first-level cache of
// any processor with these instruction sets; a block is never so short
// that the calls per output cost more than its products.
enum : DWORD { kBlockInputBytes = 32 * 1024, kLeastBlock = 2048 };

DWORD BlockBytes(const Gf16Products &job, DWORD bytes) {
  if (job.outputs == 1) return bytes;  // each input is read once anyway
  DWORD block = kBlockInputBytes / (DWORD)job.inputs;
  if (block < kLeastBlock) block = kLeastBlock;
  return block & ~255u;
}

}  // namespace

void AddGf16ProductsInBlocks(const Gf16Products &job, DWORD factor_size, Gf16Row row) {
  if (job.inputs <= 0 || job.outputs <= 0) return;
  // Half a word at the end is left alone, as the 486 leaves it.
  const DWORD bytes = job.bytes & ~1u;
  const DWORD block = BlockBytes(job, bytes);
  const BYTE *factors = static_cast<const BYTE *>(job.factors);
  const SIZE_T row_size = (SIZE_T)job.inputs * factor_size;
  for (DWORD at = 0, n; at < bytes; at += n) {
    n = bytes - at < block ? bytes - at : block;
    for (int o = 0; o < job.outputs; ++o) {
      BYTE *out = static_cast<BYTE *>(job.out[o]) + at;
      for (int i = 0; i < job.inputs; i += kGf16RowInputs) {
        const int group = job.inputs - i < kGf16RowInputs ? job.inputs - i : kGf16RowInputs;
        row(factors + o * row_size + i * factor_size, job.in + i, group, at, out, n);
      }
    }
  }
}
