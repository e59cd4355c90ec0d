// The per-thread regression workspace: every array one regression needs, sized
// once for the largest regression of the run so that no task allocates.
#pragma once

#include <cstddef>

#include "core/numeric_arrays.h"
#include "regression/lasso.h"
#include "regression/view.h"

// Sizes: n = samples of the data set, px = parent candidates, dfmax = n / 2.
// Every array is owned by the workspace; nothing but pf is initialised by
// Buffer_new (the lasso path clears what it needs).
struct Buffer {
  double *X;                    // n * px: predictor matrix, column-major, rows = samples of the regression
  double *y;                    // n: response
  int nlambda;                  // penalty steps of a path (100)
  int dfmax;                    // most variables allowed into a path (n / 2)
  int eval_type;                // 1 AICc, 2 BIC, 3 AIC
  double ratio;                 // factor between successive penalties
  double *pf;                   // px: penalty factors, all 1.0
  double *w;                    // n: kernel weights, kept ones packed first
  int *idx;                     // n: sample indexes of the kept weights
  int *best_active;             // dfmax: active list of the selected step
  double *best_beta;            // px: coefficients of the selected step
  double *xr;                   // px: column-response, then column-residual, inner products
  double *xx;                   // px: squared column lengths
  double *lam;                  // px: per-variable penalties of the current step
  double *beta;                 // px: coefficients
  double *work;                 // px: solver scratch
  double *G;                    // dfmax * px: Gram rows
  int *idx_of;                  // px: Gram row of each variable, -1 if none
  int *active;                  // dfmax: variables in order of entry
  int *columns;                 // px: shared Gram-matrix position of each column (prepare_sem_gram)
  double *result;               // px + 2: result block handed to the balancer
  MRQ_IntArray *list_parents;   // list type 3 only (else NULL): 1-based parent numbers kept
  MRQ_DoubleArray *list_coefs;  // list type 3 only: coefficients parallel to list_parents
  MRQ_IntArray *list_starts;    // list type 3 only: size of list_parents before each sample
  lasso_eval_func eval;         // evaluator of eval_type
};

// A new workspace for the run described by v (n, x_list, verbose, list_type and
// lambda_min_ratio are read), owned by the calling thread until Buffer_delete. At
// verbose >= 0 it writes the allocation line and the memory line (whole MiB) to
// MOVRA_ERR. A failed allocation writes an ERROR with the byte count asked for and
// ends the process with status 1. Local; safe to call concurrently from several
// threads (each line is written whole; the lines of several threads come in any order).
Buffer *Buffer_new_for(const RegressionView *v);

// Work-buffer factory: data is the run's Args, read through its RegressionView;
// thread is not used. Buffer_new_for of that view. To install it as a balancer
// factory returning void *, wrap it in a captureless lambda.
Buffer *Buffer_new(int thread, void *data);

// Bytes that Buffer_new_for allocates for v (n and x_list), the figure of its
// memory line. Local; allocates nothing.
std::size_t Buffer_bytes(const RegressionView *v);

// The regression the workspace holds after a prepare call: n rows and p columns of b's
// X, xx and y, with effective sample size n_eff. Local.
LassoProblem Buffer_problem(const Buffer *b, int n, int p, double n_eff);

// The workspace's path settings and solver arrays, for lasso_select. Local.
LassoWorkspace Buffer_lasso(const Buffer *b);

// Frees every array of b and b itself; NULL is ignored.
void Buffer_delete(Buffer *b);
