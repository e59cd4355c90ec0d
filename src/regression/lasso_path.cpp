#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>

#include "regression/lasso.h"
#include "regression/lasso_descent.h"

using namespace lasso_detail;

namespace {

constexpr double kPathTol = 1e-05;
constexpr int kPathMaxIter = 100;
constexpr double kTwoPi = 6.283185307179586;

int nonzero_count(const double *beta, const int *idx, int m) {
  int df = 0;
  for (int i = 0; i < m; ++i)
    if (beta[idx[i]] != 0.0) ++df;
  return df;
}

double log_likelihood(double yy, double drop, double n) {
  return -(n / 2.0) * (1.0 + std::log(kTwoPi * (yy - drop) / n));
}

// The path shared by all entry points; `keep_best` records the selected step.
template <class Rows, class KeepBest>
void lasso_path(int n, int p, const Rows &rows, const double *xx, const double *y, int nlambda, int dfmax,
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
    descend(processor_has_avx2(), p, rows, xx, lam, xr, kPathTol, beta, kPathMaxIter, dfmax, G, idx_of,
            &count, active, &drop, work);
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

void cvvclassopath(int n, int p, const double *X, const double *xx, const double *y, int nlambda, int dfmax,
                   lasso_eval_func eval, double ratio, const double *pf, double n_eff, double *xr,
                   double *lam, double *beta, double *work, double *G, int *idx_of, int *active,
                   int *best_active, int *best_count, double *best_beta) {
  *best_count = 0;
  lasso_path(n, p, FromColumns{n, X}, xx, y, nlambda, dfmax, eval, ratio, pf, n_eff, xr, lam, beta, work, G,
             idx_of, active, best_beta, [&](int count) {
               *best_count = count;
               for (int r = 0; r < count; ++r) best_active[r] = active[r];
             });
}

void vclassopath(int n, int p, const double *X, const double *xx, const double *y, int nlambda, int dfmax,
                 lasso_eval_func eval, double ratio, const double *pf, double n_eff, double *xr, double *lam,
                 double *beta, double *work, double *G, int *idx_of, int *active, double *best_beta) {
  lasso_path(n, p, FromColumns{n, X}, xx, y, nlambda, dfmax, eval, ratio, pf, n_eff, xr, lam, beta, work, G,
             idx_of, active, best_beta, [](int) {});
}

void vclassopath_gram(int n, int p, const LassoGram &gram, const double *xx, const double *y, int nlambda,
                      int dfmax, lasso_eval_func eval, double ratio, const double *pf, double n_eff,
                      double *xr, double *lam, double *beta, double *work, double *G, int *idx_of,
                      int *active, double *best_beta) {
  lasso_path(n, p, gram, xx, y, nlambda, dfmax, eval, ratio, pf, n_eff, xr, lam, beta, work, G, idx_of,
             active, best_beta, [](int) {});
}
