// Test helper for growth tests: processor time, and the best of several runs.
#pragma once

#include <algorithm>
#include <ctime>

// Processor seconds of this process (not wall time, so that other work on the
// machine counts less).
inline double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The least processor time of `runs` calls of timed(), each after an untimed
// prepare().
template <class Prepare, class Timed>
double best_cpu_seconds(int runs, Prepare prepare, Timed timed) {
  double best = 1e300;
  for (int r = 0; r < runs; r++) {
    prepare();
    const double start = cpu_seconds();
    timed();
    best = std::min(best, cpu_seconds() - start);
  }
  return best;
}
