// Dense double matrices in column-major storage, as BLAS and LAPACK expect:
// element (r, c) of an m x n matrix with leading dimension ld is A[r + c*ld]
// (ld = m where none is passed; square matrices ld = n). Symmetric matrices are
// stored in their upper triangle (column c holds rows 0 .. c) until a
// completion fills the strict lower triangle.
//
// Matrices are plain arrays owned by the caller. Every function is local and
// reentrant on distinct matrices; the constants are read-only. The printers do
// not flush. The scalings and builders do nothing for m <= 0 or n <= 0.
#pragma once

#include <cstdio>

// Arguments for the BLAS and LAPACK interfaces, which take everything by
// address: one-character option strings, and the numbers -1, 0, 1.
extern const char MRQ_Matrix_NO_TRANS[], MRQ_Matrix_N[], MRQ_Matrix_L_NO_TRANS[], MRQ_Matrix_LN[];  // "N"
extern const char MRQ_Matrix_TRANS[], MRQ_Matrix_T[], MRQ_Matrix_L_TRANS[];                         // "T"
extern const char MRQ_Matrix_L[], MRQ_Matrix_LL[];                                                  // "L"
extern const char MRQ_Matrix_U[], MRQ_Matrix_LU[];                                                  // "U"
extern const char MRQ_Matrix_LO[];                                                                  // "O"
extern const char MRQ_Matrix_LA[];                                                                  // "A"
extern const char MRQ_Matrix_LV[];                                                                  // "V"
extern const double MRQ_Matrix_DOUBLE_MINUS_ONE, MRQ_Matrix_DOUBLE_ZERO, MRQ_Matrix_DOUBLE_ONE;
extern const int MRQ_Matrix_INT_ZERO, MRQ_Matrix_INT_ONE;

// ---- Allocation ----
// Uninitialised m*n doubles; the caller frees them with MRQ_Matrix_delete. Both
// allocations end the process with exit code 1 when memory runs out.
double *MRQ_Matrix_new(int m, int n);
// k pointers into one uninitialised block of k*m*n doubles, pointer t at
// block + t*m*n. Free the block through pointer 0 with MRQ_Matrix_delete, then
// the pointer array with free.
double **MRQ_Matrix_new_ar(int m, int n, int k);
void MRQ_Matrix_delete(double *A);

// ---- Upper-stored symmetric n x n matrices ----
// Y += alpha * X on the upper triangles (one daxpy per column).
void MRQ_Matrix_dsyaxpy(int n, double alpha, const double *X, double *Y);
// Copies the upper triangle with the diagonal.
void MRQ_Matrix_dsycopy(int n, const double *src, double *dst);
// Completes the matrix: A[r + c*n] = A[c + r*n] for every r > c. sy2ge takes
// its arguments in the other order.
void MRQ_Matrix_dsyge(int n, double *A);
void MRQ_Matrix_sy2ge(double *A, int n);

// B (n x m) = transpose of A (m x n).
void MRQ_Matrix_trans(int m, int n, const double *A, double *B);

// ---- Printers (m x n, ld = m) ----
// Per row: "%8.4f", then "   %8.4f" per further element, "\n".
void MRQ_Matrix_print(FILE *fp, const double *A, int m, int n);
// Per row: the elements in the caller's format, two spaces between, "\n".
void MRQ_Matrix_printf(FILE *fp, const double *A, int m, int n, const char *fmt);
// Per row: the elements in fixed point with digits decimals, tabs between, "\n".
void MRQ_Matrix_fprintf(FILE *fp, int digits, const double *A, int m, int n);

// ---- Debug record ----
// A record is a line "label\tm\tn", m lines of n tab-separated "%.15f" values,
// then an empty line; records follow one another in a file.
void MRQ_Matrix_debug_write(FILE *fp, const char *label, const double *A, int m, int n);
// mode 1 writes the record and returns 0.0. Any other mode reads the next record
// and checks that it has this label and shape; mode 2 also compares it with A
// (absolute values when absolute is non-zero) and returns the largest
// difference, ending the process with exit code 1 when one exceeds 0.0001.
// Other modes return 0.0. A label mismatch or a malformed record ends the
// process with exit code 1.
double MRQ_Matrix_debug_check(FILE *fp, const char *label, const double *A, int m, int n, int mode,
                              int absolute);

// ---- LAPACK workspace queries ----
// The optimal workspace length that the routine reports for an n x n problem,
// never below its documented minimum (dsytrf 1, dgetri max(1, n), dsyev
// max(1, 3n - 1)).
int MRQ_Matrix_dsytrf_work_size(int n);
int MRQ_Matrix_dgetri_work_size(int n);
int MRQ_Matrix_dsyev_work_size(int n);

// y[r*incy] = alpha * sum_c A[r + c*lda] * x[c*incx] + beta * y[r*incy] for
// r < m, written out without BLAS; with beta 0, y is not read (as in DGEMV).
void MRQ_Matrix_dgemv_l(int m, int n, double alpha, const double *A, int lda, const double *x, int incx,
                        double beta, double *y, int incy);

// Sum of the diagonal of the n x n matrix A; 0.0 for n <= 0.
double MRQ_Matrix_trace(const double *A, int n);
// D (n x n, leading dimension ld) = alpha * diag(v): the n x n elements cleared,
// then D[i*(ld + 1)] = alpha * v[i].
void MRQ_Matrix_diag(int n, double alpha, const double *v, double *D, int ld);
// A = the n x n identity.
void MRQ_Matrix_I(int n, double *A);

// ---- Diagonal scalings of m x n matrices with leading dimension lda ----
void MRQ_Matrix_dgedm2(int m, int n, const double *d, double *A, int lda);   // A = diag(d) A
void MRQ_Matrix_dgemd2(int m, int n, double *A, int lda, const double *d);   // A = A diag(d)
void MRQ_Matrix_dgeidm2(int m, int n, const double *d, double *A, int lda);  // A = diag(d)^-1 A
void MRQ_Matrix_dgemid2(int m, int n, double *A, int lda, const double *d);  // A = A diag(d)^-1
