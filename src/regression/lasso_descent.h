// The coordinate-descent state of one lasso fit and its dispatch to the AVX2 or SSE2
// build. Internal to src/regression: lasso_core and the path use it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "regression/lasso.h"
#include "regression/lasso_kernels.h"

namespace lasso_detail {

// Soft-thresholds one coefficient against its partial residual xr_j + xx_j * beta; returns
// true and the change d when the coefficient moved.
inline bool soft_threshold(double xr_j, double xx_j, double lam_j, double *beta_j, double *d) {
  const double old = *beta_j;
  const double z = xr_j + xx_j * old;
  const double excess = std::fabs(z) - lam_j;
  double updated = 0.0;
  if (excess > 0.0) {
    if (z > 0.0)
      updated = excess / xx_j;
    else if (z < 0.0)
      updated = -excess / xx_j;
  }
  *beta_j = updated;
  if (updated == old) return false;
  *d = updated - old;
  return true;
}

// The part of `work` that the solver keeps between the calls of one path, and its scratch.
// k = min(p, dfmax) bounds the active count.
struct ActiveBlock {
  std::ptrdiff_t k;
  double *A;      // k * k: A[r*k + s] = <column active[r], column active[s]>
  double *saved;  // k: active coefficients at the start of an active phase
  double *xa;     // k: xr of the active variables during an active phase
  double *ba;     // k: their coefficients during the phase
  double *root;   // k: square roots of their squared lengths

  ActiveBlock(int p, int dfmax, double *work)
      : k(std::max(0, std::min(p, dfmax))),
        A(work),
        saved(work + k * k),
        xa(saved + k),
        ba(xa + k),
        root(ba + k) {}
};

// Where Gram rows come from: inner products of the columns of X, or entries of a Gram
// matrix computed beforehand with the same inner products.
struct FromColumns {
  int n;
  const double *X;
};

// The state of one lasso_core call: the caller's arrays plus the largest scaled change of
// the current sweep. V is the vector type of the blocked loops; Rows is FromColumns or
// LassoGram.
template <class V, class Rows>
struct CoordinateDescent {
  int p;
  Rows rows;
  const double *xx, *lam;
  double *xr, *beta;
  int dfmax;
  double *G;
  int *idx_of, *count, *active;
  double *drop;
  ActiveBlock block;
  double largest = 0.0;

  double *gram_row(int j) const { return G + static_cast<std::ptrdiff_t>(idx_of[j]) * p; }

  // The running decrease of the residual sum of squares and the largest scaled change of
  // a sweep, kept in locals (registers) while the sweep stores into xr.
  struct Totals {
    double drop, largest;
  };

  // Exact decrease of the residual sum of squares, from xr_j before the change.
  static void account(Totals &t, double xr_j, double xx_j, double root_xx_j, double d) {
    t.drop += d * (2.0 * xr_j - d * xx_j);
    const double scaled = std::fabs(d) / root_xx_j;
    if (scaled > t.largest) t.largest = scaled;
  }

  void close_sweep(const Totals &t) {
    *drop = t.drop;
    largest = t.largest;
  }

  // Gives j the next Gram row and the active block j's row and column.
  void enter(int j) {
    const int r = *count;
    double *row = G + static_cast<std::ptrdiff_t>(r) * p;
    if constexpr (std::is_same_v<Rows, FromColumns>)
      fill_row_from_columns(j, row);
    else
      fill_row_from_gram(j, row);
    idx_of[j] = r;
    active[r] = j;
    *count = r + 1;
    double *A = block.A;
    for (int s = 0; s < r; ++s) A[r * block.k + s] = A[s * block.k + r] = row[active[s]];
    A[r * block.k + r] = row[j];
  }

