#include "regression/lasso.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "regression/lasso_narrow.h"

namespace {

constexpr double kPathTol = 1e-05;
constexpr int kPathMaxIter = 100;
constexpr double kTwoPi = 6.283185307179586;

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

// The state of one lasso_core call: the caller's arrays plus the largest scaled change of
// the current sweep. V is the vector type of the blocked loops.
template <class V>
struct CoordinateDescent {
  int n, p;
  const double *X, *xx, *lam;
  double *xr, *beta;
  int dfmax;
  double *G;
  int *idx_of, *count, *active;
  double *drop, *work;
  double largest = 0.0;

  double *gram_row(int j) const { return G + static_cast<std::ptrdiff_t>(idx_of[j]) * p; }

  // Soft-thresholds beta[j] against the partial residual; returns true and the change d
  // when the coefficient moved.
  bool soft_threshold(int j, double *d) const {
    const double old = beta[j];
    const double z = xr[j] + xx[j] * old;
    const double excess = std::fabs(z) - lam[j];
    double updated = 0.0;
    if (excess > 0.0) {
      if (z > 0.0)
        updated = excess / xx[j];
      else if (z < 0.0)
        updated = -excess / xx[j];
    }
    beta[j] = updated;
    if (updated == old) return false;
    *d = updated - old;
    return true;
  }

  // Exact decrease of the residual sum of squares, read before xr[j] changes.
  void account(int j, double d) {
    *drop += d * (2.0 * xr[j] - d * xx[j]);
    const double scaled = std::fabs(d) / std::sqrt(xx[j]);
    if (scaled > largest) largest = scaled;
  }

  const double *column(int m) const { return X + static_cast<std::ptrdiff_t>(m) * n; }

  // Gives j the next Gram row; entries of variables that own a row already are copied by
  // symmetry, so X is read only for the others, kBatch columns at a time.
  void enter(int j) {
    constexpr int kBatch = 4;
    const int r = *count;
    double *row = G + static_cast<std::ptrdiff_t>(r) * p;
    const double *xj = column(j);
    int batch[kBatch];
    int pending = 0;
    for (int m = 0; m < p; ++m) {
      if (idx_of[m] != -1) {
        row[m] = G[static_cast<std::ptrdiff_t>(idx_of[m]) * p + j];
      } else if (m == j) {
        row[m] = xx[j];
      } else {
        batch[pending++] = m;
        if (pending == kBatch) {
          const double *const cols[kBatch] = {column(batch[0]), column(batch[1]), column(batch[2]),
                                              column(batch[3])};
          double out[kBatch];
          dots<V>(xj, cols, n, out);
          for (int b = 0; b < kBatch; ++b) row[batch[b]] = out[b];
          pending = 0;
        }
      }
    }
    for (int b = 0; b < pending; ++b) {
      const double *const cols[1] = {column(batch[b])};
      double out[1];
      dots<V>(xj, cols, n, out);
      row[batch[b]] = out[0];
    }
    idx_of[j] = r;
    active[r] = j;
    *count = r + 1;
  }

  // One sweep over all variables; returns false when a variable tried to enter past dfmax.
  bool full_sweep() {
    largest = 0.0;
    for (int j = 0; j < p; ++j) {
      double d;
      if (!soft_threshold(j, &d)) continue;
      if (idx_of[j] == -1) {
        if (*count == dfmax) {
          *count = dfmax + 1;
          return false;
        }
        enter(j);
      }
      account(j, d);
      const double *row = gram_row(j);
      for (int m = 0; m < p; ++m) xr[m] -= d * row[m];
    }
    return true;
  }

  // One sweep over the active variables, keeping only their xr entries current.
  void active_sweep() {
    largest = 0.0;
    const int c = *count;
    for (int r = 0; r < c; ++r) {
      const int j = active[r];
      double d;
      if (!soft_threshold(j, &d)) continue;
      account(j, d);
      const double *row = gram_row(j);
      for (int i = 0; i < c; ++i) xr[active[i]] -= d * row[active[i]];
    }
  }

