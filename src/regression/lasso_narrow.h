// The narrow build of the lasso sweeps (two-double vectors), which lasso_core runs on
// processors without AVX2. Declared for the tests that check that both builds give the
// same bits; callers use lasso_core. Same arguments, ownership and thread safety.
#pragma once

void lasso_core_narrow(int n, int p, const double *X, const double *xx, const double *lam, double *xr,
                       double tol, double *beta, int maxiter, int dfmax, double *G, int *idx_of, int *count,
                       int *active, double *drop, double *work);
