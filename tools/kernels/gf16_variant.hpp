// What the kernels for newer processors share, all of it 486 code: the
// walk of a job in blocks that stay in cache, the split tables' layout
// and the columns of a factor.
#pragma once

#include "tools/kernels/gf16.hpp"
#include "tools/kernels/gf16_products.hpp"

// A variant's inner step: out ^= the sum over i < inputs of factor i
// (prepared, factor_size bytes each) times the bytes of in[i] from `at`,
// over `bytes` bytes (even). The sums are kept in registers across the
// inputs, so that each output is loaded and stored once.
typedef void (*Gf16Row)(const BYTE *factors, const void *const *in, int inputs, DWORD at, BYTE *out,
                        DWORD bytes);

// Most inputs a step takes at once.
enum { kGf16RowInputs = 8 };

// Runs a job one block of bytes at a time, each output in turn over the
// block, so that the inputs' bytes of a block are read from memory once
// for all the outputs.
void AddGf16ProductsInBlocks(const Gf16Products &job, DWORD factor_size, Gf16Row row);

// A word's product with a factor is the XOR of its four 4-bit pieces'
// products. Table 2p holds the low bytes of the products with piece p's 16
// values (the value n standing for n << 4p), table 2p + 1 their high bytes.
struct Gf16SplitTables {
  BYTE table[8][16];
};

// A factor's 16x16 bit matrix as four 8x8 ones in GF2P8AFFINEQB's order:
// A takes a word's low byte to its product's low byte, B the high byte to
// the low, C the low to the high and D the high to the high. With a lane's
// low bytes in its low half and its high bytes in the other, one affine
// step by `ad` gives A and D's shares and one by `cb` C and B's, whose
// halves are swapped before they are added.
struct Gf16Matrices {
  BYTE ad[16], cb[16];
};

// The sums, out ^= in over a multiple of 4 bytes, at each width.
void AddGf16SumSse2(const void *in, void *out, DWORD bytes);
void AddGf16SumAvx2(const void *in, void *out, DWORD bytes);
void AddGf16SumAvx512(const void *in, void *out, DWORD bytes);