  // Entries of variables that own a row already are copied by symmetry, so X is read only
  // for the others.
  void fill_row_from_columns(int j, double *row) const {
    DotBatch<V> batch{rows.X + static_cast<std::ptrdiff_t>(j) * rows.n, rows.X, rows.n, row};
    for (int m = 0; m < p; ++m) {
      if (idx_of[m] != -1)
        row[m] = G[static_cast<std::ptrdiff_t>(idx_of[m]) * p + j];
      else if (m == j)
        row[m] = xx[j];
      else
        batch.add(m);
    }
    batch.finish();
  }

  void fill_row_from_gram(int j, double *row) const {
    const double *from = rows.C + static_cast<std::ptrdiff_t>(rows.columns[j]) * rows.ld;
    for (int m = 0; m < p; ++m) row[m] = from[rows.columns[m]];
    row[j] = xx[j];
  }

  // First variable from j on whose update can move it: one with a coefficient that is not
  // +0.0, or with |xr| above its penalty. A variable at +0.0 below its penalty keeps it.
  int next_candidate(int j) const {
    constexpr int kW = kWidth<V>;
    typedef long long Mask __attribute__((vector_size(sizeof(V))));
    for (; j % kW != 0 && j < p; ++j)
      if (movable(j)) return j;
    for (; j + kW <= p; j += kW) {
      V b, r, l;
      load(b, beta + j);
      load(r, xr + j);
      load(l, lam + j);
      Mask bits;
      std::memcpy(&bits, &b, sizeof bits);
      const V magnitude = r < 0.0 ? -r : r;
      const Mask moves = (bits != 0) | (magnitude - l > 0.0);
      long long lanes[kW];
      std::memcpy(lanes, &moves, sizeof lanes);
      long long any = 0;
      for (int q = 0; q < kW; ++q) any |= lanes[q];
      if (any == 0) continue;
      for (int q = 0; q < kW; ++q)
        if (lanes[q] != 0) return j + q;
    }
    for (; j < p; ++j)
      if (movable(j)) return j;
    return p;
  }

  bool movable(int j) const {
    std::uint64_t bits;
    std::memcpy(&bits, beta + j, sizeof bits);
    return bits != 0 || std::fabs(xr[j]) - lam[j] > 0.0;
  }

  // One sweep over all variables; returns false when a variable tried to enter past dfmax.
  bool full_sweep() {
    Totals t{*drop, 0.0};
    for (int j = next_candidate(0); j < p; j = next_candidate(j + 1)) {
      double d;
      if (!soft_threshold(xr[j], xx[j], lam[j], beta + j, &d)) continue;
      if (idx_of[j] == -1) {
        if (*count == dfmax) {
          *count = dfmax + 1;
          close_sweep(t);
          return false;
        }
        enter(j);
      }
      account(t, xr[j], xx[j], std::sqrt(xx[j]), d);
      const double *row = gram_row(j);
      for (int m = 0; m < p; ++m) xr[m] -= d * row[m];
    }
    close_sweep(t);
    return true;
  }

  // Copies the active variables' xr and coefficients into the block, which the active
  // sweeps then update in place: the Gram entries they need lie in one contiguous row.
  void gather_active() {
    for (int r = 0; r < *count; ++r) {
      const int j = active[r];
      block.saved[r] = block.ba[r] = beta[j];
      block.xa[r] = xr[j];
      block.root[r] = std::sqrt(xx[j]);
    }
  }

  void scatter_active() {
    for (int r = 0; r < *count; ++r) {
      xr[active[r]] = block.xa[r];
      beta[active[r]] = block.ba[r];
    }
  }

