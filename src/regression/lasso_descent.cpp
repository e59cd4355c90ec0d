/*
 * Runs one lasso fit for fixed penalties by packing the caller's arrays into a workspace for
 * descend. The two entry points differ only in which vector build they request. Coefficients, xr,
 * Gram rows, count and drop are updated in place, so a later call can continue from them.
 */
#include "regression/lasso_descent.h"

#include <algorithm>
#include <cstddef>

#include "regression/lasso.h"
#include "regression/lasso_narrow.h"

using namespace lasso_detail;

namespace {

// The solver's arrays of a lasso_core call as a workspace; of the path settings only
// dfmax is read by a fit.
LassoWorkspace fit_workspace(double *xr, double *beta, int dfmax, double *G, int *idx_of, int *active,
                             double *work) {
  return {0, dfmax, nullptr, 0.0, nullptr, xr, nullptr, beta, work, G, idx_of, active};
}

}  // namespace

std::size_t lasso_work_size(int p, int dfmax) {
  const std::size_t k = static_cast<std::size_t>(std::max(0, std::min(p, dfmax)));
  // Matches the layout of ActiveBlock: a k by k matrix and four arrays of length k, so p = 100 and
  // dfmax = 10 give 140 doubles.
  return std::max<std::size_t>(1, k * k + 4 * k);
}

void lasso_core(int n, int p, const double *X, const double *xx, const double *lam, double *xr, double tol,
                double *beta, int maxiter, int dfmax, double *G, int *idx_of, int *count, int *active,
                double *drop, double *work) {
  descend(processor_has_avx2(), p, FromColumns{n, X}, xx, lam,
          fit_workspace(xr, beta, dfmax, G, idx_of, active, work), tol, maxiter, count, drop);
}

void lasso_core_narrow(int n, int p, const double *X, const double *xx, const double *lam, double *xr,
                       double tol, double *beta, int maxiter, int dfmax, double *G, int *idx_of, int *count,
                       int *active, double *drop, double *work) {
  descend(false, p, FromColumns{n, X}, xx, lam, fit_workspace(xr, beta, dfmax, G, idx_of, active, work), tol,
          maxiter, count, drop);
}
