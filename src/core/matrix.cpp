/*
 * Builds, prints, scales and compares dense matrices held as bare double arrays. One offset helper
 * fixes the column-major layout for the loops, printers and scalings, while BLAS does the column
 * updates and the transposition, and LAPACK is asked for workspace lengths. The debug functions
 * form a pair: labelled text records are written in one mode and read back in the others. Nothing
 * but the file position links a check to its record, so checks must come in the order of the
 * writes.
 */
#include "core/matrix.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/blas_lapack.h"
#include "core/checked_alloc.h"
#include "core/log.h"
#include "core/strings.h"

// The extern declarations in the header give these constants external linkage. Without that
// include, a const at namespace scope would be local to this file and its users elsewhere would
// not link.
const char MRQ_Matrix_NO_TRANS[] = "N", MRQ_Matrix_N[] = "N", MRQ_Matrix_L_NO_TRANS[] = "N",
           MRQ_Matrix_LN[] = "N";
const char MRQ_Matrix_TRANS[] = "T", MRQ_Matrix_T[] = "T", MRQ_Matrix_L_TRANS[] = "T";
const char MRQ_Matrix_L[] = "L", MRQ_Matrix_LL[] = "L";
const char MRQ_Matrix_U[] = "U", MRQ_Matrix_LU[] = "U";
const char MRQ_Matrix_LO[] = "O";
const char MRQ_Matrix_LA[] = "A";
const char MRQ_Matrix_LV[] = "V";
const double MRQ_Matrix_DOUBLE_MINUS_ONE = -1.0, MRQ_Matrix_DOUBLE_ZERO = 0.0, MRQ_Matrix_DOUBLE_ONE = 1.0;
const int MRQ_Matrix_INT_ZERO = 0, MRQ_Matrix_INT_ONE = 1;