  void save_active_coefficients() {
    for (int r = 0; r < *count; ++r) work[r] = beta[active[r]];
  }

  // Brings the xr entries of variables without a Gram row up to date with the changes of
  // the active coefficients during the active phase.
  void refresh_inactive() {
    const int c = *count;
    for (int r = 0; r < c; ++r) work[r] = beta[active[r]] - work[r];
    // Blocks of kBlock variables keep their sums in registers while the rows stream by;
    // each sum still runs over r in order.
    constexpr int kBlock = 16, kVectors = kBlock / kWidth<V>;
    int j0 = 0;
    for (; j0 + kBlock <= p; j0 += kBlock) {
      V s[kVectors] = {};
      for (int r = 0; r < c; ++r) {
        const double *g = G + static_cast<std::ptrdiff_t>(r) * p + j0;
        const double w = work[r];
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
      for (int r = 0; r < c; ++r) s += G[static_cast<std::ptrdiff_t>(r) * p + j] * work[r];
      xr[j] -= s;
    }
  }

  void run(double tol, int maxiter) {
    int sweeps = 0;
    for (;;) {
      ++sweeps;
      full_sweep();
      if (largest < tol || sweeps > maxiter || *count > dfmax) return;
      save_active_coefficients();
      do {
        ++sweeps;
        active_sweep();
      } while (!(largest < tol) && !(sweeps > maxiter));
      refresh_inactive();
    }
  }
};

// The whole fit in one function per instruction set: flatten inlines every helper, so
// that all of it is compiled for that set.
#if defined(__x86_64__)
__attribute__((flatten, target("avx2"))) void descend_avx2(CoordinateDescent<Quad> cd, double tol,
                                                           int maxiter) {
  cd.run(tol, maxiter);
}
#endif

__attribute__((flatten)) void descend_narrow(CoordinateDescent<Pair> cd, double tol, int maxiter) {
  cd.run(tol, maxiter);
}

int nonzero_count(const double *beta, const int *idx, int m) {
  int df = 0;
  for (int i = 0; i < m; ++i)
    if (beta[idx[i]] != 0.0) ++df;
  return df;
}

double log_likelihood(double yy, double drop, double n) {
  return -(n / 2.0) * (1.0 + std::log(kTwoPi * (yy - drop) / n));
}

// The path shared by both entry points; `keep_best` records the selected step.
template <class KeepBest>
void lasso_path(int n, int p, const double *X, const double *xx, const double *y, int nlambda, int dfmax,
                lasso_eval_func eval, double ratio, const double *pf, double n_eff, double *xr, double *lam,
                double *beta, double *work, double *G, int *idx_of, int *active, double *best_beta,
                KeepBest keep_best) {
  const std::size_t pz = p > 0 ? static_cast<std::size_t>(p) : 0;
  const std::size_t gram = dfmax > 0 ? pz * static_cast<std::size_t>(dfmax) : 0;
  std::fill_n(beta, pz, 0.0);
  std::fill_n(best_beta, pz, 0.0);
  std::fill_n(G, gram, 0.0);
  for (int j = 0; j < p; ++j) idx_of[j] = -1;
  int count = 0;
  double drop = 0.0;
  double best_crit = DBL_MAX;
  double reference_loglik = -DBL_MAX;
  if (nlambda <= 0) return;

  double yy = 0.0;
  for (int i = 0; i < n; ++i) yy += y[i] * y[i];
  double lambda = 0.0;
  for (int j = 0; j < p; ++j) lambda = std::fmax(lambda, std::fabs(xr[j]));

  for (int k = 0; k < nlambda; ++k) {
    for (int j = 0; j < p; ++j) lam[j] = pf[j] * lambda;
    lasso_core(n, p, X, xx, lam, xr, kPathTol, beta, kPathMaxIter, dfmax, G, idx_of, &count, active, &drop,
               work);
    if (count > dfmax) return;
    double loglik, crit;
    eval(beta, active, count, yy, drop, n_eff, &loglik, &crit);
    if (k == 0)
      reference_loglik = loglik;
    else if (loglik < reference_loglik)
      return;
    if (crit < best_crit) {
      best_crit = crit;
      std::copy_n(beta, pz, best_beta);
      keep_best(count);
    }
    lambda *= ratio;
  }
}

}  // namespace

void lasso_eval_calc(const double *beta, const int *idx, int m, double yy, double drop, double n, int *df,
                     double *loglik) {
  *df = nonzero_count(beta, idx, m);
  *loglik = log_likelihood(yy, drop, n);
}

void lasso_eval_AICC(const double *beta, const int *idx, int m, double yy, double drop, double n,
                     double *loglik, double *crit) {
  const int df = nonzero_count(beta, idx, m);
  *loglik = log_likelihood(yy, drop, n);
  const double dof = n - df - 1;
  *crit = dof <= 0.0 ? std::numeric_limits<double>::infinity() : -2.0 * *loglik + 2.0 * df * n / dof;
}

void lasso_eval_BIC(const double *beta, const int *idx, int m, double yy, double drop, double n,
                    double *loglik, double *crit) {
  const int df = nonzero_count(beta, idx, m);
  *loglik = log_likelihood(yy, drop, n);
  *crit = -2.0 * *loglik + std::log(n) * df;
}

void lasso_eval_AIC(const double *beta, const int *idx, int m, double yy, double drop, double n,
                    double *loglik, double *crit) {
  const int df = nonzero_count(beta, idx, m);
  *loglik = log_likelihood(yy, drop, n);
  *crit = -2.0 * *loglik + 2.0 * df;
}

void lasso_core(int n, int p, const double *X, const double *xx, const double *lam, double *xr, double tol,
                double *beta, int maxiter, int dfmax, double *G, int *idx_of, int *count, int *active,
                double *drop, double *work) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    descend_avx2({n, p, X, xx, lam, xr, beta, dfmax, G, idx_of, count, active, drop, work}, tol, maxiter);
    return;
  }
