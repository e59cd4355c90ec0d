/*
 * Fits the lasso along a geometric sequence of penalties and keeps the coefficients with the
 * lowest criterion. Each fit starts from the coefficients, xr, Gram rows and drop that the
 * previous one left behind. The evaluators turn a fit's residual sum of squares and nonzero count
 * into a log-likelihood and a criterion, and the public entry points bundle their arguments for
 * lasso_select.
 */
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
// Full and active sweeps both count, and the limit is tested after a sweep, so a fit can run up to
// 102 of them.
constexpr int kPathMaxIter = 100;
constexpr double kTwoPi = 6.283185307179586;

int nonzero_count(const double *beta, const int *idx, int m) {
  int df = 0;
  // A variable stays active after its coefficient returns to zero, so m can exceed the result.
  for (int i = 0; i < m; ++i)
    if (beta[idx[i]] != 0.0) ++df;
  return df;
}

double log_likelihood(double yy, double drop, double n) {
  // Gaussian log-likelihood at the variance rss / n, where rss = yy - drop; an rss of zero gives
  // infinity.
  return -(n / 2.0) * (1.0 + std::log(kTwoPi * (yy - drop) / n));
}

// The path over rows of either source.
template <class Rows>
void lasso_path(const LassoProblem &pr, const Rows &rows, const LassoWorkspace &w,
                const LassoSelection &out) {
  const int p = pr.p;
  const std::size_t pz = p > 0 ? static_cast<std::size_t>(p) : 0;
  const std::size_t gram = w.dfmax > 0 ? pz * static_cast<std::size_t>(w.dfmax) : 0;
  if (out.count != nullptr) *out.count = 0;
  std::fill_n(w.beta, pz, 0.0);
  std::fill_n(out.beta, pz, 0.0);
  std::fill_n(w.G, gram, 0.0);
  for (int j = 0; j < p; ++j) w.idx_of[j] = -1;
  int count = 0;
  double drop = 0.0;
  double best_crit = DBL_MAX;
  double reference_loglik = -DBL_MAX;
  if (w.nlambda <= 0) return;

  double yy = 0.0;
  for (int i = 0; i < pr.n; ++i) yy += pr.y[i] * pr.y[i];
  double lambda = 0.0;
  // With xr holding the columns' inner products with y on entry, this is the smallest penalty at
  // which no variable of factor 1 enters.
  for (int j = 0; j < p; ++j) lambda = std::fmax(lambda, std::fabs(w.xr[j]));

  for (int k = 0; k < w.nlambda; ++k) {
    for (int j = 0; j < p; ++j) w.lam[j] = w.pf[j] * lambda;
    descend(processor_has_avx2(), p, rows, pr.xx, w.lam, w, kPathTol, kPathMaxIter, &count, &drop);
    // The refused variable's coefficient has already changed without xr following, so this fit is
    // discarded and the best one so far stands.
    if (count > w.dfmax) return;
    double loglik, crit;
    w.eval(w.beta, w.active, count, yy, drop, pr.n_eff, &loglik, &crit);
    if (k == 0)
      reference_loglik = loglik;
    else if (loglik < reference_loglik)
      return;
    // The strict comparison keeps the earlier fit on ties and passes over an infinite or NaN
    // criterion; if no fit qualifies, out.beta stays zero.
    if (crit < best_crit) {
      best_crit = crit;
      std::copy_n(w.beta, pz, out.beta);
      if (out.active != nullptr) {
        *out.count = count;
        std::copy_n(w.active, count, out.active);
      }
    }
    lambda *= w.ratio;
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
  // For n = 10 and df = 3, dof is 6 and the penalty term is 2 * 3 * 10 / 6 = 10.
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

void lasso_select(const LassoProblem &problem, const LassoWorkspace &w, const LassoSelection &selected) {
  if (problem.gram != nullptr)
    lasso_path(problem, *problem.gram, w, selected);
  else
    lasso_path(problem, FromColumns{problem.n, problem.X}, w, selected);
}

// The path overwrites xr, so it must be filled again before another call.
void cvvclassopath(int n, int p, const double *X, const double *xx, const double *y, int nlambda, int dfmax,
                   lasso_eval_func eval, double ratio, const double *pf, double n_eff, double *xr,
                   double *lam, double *beta, double *work, double *G, int *idx_of, int *active,
                   int *best_active, int *best_count, double *best_beta) {
  lasso_select({n, p, X, nullptr, xx, y, n_eff},
               {nlambda, dfmax, eval, ratio, pf, xr, lam, beta, work, G, idx_of, active},
               {best_beta, best_active, best_count});
}

void vclassopath(int n, int p, const double *X, const double *xx, const double *y, int nlambda, int dfmax,
                 lasso_eval_func eval, double ratio, const double *pf, double n_eff, double *xr, double *lam,
                 double *beta, double *work, double *G, int *idx_of, int *active, double *best_beta) {
  lasso_select({n, p, X, nullptr, xx, y, n_eff},
               {nlambda, dfmax, eval, ratio, pf, xr, lam, beta, work, G, idx_of, active},
               {best_beta, nullptr, nullptr});
}