  // One sweep over the active variables, keeping only their xr entries current.
  void active_sweep() {
    Totals t{*drop, 0.0};
    const int c = *count;
    double *xa = block.xa;
    // xa[r] of the next variable, kept in a register: after a change it is computed on its
    // own (the same operation as in the loop over i), so the next update need not wait for
    // the loop's store.
    double next = c > 0 ? xa[0] : 0.0;
    for (int r = 0; r < c; ++r) {
      const int j = active[r];
      const double x = next;
      const bool last = r + 1 == c;
      double d;
      if (!soft_threshold(x, xx[j], lam[j], block.ba + r, &d)) {
        if (!last) next = xa[r + 1];
        continue;
      }
      account(t, x, xx[j], block.root[r], d);
      const double *row = block.A + r * block.k;
      if (!last) next = xa[r + 1] - d * row[r + 1];
      for (int i = 0; i < c; ++i) xa[i] -= d * row[i];
    }
    close_sweep(t);
  }

  // Brings the xr entries of variables without a Gram row up to date with the changes of
  // the active coefficients during the active phase.
  void refresh_inactive() {
    const int c = *count;
    double *change = block.saved;
    for (int r = 0; r < c; ++r) change[r] = beta[active[r]] - change[r];
    // Blocks of kBlock variables keep their sums in registers while the rows stream by;
    // each sum still runs over r in order.
    constexpr int kBlock = 16, kVectors = kBlock / kWidth<V>;
    int j0 = 0;
    for (; j0 + kBlock <= p; j0 += kBlock) {
      V s[kVectors] = {};
      for (int r = 0; r < c; ++r) {
        const double *g = G + static_cast<std::ptrdiff_t>(r) * p + j0;
        const double w = change[r];
        for (int q = 0; q < kVectors; ++q) {
          V gv;
          load(gv, g + q * kWidth<V>);
          s[q] += gv * w;
        }
      }
      double sums[kBlock];
      std::memcpy(sums, s, sizeof sums);
      for (int t = 0; t < kBlock; ++t)
        if (idx_of[j0 + t] == -1) xr[j0 + t] -= sums[t];
    }
    for (int j = j0; j < p; ++j) {
      if (idx_of[j] != -1) continue;
      double s = 0.0;
      for (int r = 0; r < c; ++r) s += G[static_cast<std::ptrdiff_t>(r) * p + j] * change[r];
      xr[j] -= s;
    }
  }

  void run(double tol, int maxiter) {
    int sweeps = 0;
    for (;;) {
      ++sweeps;
      full_sweep();
      if (largest < tol || sweeps > maxiter || *count > dfmax) return;
      gather_active();
      do {
        ++sweeps;
        active_sweep();
      } while (!(largest < tol) && !(sweeps > maxiter));
      scatter_active();
      refresh_inactive();
    }
  }
};

// The whole fit in one function per instruction set: flatten inlines every helper, so
// that all of it is compiled for that set.
#if defined(__x86_64__)
template <class Rows>
__attribute__((flatten, target("avx2"))) void descend_avx2(CoordinateDescent<Quad, Rows> cd, double tol,
                                                           int maxiter) {
  cd.run(tol, maxiter);
}
#endif

template <class Rows>
__attribute__((flatten)) void descend_narrow(CoordinateDescent<Pair, Rows> cd, double tol, int maxiter) {
  cd.run(tol, maxiter);
}

// One fit of the penalties lam from rows of either source, on the workspace's arrays, in
// the AVX2 build when `wide` (which needs a processor that has it) and in the SSE2 build
// otherwise.
template <class Rows>
void descend(bool wide, int p, const Rows &rows, const double *xx, const double *lam, const LassoWorkspace &w,
             double tol, int maxiter, int *count, double *drop) {
  const ActiveBlock block{p, w.dfmax, w.work};
#if defined(__x86_64__)
  if (wide) {
    descend_avx2<Rows>({p, rows, xx, lam, w.xr, w.beta, w.dfmax, w.G, w.idx_of, count, w.active, drop, block},
                       tol, maxiter);
    return;
  }
#endif
  descend_narrow<Rows>({p, rows, xx, lam, w.xr, w.beta, w.dfmax, w.G, w.idx_of, count, w.active, drop, block},
                       tol, maxiter);
}

}  // namespace lasso_detail
