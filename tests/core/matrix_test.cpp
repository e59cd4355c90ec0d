#include "core/matrix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/blas_lapack.h"
#include "core/log.h"
#include "print_capture.h"
#include "text_stream.h"

namespace {

using testing::ExitedWithCode;
using V = std::vector<double>;

TEST(Matrix, AllocationGivesOneBlockBehindThePointers) {
  double **ar = MRQ_Matrix_new_ar(2, 3, 4);
  for (int t = 0; t < 4; t++) EXPECT_EQ(ar[t], ar[0] + 6 * t);
  for (int i = 0; i < 24; i++) ar[0][i] = i;  // the whole block is writable
  EXPECT_EQ(ar[3][5], 23);
  MRQ_Matrix_delete(ar[0]);
  free(ar);
  double *A = MRQ_Matrix_new(3, 4);
  A[11] = 1.0;
  MRQ_Matrix_delete(A);
}

TEST(MatrixDeathTest, AllocationsThatCannotBeMadeEndTheProcess) {
  MRQ_init();
  // 2^40 doubles per matrix times 2^30 matrices do not fit a size_t.
  EXPECT_EXIT(MRQ_Matrix_new_ar(1 << 20, 1 << 20, 1 << 30), ExitedWithCode(1),
              "FATAL ERROR: MRQ_Matrix_new_ar\\(\\): memory allocation failure.\n");
  EXPECT_EXIT(MRQ_Matrix_new(INT_MAX, INT_MAX), ExitedWithCode(1),
              "FATAL ERROR: MRQ_Matrix_new\\(\\): memory allocation failure.\n");
}

TEST(Matrix, TransposeOfTwoByThree) {
  const V A{1, 2, 3, 4, 5, 6};
  V B(6, -1);
  MRQ_Matrix_trans(2, 3, A.data(), B.data());
  EXPECT_EQ(B, (V{1, 3, 5, 2, 4, 6}));
}

TEST(Matrix, SymmetricUpperOperationsAndCompletions) {
  // Upper triangle of [[1 2 4] [2 3 5] [4 5 6]]; the lower part holds junk.
  const V upper{1, -9, -9, 2, 3, -9, 4, 5, 6};
  V a = upper, b = upper;
  MRQ_Matrix_dsyge(3, a.data());
  MRQ_Matrix_sy2ge(b.data(), 3);
  EXPECT_EQ(a, (V{1, 2, 4, 2, 3, 5, 4, 5, 6}));
  EXPECT_EQ(a, b);

  V y(9, 0.5);
  MRQ_Matrix_dsyaxpy(3, 2.0, upper.data(), y.data());
  EXPECT_EQ(y, (V{2.5, 0.5, 0.5, 4.5, 6.5, 0.5, 8.5, 10.5, 12.5}));  // the strict lower part untouched

  V c(9, 0.0);
  MRQ_Matrix_dsycopy(3, upper.data(), c.data());
  EXPECT_EQ(c, (V{1, 0, 0, 2, 3, 0, 4, 5, 6}));
}

TEST(Matrix, Printers) {
  const V A{1.5, -2, 0.25, 10};  // 2 x 2
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Matrix_print(fp, A.data(), 2, 2); }),
            "  1.5000     0.2500\n -2.0000    10.0000\n");
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Matrix_print(fp, A.data(), 2, 0); }), "\n\n");
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Matrix_printf(fp, A.data(), 2, 2, "%g"); }), "1.5  0.25\n-2  10\n");
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Matrix_fprintf(fp, 3, A.data(), 2, 2); }),
            "1.500\t0.250\n-2.000\t10.000\n");
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Matrix_fprintf(fp, 0, A.data(), 1, 2); }), "2\t-2\n");
}

// A debug record written and read back through one stream.
struct Record {
  FILE *fp = tmpfile();
  ~Record() { fclose(fp); }
  void write(const char *label, const V &A, int m, int n) {
    EXPECT_EQ(MRQ_Matrix_debug_check(fp, label, A.data(), m, n, 1, 0), 0.0);
  }
  double check(const char *label, const V &A, int m, int n, int mode = 2, int absolute = 0) {
    rewind(fp);
    return MRQ_Matrix_debug_check(fp, label, A.data(), m, n, mode, absolute);
  }
  std::string text() {
    rewind(fp);
    std::string s;
    for (int c; (c = fgetc(fp)) != EOF;) s += static_cast<char>(c);
    return s;
  }
};

