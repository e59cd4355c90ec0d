// The vector kernels of the lasso solver and of the Gram builder: the two vector widths,
// the blocked inner products and the processor check that picks a width. Internal to
// src/regression.
#pragma once

#include <cstddef>
#include <cstring>

namespace lasso_detail {

// Vectors of two doubles (the width of SSE2, which every x86-64 processor has) and of four
// (AVX2). The code fixes which element goes into which lane, and so the order of every
// sum, in the same way for both widths, and neither enables fused multiply-adds: both
// builds of the solver give the same bits.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef double Quad __attribute__((vector_size(4 * sizeof(double))));
template <class V>
constexpr int kWidth = sizeof(V) / sizeof(double);

template <class V>
inline void load(V &v, const double *from) {
  std::memcpy(&v, from, sizeof v);
}

// Inner products of x with C columns at once, so that x is loaded once for all of them.
// Each product is summed in eight partial sums (element i into sum i % 8) that are then
// added pairwise.
template <class V, int C>
void dots(const double *x, const double *const (&cols)[C], int n, double (&out)[C]) {
  constexpr int kLanes = 8, kVectors = kLanes / kWidth<V>;
  V s[C][kVectors] = {};
  const int body = n - n % kLanes;
  for (int i = 0; i < body; i += kLanes) {
    V xv[kVectors];
    for (int q = 0; q < kVectors; ++q) load(xv[q], x + i + q * kWidth<V>);
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
      for (int q = 0; q < kVectors; ++q) {
        V cv;
        load(cv, cols[c] + i + q * kWidth<V>);
        s[c][q] += xv[q] * cv;
      }
  }
  for (int c = 0; c < C; ++c) {
    double t[kLanes];
    std::memcpy(t, s[c], sizeof t);
    for (int i = body; i < n; ++i) t[i - body] += x[i] * cols[c][i];
    out[c] = ((t[0] + t[4]) + (t[2] + t[6])) + ((t[1] + t[5]) + (t[3] + t[7]));
  }
}

// row[m] = <x, column m> for the columns m handed to add(), computed kBatch columns at a
// time so that x is loaded once for all of them; finish() computes the rest.
template <class V>
struct DotBatch {
  static constexpr int kBatch = 4;
  const double *x;
  const double *columns;  // column m at columns[m*n .. m*n + n-1]
  int n;
  double *row;
  int pending[kBatch] = {};
  int count = 0;

  const double *column(int m) const { return columns + static_cast<std::ptrdiff_t>(m) * n; }

  void add(int m) {
    pending[count++] = m;
    if (count < kBatch) return;
    const double *const cols[kBatch] = {column(pending[0]), column(pending[1]), column(pending[2]),
                                        column(pending[3])};
    double out[kBatch];
    dots<V>(x, cols, n, out);
    for (int b = 0; b < kBatch; ++b) row[pending[b]] = out[b];
    count = 0;
  }

  void finish() {
    for (int b = 0; b < count; ++b) {
      const double *const cols[1] = {column(pending[b])};
      double out[1];
      dots<V>(x, cols, n, out);
      row[pending[b]] = out[0];
    }
    count = 0;
  }
};

inline bool processor_has_avx2() {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
#else
  return false;
#endif
}

}  // namespace lasso_detail
