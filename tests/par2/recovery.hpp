// The recovery code used as a creator and a repairer use it: recovery
// slices from input slices, and missing input slices back from recovery
// slices through SolveRecovery's choice and inverse.
#pragma once

#include <windows.h>

#include <vector>

#include "tools/kernels/gf16.hpp"
#include "tools/par2/recovery_code.hpp"

typedef std::vector<BYTE> Slice;

// out ^= factor * in, over the whole slice.
inline void AddProduct(WORD factor, const Slice &in, Slice *out) {
  Gf16Factor table;
  MakeGf16Factor(factor, &table);
  AddGf16Product(table, in.data(), out->data(), (DWORD)in.size());
}

inline Slice RecoverySlice(const std::vector<Slice> &inputs, DWORD exponent) {
  std::vector<DWORD> logs(inputs.size());
  InputSliceLogs(logs.data(), (int)inputs.size());
  Slice recovery(inputs[0].size());
  for (size_t i = 0; i < inputs.size(); ++i)
    AddProduct(RecoveryFactor(logs[i], exponent), inputs[i], &recovery);
  return recovery;
}

// Puts the unknown slices of `inputs` back from the recovery slices of the
// exponents; false when SolveRecovery refuses. The unknown slices' bytes
// are not read. `chosen` gets SolveRecovery's choice.
inline bool Rebuild(std::vector<Slice> *inputs, const std::vector<int> &unknown,
                    const std::vector<DWORD> &exponents, const std::vector<Slice> &recovery,
                    std::vector<int> *chosen) {
  const int missing = (int)unknown.size();
  chosen->assign(missing, -1);
  std::vector<WORD> inverse(missing * missing), work(RecoveryWorkWords(missing));
  if (!SolveRecovery(unknown.data(), missing, exponents.data(), (int)exponents.size(),
                     chosen->data(), inverse.data(), work.data()))
    return false;
  std::vector<DWORD> logs(inputs->size());
  InputSliceLogs(logs.data(), (int)inputs->size());
  std::vector<bool> is_unknown(inputs->size());
  for (int u : unknown) is_unknown[u] = true;
  std::vector<Slice> sides;
  for (int r = 0; r < missing; ++r) {
    const DWORD exponent = exponents[(*chosen)[r]];
    Slice side = recovery[(*chosen)[r]];
    for (size_t i = 0; i < inputs->size(); ++i)
      if (!is_unknown[i]) AddProduct(RecoveryFactor(logs[i], exponent), (*inputs)[i], &side);
    sides.push_back(side);
  }
  for (int j = 0; j < missing; ++j) {
    Slice &slice = (*inputs)[unknown[j]];
    slice.assign(slice.size(), 0);
    for (int r = 0; r < missing; ++r) AddProduct(inverse[j * missing + r], sides[r], &slice);
  }
  return true;
}