namespace {

// Offset of element (r, c) with leading dimension ld, in 64 bits.
ptrdiff_t at(int r, int c, int ld) { return static_cast<ptrdiff_t>(r) + static_cast<ptrdiff_t>(c) * ld; }

// Negative dimensions count as 0. Both factors are widened before the product, so 50000 x 50000
// gives 2500000000, which a 32-bit int could not hold.
size_t elements(int m, int n) {
  return static_cast<size_t>(std::max(m, 0)) * static_cast<size_t>(std::max(n, 0));
}

// Calls f(r, c) for every element of an m x n matrix, column by column.
template <class F>
void each_element(int m, int n, F f) {
  for (int c = 0; c < n; c++)
    for (int r = 0; r < m; r++) f(r, c);
}

// Per row of the m x n matrix: each element printed by element(), sep between
// two, then "\n".
template <class Element>
void print_rows(FILE *fp, const double *A, int m, int n, const char *sep, Element element) {
  // Walks along rows although the storage runs down columns. The separator goes before each
  // element but the first, so no line ends in one.
  for (int r = 0; r < m; r++) {
    for (int c = 0; c < n; c++) {
      if (c > 0) fputs(sep, fp);
      element(A[at(r, c, m)]);
    }
    fputc('\n', fp);
  }
}

// ---- Debug records ----

constexpr double kDebugTolerance = 0.0001;

// Does not return, so callers go on to use the line, tab or fields they have just tested.
[[noreturn]] void malformed(const char *label) {
  MRQ_fatal("ERROR: MRQ_Matrix_debug_check: malformed record for \"%s\".\n", label);
}

// Owns the line buffer across several reads and frees it at the end of the scope. It must not be
// copied, as both copies would free the same buffer.
struct Line {
  char *buf = nullptr;
  size_t cap = 0;
  ~Line() { free(buf); }
  bool read(FILE *fp) { return MRQ_Str_readline(fp, &buf, &cap) == 0; }
};

// The tab-separated fields of a line, freed with the object.
struct Fields {
  MRQ_StrArray *a;
  explicit Fields(const char *line) : a(MRQ_Str_split(line, '\t')) {}
  ~Fields() { MRQ_StrArray_delete_all(a); }
  size_t size() const { return MRQ_StrArray_size(a); }
  const char *operator[](size_t i) const { return MRQ_StrArray_get(a, i); }
};

// Accepts a decimal int with nothing after it: "12x" and "" fail. errno is cleared first because
// strtol sets it on overflow but never resets it, and the INT_MIN and INT_MAX tests matter where
// long is wider than int. On failure *v keeps its value.
bool whole_int(const char *s, int *v) {
  char *end = nullptr;
  errno = 0;
  const long x = strtol(s, &end, 10);
  if (end == s || *end != '\0' || errno != 0 || x < INT_MIN || x > INT_MAX) return false;
  *v = static_cast<int>(x);
  return true;
}

// strtod also reads the "nan" and "inf" that fprintf writes for such values, so they survive a
// write and a read. Unlike whole_int, this stores into *v even when it returns false.
bool whole_double(const char *s, double *v) {
  char *end = nullptr;
  *v = strtod(s, &end);
  return end != s && *end == '\0';
}

// |old - new|, 0 for equal values (infinities included) and for two NaNs; NaN
// when only one is NaN, so that it never passes as a small difference.
double difference(double old_value, double new_value) {
  // Equality is tested first, since infinity minus infinity is NaN and would count as a mismatch.
  if (old_value == new_value || (std::isnan(old_value) && std::isnan(new_value))) return 0.0;
  return std::fabs(old_value - new_value);
}

// Reads the header and checks its label (a mismatch has its own message) and shape.
void read_header(FILE *fp, const char *label, int m, int n) {
  Line line;
  if (!line.read(fp)) malformed(label);
  const char *tab = strchr(line.buf, '\t');
  if (tab == nullptr) malformed(label);
  const size_t label_length = static_cast<size_t>(tab - line.buf);
  // Lengths are compared before bytes, so memcmp stays inside both strings and "AB" does not pass
  // for "ABC".
  if (label_length != strlen(label) || memcmp(line.buf, label, label_length) != 0) {
    // Cutting the line at the tab makes the message show the old label without the shape.
    line.buf[label_length] = '\0';
    MRQ_fatal(
        "MRQ_Matrix_debug_check: Different label detected.\n"
        "                    Old vs New: \"%s\" vs \"%s\"\n",
        line.buf, label);
  }
  const Fields fields(tab + 1);
  int rows = 0, columns = 0;
  if (fields.size() != 2 || !whole_int(fields[0], &rows) || !whole_int(fields[1], &columns) || rows != m ||
      columns != n)
    malformed(label);
}

// ---- Workspace queries ----

// The length LAPACK reported, as an int, raised to the routine's minimum.
int reported_length(double work, int minimum) {
  // LAPACK returns the length as a double. It is capped before the cast because converting a value
  // outside the int range is undefined. The callers start work at 0.0, so a query that stores
  // nothing ends at the minimum.
  const int reported = work >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(work);
  return std::max(reported, minimum);
}

}  // namespace

double *MRQ_Matrix_new(int m, int n) {
  return static_cast<double *>(movra::checked_alloc(elements(m, n), 1, sizeof(double), "MRQ_Matrix_new"));
}

double **MRQ_Matrix_new_ar(int m, int n, int k) {
  const char *where = "MRQ_Matrix_new_ar";
  const size_t each = elements(m, n), blocks = static_cast<size_t>(std::max(k, 0));
  double *block = static_cast<double *>(movra::checked_alloc(each, blocks, sizeof(double), where));
  // The pointer array has at least one entry, so that even for k <= 0 entry 0 holds the block and
  // can be used to free it.
  double **ar = static_cast<double **>(
      movra::checked_alloc(static_cast<size_t>(std::max(k, 1)), 1, sizeof(double *), where));
  // With m = 2 and n = 3 a matrix takes 6 doubles, so ar[1] is block + 6 and ar[2] is block + 12.
  for (int t = 0; t < k; t++) ar[t] = block + static_cast<size_t>(t) * each;
  if (k <= 0) ar[0] = block;
  return ar;
}

void MRQ_Matrix_delete(double *A) { free(A); }

void MRQ_Matrix_dsyaxpy(int n, double alpha, const double *X, double *Y) {
  for (int c = 0; c < n; c++) {
    // Column c stores rows 0 to c, so for n = 3 the lengths are 1, 2 and 3. The strict lower
    // triangle of Y is not touched.
    const int length = c + 1;
    daxpy_(&length, &alpha, X + at(0, c, n), &MRQ_Matrix_INT_ONE, Y + at(0, c, n), &MRQ_Matrix_INT_ONE);
  }
}

