// Lasso regression along a decreasing path of penalties, with model selection by an
// information criterion.
//
// The fit minimises 1/2 * sum_i (y_i - sum_j X_ij beta_j)^2 + sum_j lam[j] * |beta_j|
// (no intercept, no scaling by n: the caller centres the data) by cyclic coordinate
// descent with covariance updates. The solver keeps xr[j], the inner product of column j
// with the current residual, and one Gram row per variable, built from X once when the
// variable first becomes non-zero in a path; everything else works on p-length vectors.
//
// Memory: every array belongs to the caller and is sized by it; nothing here allocates,
// prints or fails. X is column-major (column j at X[j*n .. j*n + n-1]).
// Threads: every function is reentrant and uses only its arguments; each computing thread
// passes the arrays of its own workspace. No MPI.
#pragma once

#include <cstddef>

// Model-selection evaluator. beta: coefficients in column order; idx: the active list, m
// its length; yy: sum of squares of the response; drop: decrease of the residual sum of
// squares from the empty model, so RSS = yy - drop; n: effective sample size. Writes the
// log-likelihood and the criterion (smaller is better).
using lasso_eval_func = void (*)(const double *beta, const int *idx, int m, double yy, double drop, double n,
                                 double *loglik, double *crit);

// The criteria. Each counts df = the active coefficients that are not zero (NaN counts as
// non-zero) and writes loglik = -(n/2) * (1 + ln(2*pi*RSS/n)).
// AICc: -2*loglik + 2*df*n/(n-df-1), and +infinity when n-df-1 <= 0, where the small-sample
//   correction is undefined or negative, so such a model is never selected.
void lasso_eval_AICC(const double *beta, const int *idx, int m, double yy, double drop, double n,
                     double *loglik, double *crit);
// BIC: -2*loglik + ln(n)*df.
void lasso_eval_BIC(const double *beta, const int *idx, int m, double yy, double drop, double n,
                    double *loglik, double *crit);
// AIC: -2*loglik + 2*df.
void lasso_eval_AIC(const double *beta, const int *idx, int m, double yy, double drop, double n,
                    double *loglik, double *crit);
// Writes df and the log-likelihood defined above.
void lasso_eval_calc(const double *beta, const int *idx, int m, double yy, double drop, double n, int *df,
                     double *loglik);

// Doubles of `work` that the solver needs for p variables and at most dfmax active ones.
std::size_t lasso_work_size(int p, int dfmax);

// A Gram matrix computed beforehand: the inner product of problem columns j and m is
// C[columns[j]*ld + columns[m]] (for j != m; the diagonal comes from xx).
struct LassoGram {
  const double *C;
  std::ptrdiff_t ld;
  const int *columns;
};

// One regression of a path: n rows, p columns. The Gram rows come from the columns of X,
// or, when gram is set, from that matrix (X is then not read); both give the same bits.
struct LassoProblem {
  int n;
  int p;
  const double *X;        // n * p, column-major; unused when gram is set
  const LassoGram *gram;  // a Gram matrix of the same columns, or null
  const double *xx;       // p: squared lengths of the columns
  const double *y;        // n: response
  double n_eff;           // effective sample size passed to the evaluator
};

// A workspace's path settings and the solver's arrays, sized for p variables and at most
// dfmax active ones. The path resets the arrays at its start and carries its warm start
// in them from step to step.
struct LassoWorkspace {
  int nlambda;           // penalty steps
  int dfmax;             // most variables allowed to enter
  lasso_eval_func eval;  // model-selection criterion
  double ratio;          // factor between successive penalties
  const double *pf;      // p: penalty factors
  double *xr;            // p: on entry X'y, then the inner products with the residual
  double *lam;           // p: penalties of the current step
  double *beta;          // p: coefficients
  double *work;          // lasso_work_size(p, dfmax)
  double *G;             // dfmax * p: Gram rows
  int *idx_of;           // p: Gram row of each variable, -1 if none
  int *active;           // dfmax: variables in order of entry
};