#endif
  lasso_core_narrow(n, p, X, xx, lam, xr, tol, beta, maxiter, dfmax, G, idx_of, count, active, drop, work);
}

void lasso_core_narrow(int n, int p, const double *X, const double *xx, const double *lam, double *xr,
                       double tol, double *beta, int maxiter, int dfmax, double *G, int *idx_of, int *count,
                       int *active, double *drop, double *work) {
  descend_narrow({n, p, X, xx, lam, xr, beta, dfmax, G, idx_of, count, active, drop, work}, tol, maxiter);
}

void cvvclassopath(int n, int p, const double *X, const double *xx, const double *y, int nlambda, int dfmax,
                   lasso_eval_func eval, double ratio, const double *pf, double n_eff, double *xr,
                   double *lam, double *beta, double *work, double *G, int *idx_of, int *active,
                   int *best_active, int *best_count, double *best_beta) {
  *best_count = 0;
  lasso_path(n, p, X, xx, y, nlambda, dfmax, eval, ratio, pf, n_eff, xr, lam, beta, work, G, idx_of, active,
             best_beta, [&](int count) {
               *best_count = count;
               for (int r = 0; r < count; ++r) best_active[r] = active[r];
             });
}

void vclassopath(int n, int p, const double *X, const double *xx, const double *y, int nlambda, int dfmax,
                 lasso_eval_func eval, double ratio, const double *pf, double n_eff, double *xr, double *lam,
                 double *beta, double *work, double *G, int *idx_of, int *active, double *best_beta) {
  lasso_path(n, p, X, xx, y, nlambda, dfmax, eval, ratio, pf, n_eff, xr, lam, beta, work, G, idx_of, active,
             best_beta, [](int) {});
}