// src and dst must not overlap, as memcpy requires. The strict lower triangle of dst keeps its
// contents.
void MRQ_Matrix_dsycopy(int n, const double *src, double *dst) {
  for (int c = 0; c < n; c++)
    memcpy(dst + at(0, c, n), src + at(0, c, n), static_cast<size_t>(c + 1) * sizeof(double));
}

// Works in place: it reads above the diagonal and writes below it, so no source element is
// overwritten on the way.
void MRQ_Matrix_dsyge(int n, double *A) {
  for (int c = 0; c < n; c++)
    for (int r = c + 1; r < n; r++) A[at(r, c, n)] = A[at(c, r, n)];
}

void MRQ_Matrix_sy2ge(double *A, int n) { MRQ_Matrix_dsyge(n, A); }

// Column i of A becomes row i of B, written from B + i in steps of n. With m = 2 and n = 3, column
// 1 of A (A[2], A[3]) lands in B[1] and B[4]. A and B must be separate arrays, or early writes
// would destroy columns still to be read.
void MRQ_Matrix_trans(int m, int n, const double *A, double *B) {
  for (int i = 0; i < n; i++) dcopy_(&m, A + at(0, i, m), &MRQ_Matrix_INT_ONE, B + i, &n);
}

void MRQ_Matrix_print(FILE *fp, const double *A, int m, int n) {
  print_rows(fp, A, m, n, "   ", [fp](double v) { fprintf(fp, "%8.4f", v); });
}

// fmt is given one double per element, so it must hold exactly one conversion, and that for a
// double.
void MRQ_Matrix_printf(FILE *fp, const double *A, int m, int n, const char *fmt) {
  print_rows(fp, A, m, n, "  ", [fp, fmt](double v) { fprintf(fp, fmt, v); });
}

void MRQ_Matrix_fprintf(FILE *fp, int digits, const double *A, int m, int n) {
  // The precision goes as an argument: no format text is built.
  print_rows(fp, A, m, n, "\t", [fp, digits](double v) { fprintf(fp, "%.*f", digits, v); });
}

void MRQ_Matrix_debug_write(FILE *fp, const char *label, const double *A, int m, int n) {
  fprintf(fp, "%s\t%d\t%d\n", label, m, n);
  print_rows(fp, A, m, n, "\t", [fp](double v) { fprintf(fp, "%.15f", v); });
  // The check insists on this empty line as the end of the record.
  fputc('\n', fp);
}

double MRQ_Matrix_debug_check(FILE *fp, const char *label, const double *A, int m, int n, int mode,
                              int absolute) {
  if (mode == 1) {
    MRQ_Matrix_debug_write(fp, label, A, m, n);
    return 0.0;
  }
  read_header(fp, label, m, n);
  double largest = 0.0;
  Line line;
  for (int r = 0; r < m; r++) {
    if (!line.read(fp)) malformed(label);
    const Fields fields(line.buf);
    if (fields.size() != static_cast<size_t>(n)) malformed(label);
    for (int c = 0; c < n; c++) {
      double old_value = 0.0;
      if (!whole_double(fields[static_cast<size_t>(c)], &old_value)) malformed(label);
      const double new_value = A[at(r, c, m)];
      const double diff = absolute ? difference(std::fabs(old_value), std::fabs(new_value))
                                   : difference(old_value, new_value);
      // Other modes still parse every value, which validates the record and leaves the file at the
      // next one.
      if (mode != 2) continue;
      // Written as a negated <= so that a NaN difference fails; diff > kDebugTolerance would be
      // false for NaN and let it through.
      if (!(diff <= kDebugTolerance))
        MRQ_fatal(
            "MRQ_Matrix_debug_check: Failed for \"%s\" diff=%.15f\n"
            "                  : X(%d,%d): Old vs New: %.15f vs %.15f\n",
            label, diff, r, c, old_value, new_value);
      largest = std::max(largest, diff);
    }
  }
  if (!line.read(fp) || line.buf[0] != '\0') malformed(label);
  return largest;
}

