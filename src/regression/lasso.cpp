#include "regression/lasso.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr double kPathTol = 1e-05;
constexpr int kPathMaxIter = 100;
constexpr double kTwoPi = 6.283185307179586;

double dot(const double *a, const double *b, int n) {
  // Four partial sums: independent chains the compiler turns into vector lanes.
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += a[i] * b[i];
    s1 += a[i + 1] * b[i + 1];
    s2 += a[i + 2] * b[i + 2];
    s3 += a[i + 3] * b[i + 3];
  }
  for (; i < n; ++i) s0 += a[i] * b[i];
  return (s0 + s1) + (s2 + s3);
}

// The state of one lasso_core call: the caller's arrays plus the largest scaled change of
// the current sweep.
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

  // Gives j the next Gram row; entries of variables that own a row already are copied by
  // symmetry, so X is read only for the others.
  void enter(int j) {
    const int r = *count;
    double *row = G + static_cast<std::ptrdiff_t>(r) * p;
    const double *xj = X + static_cast<std::ptrdiff_t>(j) * n;
    for (int m = 0; m < p; ++m) {
      if (idx_of[m] != -1)
        row[m] = G[static_cast<std::ptrdiff_t>(idx_of[m]) * p + j];
      else if (m == j)
        row[m] = xx[j];
      else
        row[m] = dot(xj, X + static_cast<std::ptrdiff_t>(m) * n, n);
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
    for (int j = 0; j < p; ++j) {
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
  CoordinateDescent cd{n, p, X, xx, lam, xr, beta, dfmax, G, idx_of, count, active, drop, work};
  cd.run(tol, maxiter);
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
