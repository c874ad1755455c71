// Side-by-side timing: the measured operation and its reference run alternately in one process,
// and the ratio of their best per-operation times is printed.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>

namespace bench {

// Best time per call of fn over several rounds, in nanoseconds.
inline double BestNanosPerOp(const std::function<void()>& fn, int callsPerRound, int rounds = 7) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < callsPerRound; ++i) fn();
    auto end = std::chrono::steady_clock::now();
    double ns = std::chrono::duration<double, std::nano>(end - start).count() / callsPerRound;
    if (ns < best) best = ns;
  }
  return best;
}

inline void PrintTime(char* out, size_t size, double ns) {
  if (ns >= 1e6)
    std::snprintf(out, size, "%.3f ms", ns / 1e6);
  else if (ns >= 1e3)
    std::snprintf(out, size, "%.2f us", ns / 1e3);
  else
    std::snprintf(out, size, "%.1f ns", ns);
}

// Prints "WHAT vs REFERENCE: ratio R (A per op, B per op)" and returns R.
inline double Compare(const char* what, const std::function<void()>& fn, const char* reference,
                      const std::function<void()>& ref, int callsPerRound) {
  fn();
  ref();  // warm caches and lazy set-up
  double a = 1e300, b = 1e300;
  for (int i = 0; i < 3; ++i) {  // interleave so that machine noise falls on both sides
    double ta = BestNanosPerOp(fn, callsPerRound, 3), tb = BestNanosPerOp(ref, callsPerRound, 3);
    if (ta < a) a = ta;
    if (tb < b) b = tb;
  }
  char as[32], bs[32];
  PrintTime(as, sizeof as, a);
  PrintTime(bs, sizeof bs, b);
  double ratio = b > 0 ? a / b : 0;
  std::printf("%s vs %s: ratio %.3f (%s per op, %s per op)\n", what, reference, ratio, as, bs);
  std::fflush(stdout);
  return ratio;
}

}  // namespace bench
