// In-place transforms of a gene-major matrix (m rows of n samples, row g at
// A[g*n] .. A[g*n + n - 1]) applied once on rank 0 before the input broadcast.
// Neither function allocates, prints or fails; m <= 0 does nothing. Both are
// local and reentrant: they touch only the caller's matrix.
#pragma once

// Standardises every row to mean 0 and population standard deviation 1
// (divisor n). A row without spread (all values equal, or an sd that is not a
// positive finite number) is centred to all 0.0 without dividing, so no NaN or
// rounding-noise values reach a regression. The result does not depend on a
// row's scale: a row of finite values whose sums overflow, or whose sum of
// squares underflows below the normal doubles although the row has spread, is
// standardised after dividing it by its largest magnitude.
void normalize(int n, int m, double *A);

// Scales every row linearly onto [0, 1] by its minimum and maximum. A row whose
// values are all equal is left unchanged. NaN values (missing) are left out of
// the extremes and stay NaN; a row without any other value is left unchanged.
// Extremes whose distance overflows are scaled through their halves.
void scaling(int n, int m, double *A);
