/*
 * Turns distances from sample mui into kernel weights, then compacts the survivors. w doubles as
 * scratch: it holds distances, then all n weights, then the packed ones. The direct route reads U
 * on every call, about n * q steps; the precomputed route reads one row of D, so one matrix serves
 * many calls and different h.
 */
#include "regression/kernel_weights.h"

#include <cmath>
#include <cstddef>

namespace {

// w[k] = sum over the q rows of (U[l][k] - U[l][mui])^2, one contiguous pass per row.
void squared_distances(int mui, int n, int q, const double *U, double *w) {
  for (int k = 0; k < n; ++k) w[k] = 0.0;
  for (int l = 0; l < q; ++l) {
    // Widened before multiplying: in Gaussian_kernel_pre's n * n matrix, offsets pass the int
    // range once n exceeds 46340.
    const double *row = U + static_cast<std::size_t>(l) * static_cast<std::size_t>(n);
    const double centre = row[mui];
    for (int k = 0; k < n; ++k) {
      const double d = row[k] - centre;
      w[k] += d * d;
    }
  }
}

// Packs the samples whose weight is strictly above eps (NaN is not) to the
// front of w and idx, in increasing sample order. In place: *count <= k.
template <bool LeaveOneOut>
void keep_above_eps(int mui, double eps, int n, int *count, int *idx, double *w) {
  int kept = 0;
  for (int k = 0; k < n; ++k) {
    // With weights 0.2, 1, 0.6, mui = 1 and eps = 0.5, idx becomes 1, 2 and count 2; leaving mui
    // out gives idx 2 and count 1.
    if (!(w[k] > eps)) continue;
    if (LeaveOneOut && k == mui) continue;
    w[kept] = w[k];
    idx[kept] = k;
    ++kept;
  }
  *count = kept;
}

template <bool LeaveOneOut>
void kernel_direct(int mui, double h, double eps, int n, int q, const double *U, int *count, int *idx,
                   double *w) {
  // squared_distances reads row[mui] before its loop, so an empty sample set must skip it; the cut
  // still sets the count to 0.
  if (n > 0) {
    squared_distances(mui, n, q, U, w);
    for (int k = 0; k < n; ++k) w[k] = std::exp(-w[k] / h);
  }
  keep_above_eps<LeaveOneOut>(mui, eps, n, count, idx, w);
}

template <bool LeaveOneOut>
void kernel_precomputed(int mui, double h, double eps, int n, const double *D, int *count, int *idx,
                        double *w) {
  const double *row = D + static_cast<std::size_t>(mui) * static_cast<std::size_t>(n);
  // No minus sign here, since D is already negated: distance 4 and h = 2 give exp(-2) on both
  // routes.
  for (int k = 0; k < n; ++k) w[k] = std::exp(row[k] / h);
  keep_above_eps<LeaveOneOut>(mui, eps, n, count, idx, w);
}

}  // namespace

void Gaussian_kernel(int mui, double h, double eps, int n, int q, const double *U, int *count, int *idx,
                     double *w) {
  kernel_direct<false>(mui, h, eps, n, q, U, count, idx, w);
}

void Gaussian_kernel_cv(int mui, double h, double eps, int n, int q, const double *U, int *count, int *idx,
                        double *w) {
  kernel_direct<true>(mui, h, eps, n, q, U, count, idx, w);
}

void Gaussian_kernel_pre(int n, int q, const double *U, double *D) {
  for (int i = 0; i < n; ++i) {
    double *row = D + static_cast<std::size_t>(i) * static_cast<std::size_t>(n);
    squared_distances(i, n, q, U, row);
    for (int k = 0; k < n; ++k) row[k] = -row[k];
  }
}

void Gaussian_kernel2(int mui, double h, double eps, int n, const double *D, int *count, int *idx,
                      double *w) {
  kernel_precomputed<false>(mui, h, eps, n, D, count, idx, w);
}

void Gaussian_kernel2_cv(int mui, double h, double eps, int n, const double *D, int *count, int *idx,
                         double *w) {
  kernel_precomputed<true>(mui, h, eps, n, D, count, idx, w);
}
