// The Fortran BLAS and LAPACK routines this code base calls, declared once.
//
// Every argument is passed by reference, as Fortran expects; a character
// argument is a pointer to a one-character string followed, at the end of the
// argument list, by its hidden length (1). The routines are reentrant on
// distinct arrays.
#pragma once

#include <cstddef>

extern "C" {

// ---- BLAS level 1 ----
// y <- alpha * x + y over n elements with increments incx and incy.
void daxpy_(const int *n, const double *alpha, const double *x, const int *incx, double *y, const int *incy);
// y <- x over n elements.
void dcopy_(const int *n, const double *x, const int *incx, double *y, const int *incy);
// x <- alpha * x over n elements.
void dscal_(const int *n, const double *alpha, double *x, const int *incx);

// ---- LAPACK ----
// Bunch-Kaufman factorisation of a symmetric matrix; lwork = -1 queries the
// optimal workspace length into work[0].
void dsytrf_(const char *uplo, const int *n, double *a, const int *lda, int *ipiv, double *work,
             const int *lwork, int *info, size_t uplo_len);
// Solves with the factorisation of dsytrf_.
void dsytrs_(const char *uplo, const int *n, const int *nrhs, const double *a, const int *lda,
             const int *ipiv, double *b, const int *ldb, int *info, size_t uplo_len);
// LU factorisation of a general matrix.
void dgetrf_(const int *m, const int *n, double *a, const int *lda, int *ipiv, int *info);
// Inverse from the LU factorisation of dgetrf_; lwork = -1 queries the workspace.
void dgetri_(const int *n, double *a, const int *lda, const int *ipiv, double *work, const int *lwork,
             int *info);
// Eigenvalues (and with jobz "V" eigenvectors) of a symmetric matrix; lwork =
// -1 queries the workspace.
void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda, double *w,
            double *work, const int *lwork, int *info, size_t jobz_len, size_t uplo_len);
}
