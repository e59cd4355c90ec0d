// Gaussian kernel weights of the samples around one sample's modulator values.
//
// A modulator block U is q consecutive rows of n values (row l, sample k at
// U[l * n + k]). The squared distance of sample k from sample mui sums over the
// q rows; the weight is exp(-d^2 / h). Only samples whose weight is strictly
// above eps are kept: their sample indexes and weights are packed, in increasing
// sample order, into the first *count entries of idx and w (both caller-owned,
// room for n entries each). Entries from *count on are left unspecified.
//
// Preconditions, not checked here: 0 <= mui < n, h > 0, and U holds q full rows
// (the caller checks that the modulator block lies inside its data).
//
// All functions are local, reentrant and thread-safe; they allocate nothing and
// write only their output arguments.
#pragma once

// Keeps every sample above eps, sample mui included (its weight is 1).
void Gaussian_kernel(int mui, double h, double eps, int n, int q, const double *U, int *count, int *idx,
                     double *w);

// Leave-one-out form: as Gaussian_kernel, but sample mui is never kept.
void Gaussian_kernel_cv(int mui, double h, double eps, int n, int q, const double *U, int *count, int *idx,
                        double *w);

// Fills the caller's n * n matrix D with the negated squared distances:
// D[i * n + k] = -sum_l (U[l * n + k] - U[l * n + i])^2.
void Gaussian_kernel_pre(int n, int q, const double *U, double *D);

// Kernel over row mui of a matrix made by Gaussian_kernel_pre: w(k) =
// exp(D[mui * n + k] / h), then the cut of Gaussian_kernel (or, for the _cv
// form, of Gaussian_kernel_cv). Same weights as the direct functions.
void Gaussian_kernel2(int mui, double h, double eps, int n, const double *D, int *count, int *idx, double *w);
void Gaussian_kernel2_cv(int mui, double h, double eps, int n, const double *D, int *count, int *idx,
                         double *w);
