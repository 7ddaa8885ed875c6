// The kernels' benchmarks' clock, and the timing that kernels_bench and
// gf16_bench share: the fastest of a few timings, each long enough that
// the clock's grain does not count.
#pragma once

#include <windows.h>

// Seconds from the performance counter.
inline double Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return (double)count.QuadPart / (double)frequency.QuadPart;
}

// Seconds a call of `run` takes: the least of `timings` timings, each of as
// many calls as fill `seconds`.
template <class Run>
double BestSecondsPerCall(int timings, double seconds, Run run) {
  double best = 1e30;
  for (int timing = 0; timing < timings; ++timing) {
    LONGLONG calls = 0;
    const double start = Now();
    double now;
    do {
      run();
      ++calls;
    } while ((now = Now()) - start < seconds);
    const double each = (now - start) / (double)calls;
    if (each < best) best = each;
  }
  return best;
}
