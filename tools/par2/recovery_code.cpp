#include "tools/par2/recovery_code.hpp"

#include "tools/kernels/gf16.hpp"

namespace {

constexpr DWORD kOrder = 65535;  // 3 * 5 * 17 * 257
constexpr DWORD kPrimes[4] = {3, 5, 17, 257};

// How many k in 1..n are divisible by none of the primes of 65535, by
// inclusion and exclusion over the 16 products of those primes.
DWORD LogsUpTo(DWORD n) {
  int count = 0;
  for (int subset = 0; subset < 16; ++subset) {
    DWORD product = 1;
    int sign = 1;
    for (int p = 0; p < 4; ++p)
      if (subset & (1 << p)) {
        product *= kPrimes[p];
        sign = -sign;
      }
    count += sign * (int)(n / product);
  }
  return (DWORD)count;
}

// Row operations of the elimination: row ^= f * other, over `count` words.
void AddRowMultiple(WORD *row, const WORD *other, WORD f, int count) {
  if (f == 0) return;
  Gf16Factor factor;
  MakeGf16Factor(f, &factor);
  AddGf16Product(factor, other, row, (DWORD)count * 2);
}

void ScaleRow(WORD *row, WORD f, int count) {
  for (int i = 0; i < count; ++i) row[i] = Gf16Multiply(row[i], f);
}

void SwapRows(WORD *a, WORD *b, int count) {
  for (int i = 0; i < count; ++i) {
    const WORD t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

// The coefficients of the missing slices in the equation of one recovery
// slice.
void MakeEquation(const WORD *unknown_logs, int missing, DWORD exponent, WORD *row) {
  for (int j = 0; j < missing; ++j) row[j] = RecoveryFactor(unknown_logs[j], exponent);
}

// The work space: the rows kept so far, the row under test, and for each
// kept row its pivot's column; then the unknowns' logs (each below 65535,
// so a word holds it).
struct Work {
  WORD *rows;
  WORD *candidate;
  WORD *pivots;
  WORD *unknown_logs;
};

Work SplitWork(WORD *work, int missing) {
  Work w;
  w.rows = work;
  w.candidate = w.rows + (DWORD)missing * missing;
  w.pivots = w.candidate + missing;
  w.unknown_logs = w.pivots + missing;
  return w;
}

// Reduces the candidate by the kept rows, each of which is 1 at its pivot
// and 0 at the pivots of the rows kept before it, so that one pass leaves
// the candidate 0 at every pivot. The column of its first nonzero word, or
// -1 when it reduces to zero (it depends on the rows kept).
int ReduceCandidate(const Work &w, int kept, int missing) {
  for (int r = 0; r < kept; ++r)
    AddRowMultiple(w.candidate, w.rows + (DWORD)r * missing, w.candidate[w.pivots[r]], missing);
  for (int j = 0; j < missing; ++j)
    if (w.candidate[j]) return j;
  return -1;
}

// Picks, in the order given, each exponent whose equation is independent
// of those picked before it. A greedy pick finds `missing` of them whenever
// any `missing` of the equations are independent: it builds a basis of the
// space that all of them span.
bool ChooseEquations(const Work &w, int missing, const DWORD *exponents, int available,
                     int *chosen) {
  int kept = 0;
  for (int e = 0; e < available && kept < missing; ++e) {
    MakeEquation(w.unknown_logs, missing, exponents[e], w.candidate);
    const int pivot = ReduceCandidate(w, kept, missing);
    if (pivot < 0) continue;
    ScaleRow(w.candidate, Gf16Inverse(w.candidate[pivot]), missing);
    WORD *row = w.rows + (DWORD)kept * missing;
    for (int j = 0; j < missing; ++j) row[j] = w.candidate[j];
    w.pivots[kept] = (WORD)pivot;
    chosen[kept++] = e;
  }
  return kept == missing;
}

// Gauss-Jordan on the chosen equations beside the identity, which becomes
// their inverse. The equations are independent, so every column finds a
// pivot.
bool Invert(WORD *matrix, int n, WORD *inverse) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) inverse[(DWORD)i * n + j] = i == j ? 1 : 0;
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    while (pivot < n && matrix[(DWORD)pivot * n + col] == 0) ++pivot;
    if (pivot == n) return false;
    WORD *row = matrix + (DWORD)col * n, *inverse_row = inverse + (DWORD)col * n;
    if (pivot != col) {
      SwapRows(row, matrix + (DWORD)pivot * n, n);
      SwapRows(inverse_row, inverse + (DWORD)pivot * n, n);
    }
    const WORD scale = Gf16Inverse(row[col]);
    ScaleRow(row, scale, n);
    ScaleRow(inverse_row, scale, n);
    for (int r = 0; r < n; ++r) {
      if (r == col) continue;
      const WORD f = matrix[(DWORD)r * n + col];
      AddRowMultiple(matrix + (DWORD)r * n, row, f, n);
      AddRowMultiple(inverse + (DWORD)r * n, inverse_row, f, n);
    }
  }
  return true;
}

bool ValidUnknowns(const int *unknown, int missing) {
  for (int j = 0; j < missing; ++j)
    if (unknown[j] < 0 || unknown[j] >= kMaxInputSlices) return false;
  return true;
}

}  // namespace

DWORD InputSliceLog(int index) {
  if (index < 0 || index >= kMaxInputSlices) return 0;
  // The least n with index + 1 logs up to it, which is then the log itself.
  DWORD low = 1, high = kOrder - 1;
  while (low < high) {
    const DWORD mid = (low + high) / 2;
    if (LogsUpTo(mid) < (DWORD)index + 1)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

void InputSliceLogs(DWORD *logs, int count) {
  // The remainders of k by each prime, kept instead of dividing.
  DWORD rest[4] = {0, 0, 0, 0};
  DWORD k = 0;
  for (int i = 0; i < count && i < kMaxInputSlices; ++i) {
    bool divisible;
    do {
      ++k;
      divisible = false;
      for (int p = 0; p < 4; ++p) {
        if (++rest[p] == kPrimes[p]) rest[p] = 0;
        divisible |= rest[p] == 0;
      }
    } while (divisible);
    logs[i] = k;
  }
}

WORD RecoveryFactor(DWORD input_log, DWORD exponent) {
  // Both below 65535 after the reduction, so their product fits 32 bits.
  return Gf16Exp((input_log % kOrder) * (exponent % kOrder));
}

DWORD RecoveryWorkWords(int missing) {
  const DWORD m = missing > 0 ? (DWORD)missing : 0;
  return m * m + 3 * m;
}

bool SolveRecovery(const int *unknown, int missing, const DWORD *exponents, int available,
                   int *chosen, WORD *inverse, WORD *work) {
  if (missing < 0 || available < missing || !ValidUnknowns(unknown, missing)) return false;
  const Work w = SplitWork(work, missing);
  for (int j = 0; j < missing; ++j) w.unknown_logs[j] = (WORD)InputSliceLog(unknown[j]);
  if (!ChooseEquations(w, missing, exponents, available, chosen)) return false;
  for (int r = 0; r < missing; ++r)
    MakeEquation(w.unknown_logs, missing, exponents[chosen[r]], w.rows + (DWORD)r * missing);
  return Invert(w.rows, missing, inverse);
}