TEST(Matrix, DebugRecordRoundTrip) {
  Record r;
  const V A{0.25, 1.0 / 3, -2, 7};  // 2 x 2
  r.write("A", A, 2, 2);
  EXPECT_EQ(r.text(),
            "A\t2\t2\n0.250000000000000\t-2.000000000000000\n0.333333333333333\t7.000000000000000\n\n");
  const double diff = r.check("A", A, 2, 2);
  EXPECT_LT(diff, 1e-14);  // 15 decimals kept
  EXPECT_GT(diff, 0.0);    // 1/3 is not exact
  // Values with few decimals come back exactly.
  Record exact;
  exact.write("B", {0.25, -0.5, 3}, 1, 3);
  EXPECT_EQ(exact.check("B", {0.25, -0.5, 3}, 1, 3), 0.0);
  // Modes other than 1 and 2 only read the record.
  EXPECT_EQ(exact.check("B", {9, 9, 9}, 1, 3, 0), 0.0);
  // Absolute mode: a value and its negation are equal.
  EXPECT_EQ(exact.check("B", {-0.25, 0.5, -3}, 1, 3, 2, 1), 0.0);
  // The threshold itself passes.
  Record edge;
  edge.write("E", {0.0}, 1, 1);
  EXPECT_EQ(edge.check("E", {0.0001}, 1, 1), 0.0001);
  // Records follow one another in one file.
  Record two;
  two.write("first", {1}, 1, 1);
  two.write("second", {2, 3}, 2, 1);
  rewind(two.fp);
  EXPECT_EQ(MRQ_Matrix_debug_check(two.fp, "first", V{1}.data(), 1, 1, 2, 0), 0.0);
  EXPECT_EQ(MRQ_Matrix_debug_check(two.fp, "second", V{2, 3}.data(), 2, 1, 2, 0), 0.0);
  // An empty matrix has a header and the closing line only.
  Record empty;
  empty.write("Z", {}, 0, 0);
  EXPECT_EQ(empty.check("Z", {}, 0, 0), 0.0);
}

TEST(MatrixDeathTest, DebugCheckFailures) {
  MRQ_init();
  {
    Record r;
    r.write("A", {0.0, 1.0}, 1, 2);
    EXPECT_EXIT(r.check("A", {0.0, 1.00011}, 1, 2), ExitedWithCode(1),
                "MRQ_Matrix_debug_check: Failed for \"A\" diff=0.000110000000000\n"
                "                  : X\\(0,1\\): Old vs New: 1.000000000000000 vs 1.000110000000000\n");
    EXPECT_EXIT(r.check("B", {0.0, 1.0}, 1, 2), ExitedWithCode(1),
                "MRQ_Matrix_debug_check: Different label detected.\n"
                "                    Old vs New: \"A\" vs \"B\"\n");
    // A NaN against a number is a difference, never a pass.
    EXPECT_EXIT(r.check("A", {0.0, NAN}, 1, 2), ExitedWithCode(1), "Failed for \"A\"");
  }
  struct Case {
    const char *what;
    const char *text;
  };
  const Case malformed[] = {
      {"no header", ""},
      {"no tab after the label", "M\n1.0\n\n"},
      {"wrong m", "M\t2\t1\n1.0\n\n"},
      {"wrong n", "M\t1\t2\n1.0\n\n"},
      {"shape not a number", "M\t1x\t1\n1.0\n\n"},
      {"no row", "M\t1\t1\n"},
      {"short row", "M\t1\t1\n\n\n"},
      {"long row", "M\t1\t1\n1.0\t2.0\n\n"},
      {"value not a number", "M\t1\t1\n1.0x\n\n"},
      {"no closing line", "M\t1\t1\n1.0\n"},
      {"closing line not empty", "M\t1\t1\n1.0\nM\n"},
  };
  for (const Case &c : malformed) {
    EXPECT_EXIT(
        {
          FILE *fp = stream_of(c.text);
          MRQ_Matrix_debug_check(fp, "M", V{1.0}.data(), 1, 1, 2, 0);
        },
        ExitedWithCode(1), "ERROR: MRQ_Matrix_debug_check: malformed record for \"M\".\n")
        << c.what;
  }
}

// The identity, -1 on the sub- and super-diagonals and 2 on the diagonal: its
// eigenvalues are 2 - 2 cos(k pi / (n + 1)), k = 1 .. n.
V tridiagonal(int n) {
  V A(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; i++) {
    A[i + i * n] = 2.0;
    if (i + 1 < n) A[i + 1 + i * n] = A[i + (i + 1) * n] = -1.0;
  }
  return A;
}