// Where the selected step goes: its p coefficients, and, when active is set, its active
// list (dfmax ints) and its length in *count.
struct LassoSelection {
  double *beta;
  int *active;
  int *count;
};

// One lasso fit for the fixed penalties lam[0..p-1], continuing from the state in beta, xr,
// G, idx_of, active, *count and *drop, which it updates in place:
//   xr[p]          inner products of the columns with the residual y - X*beta;
//   G[dfmax*p]     Gram row r holds <column active[r], column m> at G[r*p + m];
//   idx_of[p]      Gram row of variable j, -1 while j has not been non-zero in this path;
//   active[dfmax]  variables in order of entry, *count of them; a variable stays listed
//                  even when its coefficient returns to 0;
//   *drop          decrease of the residual sum of squares since the start of the path;
//   work           lasso_work_size(p, dfmax) doubles: the Gram entries among the active
//                  variables, kept like G from call to call of one path, and scratch.
// xx[j] is the squared length of column j. Runs cyclic full sweeps over all variables and,
// between them, sweeps over the active variables until the largest scaled change
// |d|/sqrt(xx[j]) of a full sweep is below tol, or more than maxiter sweeps ran. When a
// variable tries to enter while *count == dfmax, it returns at once with *count = dfmax + 1
// (that variable's beta is set, but xr, *drop and G are not updated for it). The path's
// steps are such fits.
void lasso_core(int n, int p, const double *X, const double *xx, const double *lam, double *xr, double tol,
                double *beta, int maxiter, int dfmax, double *G, int *idx_of, int *count, int *active,
                double *drop, double *work);

// The penalty path. On entry w.xr = X'y (overwritten). Starts at lambda = max_j |xr[j]|
// and runs nlambda steps, lambda multiplied by ratio after each; step k fits the
// penalties lam[j] = pf[j]*lambda (tol 1e-05, at most 100 sweeps) from the previous step's
// solution and evaluates it with eval(..., n_eff, ...). The path stops early when more
// than dfmax variables would enter, or when a step's log-likelihood falls below that of
// step 0. The step with the smallest criterion (the earliest among equals) is selected.
// When no step is selected (every criterion NaN or not below the largest finite double),
// the coefficients are all 0.0 and the count is 0.
void lasso_select(const LassoProblem &problem, const LassoWorkspace &w, const LassoSelection &selected);

// lasso_select over the columns of X, with its arguments spelled out: the solver's arrays
// in the order xr, lam, beta, work, G, idx_of, active, then the selected active list, its
// length and its coefficients.
void cvvclassopath(int n, int p, const double *X, const double *xx, const double *y, int nlambda, int dfmax,
                   lasso_eval_func eval, double ratio, const double *pf, double n_eff, double *xr,
                   double *lam, double *beta, double *work, double *G, int *idx_of, int *active,
                   int *best_active, int *best_count, double *best_beta);

// The same path; returns only the coefficients of the selected step.
void vclassopath(int n, int p, const double *X, const double *xx, const double *y, int nlambda, int dfmax,
                 lasso_eval_func eval, double ratio, const double *pf, double n_eff, double *xr, double *lam,
                 double *beta, double *work, double *G, int *idx_of, int *active, double *best_beta);

// The solver's inner products of the q columns of `columns` (n rows each, column-major),
// bit for bit those that lasso_core computes from X: C[a*q + b] for all a, b (q*q
// doubles, the caller's). Shares the rows out over `threads` OpenMP threads; the result
// does not depend on their number.
void lasso_gram_matrix(int n, int q, const double *columns, double *C, int threads);

// The two halves of lasso_gram_matrix for a matrix that several processes fill
// together: the upper triangle of the rows a with a % parts == part, then (once every
// upper row is written) the lower triangle of the same rows. Each entry has the same
// bits whoever computes it. Each shares its rows out over `threads` OpenMP threads.
void lasso_gram_upper_rows(int n, int q, const double *columns, double *C, int part, int parts, int threads);
void lasso_gram_mirror_rows(int q, double *C, int part, int parts, int threads);
