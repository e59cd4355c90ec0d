// Internal to the sampling helpers of core/util.cpp and core/rng.cpp: k
// distinct values, each drawn by the caller's source.
#pragma once

namespace sample_draws {

// Fills out[m .. k - 1] with values of 0 .. n - 1 distinct from every earlier
// entry, redrawing a value that is already there; draw(n) gives one value. A
// negative m is no fixed prefix: nothing is written before out[0].
template <class T, class Draw>
void draw_distinct(long n, int k, T *out, int m, Draw draw) {
  for (int i = m > 0 ? m : 0; i < k; ++i) {
    bool repeated;
    do {
      out[i] = static_cast<T>(draw(n));
      repeated = false;
      for (int j = 0; j < i && !repeated; ++j) repeated = out[j] == out[i];
    } while (repeated);
  }
}

}  // namespace sample_draws