int MRQ_Matrix_dsytrf_work_size(int n) {
  const int lda = std::max(1, n), query = -1;
  std::vector<int> ipiv(static_cast<size_t>(std::max(1, n)));
  double work = 0.0;
  int info = 0;
  // A length of -1 makes LAPACK store the best length in work and leave the matrix alone, hence
  // the null matrix pointer. lda is at least 1 because the routine rejects 0 even for n = 0. The
  // final 1 is the hidden length of the Fortran character argument.
  dsytrf_(MRQ_Matrix_U, &n, nullptr, &lda, ipiv.data(), &work, &query, &info, 1);
  return reported_length(work, 1);
}

int MRQ_Matrix_dgetri_work_size(int n) {
  const int lda = std::max(1, n), query = -1;
  std::vector<int> ipiv(static_cast<size_t>(std::max(1, n)));
  double matrix = 0.0, work = 0.0;
  int info = 0;
  dgetri_(&n, &matrix, &lda, ipiv.data(), &work, &query, &info);
  return reported_length(work, std::max(1, n));
}

int MRQ_Matrix_dsyev_work_size(int n) {
  const int lda = std::max(1, n), query = -1;
  double work = 0.0;
  int info = 0;
  // Asks about eigenvalues without eigenvectors; the two trailing ones are the hidden lengths of
  // the two character arguments. The floor 3n - 1 is 11 for n = 4, and max lifts it to 1 for n =
  // 0.
  dsyev_(MRQ_Matrix_N, MRQ_Matrix_U, &n, nullptr, &lda, nullptr, &work, &query, &info, 1, 1);
  return reported_length(work, std::max(1, 3 * n - 1));
}

// x and y point at the element of index 0 whatever the sign of the increment, whereas BLAS starts
// a negative increment from the far end. y must not overlap x or A, since row r is stored before
// later rows are summed.
void MRQ_Matrix_dgemv_l(int m, int n, double alpha, const double *A, int lda, const double *x, int incx,
                        double beta, double *y, int incy) {
  for (int r = 0; r < m; r++) {
    double sum = 0.0;
    for (int c = 0; c < n; c++) sum += A[at(r, c, lda)] * x[static_cast<ptrdiff_t>(c) * incx];
    double &out = y[static_cast<ptrdiff_t>(r) * incy];
    // Multiplying by a beta of 0 would not be enough: 0 times NaN is NaN, so an uninitialised y
    // could spoil the result.
    out = beta == 0.0 ? alpha * sum : alpha * sum + beta * out;
  }
}

double MRQ_Matrix_trace(const double *A, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; i++) sum += A[at(i, i, n)];
  return sum;
}

void MRQ_Matrix_diag(int n, double alpha, const double *v, double *D, int ld) {
  // Cleared column by column: with ld > n the n x n matrix is not the first n*n doubles.
  each_element(n, n, [&](int r, int c) { D[at(r, c, ld)] = 0.0; });
  // v must lie outside D, whose n x n elements have been cleared by now.
  for (int i = 0; i < n; i++) D[at(i, i, ld)] = alpha * v[i];
}

void MRQ_Matrix_I(int n, double *A) {
  each_element(n, n, [&](int r, int c) { A[at(r, c, n)] = r == c ? 1.0 : 0.0; });
}

void MRQ_Matrix_dgedm2(int m, int n, const double *d, double *A, int lda) {
  each_element(m, n, [&](int r, int c) { A[at(r, c, lda)] *= d[r]; });
}

void MRQ_Matrix_dgemd2(int m, int n, double *A, int lda, const double *d) {
  each_element(m, n, [&](int r, int c) { A[at(r, c, lda)] *= d[c]; });
}

void MRQ_Matrix_dgeidm2(int m, int n, const double *d, double *A, int lda) {
  each_element(m, n, [&](int r, int c) { A[at(r, c, lda)] = A[at(r, c, lda)] / d[r]; });
}

void MRQ_Matrix_dgemid2(int m, int n, double *A, int lda, const double *d) {
  for (int c = 0; c < n; c++) {
    // One division per column, then multiplications. This rounds twice and can differ in the last
    // bit from the direct division in MRQ_Matrix_dgeidm2: 49 * (1.0 / 49) comes out just below 1.
    const double reciprocal = 1.0 / d[c];
    for (int r = 0; r < m; r++) A[at(r, c, lda)] *= reciprocal;
  }
}