TEST(Matrix, WorkspaceQueriesAreAtLeastTheDocumentedMinimumAndWork) {
  for (int n = 0; n <= 50; n++) {
    const int sytrf = MRQ_Matrix_dsytrf_work_size(n);
    const int getri = MRQ_Matrix_dgetri_work_size(n);
    const int syev = MRQ_Matrix_dsyev_work_size(n);
    EXPECT_GE(sytrf, 1) << n;
    EXPECT_GE(getri, std::max(1, n)) << n;
    EXPECT_GE(syev, std::max(1, 3 * n - 1)) << n;
    if (n == 0) continue;
    const int lda = n;
    int info = -99;
    std::vector<int> ipiv(static_cast<size_t>(n));

    // The eigenvalues with the queried workspace.
    V A = tridiagonal(n), w(static_cast<size_t>(n)), work(static_cast<size_t>(syev));
    dsyev_(MRQ_Matrix_N, MRQ_Matrix_U, &n, A.data(), &lda, w.data(), work.data(), &syev, &info, 1, 1);
    ASSERT_EQ(info, 0) << n;
    for (int k = 1; k <= n; k++) EXPECT_NEAR(w[k - 1], 2 - 2 * std::cos(k * M_PI / (n + 1)), 1e-12) << n;

    // The inverse with the queried workspace: A * inv(A) = I.
    const V T = tridiagonal(n);
    V inv = T;
    work.assign(static_cast<size_t>(getri), 0.0);
    dgetrf_(&n, &n, inv.data(), &lda, ipiv.data(), &info);
    ASSERT_EQ(info, 0);
    dgetri_(&n, inv.data(), &lda, ipiv.data(), work.data(), &getri, &info);
    ASSERT_EQ(info, 0) << n;
    V I(static_cast<size_t>(n) * n);
    for (int r = 0; r < n; r++)
      for (int c = 0; c < n; c++) {
        double s = 0;
        for (int k = 0; k < n; k++) s += T[r + k * n] * inv[k + c * n];
        EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-9) << n;
      }

    // The symmetric factorisation with the queried workspace solves A x = b.
    V F = T, b(static_cast<size_t>(n), 1.0);
    work.assign(static_cast<size_t>(sytrf), 0.0);
    dsytrf_(MRQ_Matrix_U, &n, F.data(), &lda, ipiv.data(), work.data(), &sytrf, &info, 1);
    ASSERT_EQ(info, 0) << n;
    dsytrs_(MRQ_Matrix_U, &n, &MRQ_Matrix_INT_ONE, F.data(), &lda, ipiv.data(), b.data(), &lda, &info, 1);
    ASSERT_EQ(info, 0);
    // Solution of the tridiagonal system with all-ones right side: x_i = (i + 1)(n - i) / 2.
    for (int i = 0; i < n; i++) EXPECT_NEAR(b[i], (i + 1) * (n - i) / 2.0, 1e-8 * n * n) << n;
  }
}

TEST(Matrix, WrittenOutMatrixVectorProduct) {
  // A 2 x 3 inside a leading dimension of 3; x and y with strides.
  const V A{1, 2, -99, 3, 4, -99, 5, 6, -99};
  const V x{1, 0, 1, 0, 1};  // x = (1, 1, 1) at stride 2
  V y{10, -1, 20};           // y = (10, 20) at stride 2
  MRQ_Matrix_dgemv_l(2, 3, 2.0, A.data(), 3, x.data(), 2, 0.5, y.data(), 2);
  EXPECT_EQ(y, (V{2 * 9 + 5, -1, 2 * 12 + 10}));
  // beta 0 does not read y, as in DGEMV.
  V z{NAN, NAN};
  MRQ_Matrix_dgemv_l(2, 3, 1.0, A.data(), 3, x.data(), 2, 0.0, z.data(), 1);
  EXPECT_EQ(z, (V{9, 12}));
}

TEST(Matrix, TraceDiagonalAndIdentity) {
  EXPECT_EQ(MRQ_Matrix_trace(V{1, 2, 3, 4}.data(), 2), 5.0);
  EXPECT_EQ(MRQ_Matrix_trace(nullptr, 0), 0.0);
  V I(9, 7.0);
  MRQ_Matrix_I(3, I.data());
  EXPECT_EQ(I, (V{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  // diag inside a larger leading dimension: the padding row stays.
  V D(6, 7.0);
  const V v{2, 3};
  MRQ_Matrix_diag(2, 0.5, v.data(), D.data(), 3);
  EXPECT_EQ(D, (V{1, 0, 7, 0, 1.5, 7}));
  V E(4, 7.0);
  MRQ_Matrix_diag(2, 2.0, v.data(), E.data(), 2);
  EXPECT_EQ(E, (V{4, 0, 0, 6}));
}

TEST(Matrix, DiagonalScalings) {
  const V A{1, 2, -99, 3, 4, -99};  // 2 x 2 with lda 3
  const V d{2, 4};
  struct Case {
    const char *what;
    void (*apply)(V &, const V &);
    V expected;
  };
  const Case cases[] = {
      {"diag(d) A",
       [](V &a, const V &s) { MRQ_Matrix_dgedm2(2, 2, s.data(), a.data(), 3); },
       {2, 8, -99, 6, 16, -99}},
      {"A diag(d)",
       [](V &a, const V &s) { MRQ_Matrix_dgemd2(2, 2, a.data(), 3, s.data()); },
       {2, 4, -99, 12, 16, -99}},
      {"diag(d)^-1 A",
       [](V &a, const V &s) { MRQ_Matrix_dgeidm2(2, 2, s.data(), a.data(), 3); },
       {0.5, 0.5, -99, 1.5, 1, -99}},
      {"A diag(d)^-1",
       [](V &a, const V &s) { MRQ_Matrix_dgemid2(2, 2, a.data(), 3, s.data()); },
       {0.5, 1, -99, 0.75, 1, -99}},
      {"m = 0 changes nothing", [](V &a, const V &s) { MRQ_Matrix_dgedm2(0, 2, s.data(), a.data(), 3); }, A},
  };
  for (const Case &c : cases) {
    V a = A;
    c.apply(a, d);
    EXPECT_EQ(a, c.expected) << c.what;
  }
}

}  // namespace
