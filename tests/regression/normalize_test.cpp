#include "regression/normalize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Worked values are given to four decimals.
constexpr double kWorkedTol = 5e-5;
// Sums of a few hundred O(1) values in double precision.
constexpr double kSumTol = 1e-12;

TEST(Normalize, WorkedRowAndUntouchedNeighbourRowsAreIndependent) {
  std::vector<double> A = {1, 2, 3, 10, 20, 30};
  normalize(3, 2, A.data());
  // The deviation divides by n, not n - 1: {1, 2, 3} has mean 2 and sd sqrt(2 / 3) = 0.8165, so
  // the ends land at 1 / 0.8165 = 1.2247.
  const double expect[] = {-1.2247, 0.0, 1.2247};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(A[k], expect[k], kWorkedTol);
    EXPECT_NEAR(A[3 + k], expect[k], kWorkedTol);  // a scaled copy standardises the same
  }
}

TEST(Normalize, EveryRowHasMeanZeroAndSumOfSquaresN) {
  std::mt19937 gen(7);
  std::normal_distribution<double> dist(5.0, 3.0);
  const int n = 37, m = 9;
  std::vector<double> A(n * m);
  for (double &v : A) v = dist(gen);
  normalize(n, m, A.data());
  for (int g = 0; g < m; ++g) {
    double sum = 0, ss = 0;
    for (int k = 0; k < n; ++k) {
      sum += A[g * n + k];
      ss += A[g * n + k] * A[g * n + k];
    }
    EXPECT_NEAR(sum, 0.0, kSumTol);
    // Dividing by the population deviation makes the squares add up to n; with n - 1 in its place
    // they would add up to 36 here.
    EXPECT_NEAR(ss, n, kSumTol * n);
  }
}

TEST(Normalize, RowsWithoutSpreadBecomeZeros) {
  // 0.1 repeated has a mean that differs from 0.1 by rounding: the tiny sd
  // would otherwise turn the row into values near +-1.
  const std::vector<std::vector<double>> rows = {{5, 5, 5}, {0.1, 0.1, 0.1}, {-0.0, 0.0, 0.0}};
  for (const auto &row : rows) {
    std::vector<double> A = {1, 2, 3};  // a row with spread before the constant one
    A.insert(A.end(), row.begin(), row.end());
    normalize(3, 2, A.data());
    EXPECT_NEAR(A[0], -1.2247, kWorkedTol);
    // The comparison is exact because a tiny residue would also be wrong; -0.0 compares equal to
    // 0.0, so either sign passes.
    for (int k = 3; k < 6; ++k) EXPECT_EQ(A[k], 0.0) << "row starting " << row[0];
  }
  std::vector<double> tenths(10, 0.1);
  normalize(10, 1, tenths.data());
  for (double v : tenths) EXPECT_EQ(v, 0.0);
  double single = 42;
  normalize(1, 1, &single);
  EXPECT_EQ(single, 0.0);
}

// The standardisation as it was before it became independent of a row's scale,
// kept verbatim: on every row whose sums stay in range the results must be
// these bits exactly.
void reference_standardise_row(double *row, int n) {
  const double dn = static_cast<double>(n);
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += row[k];
  const double mean = sum / dn;
  const bool no_spread = std::all_of(row, row + n, [&](double v) { return v == row[0]; });
  double ss = 0.0;
  for (int k = 0; k < n; ++k) {
    row[k] -= mean;
    ss += row[k] * row[k];
  }
  const double sd = std::sqrt(ss / dn);
  if (no_spread || !(sd > 0.0) || !std::isfinite(sd)) {
    std::fill(row, row + n, 0.0);
    return;
  }
  for (int k = 0; k < n; ++k) row[k] /= sd;
}

TEST(Normalize, OrdinaryRowsKeepTheReferenceArithmeticBitForBit) {
  std::mt19937 gen(11);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> exponent(-150.0, 150.0);
  std::vector<std::vector<double>> rows = {{1, 2, 3}, {-3, 1, 2}, {5, 5, 5},      {0.1, 0.1, 0.1},
                                           {42},      {-1, 1},    {0, 0, 1e-150}, {1e150, -1e150, 3}};
  for (int n : {2, 3, 17, 128, 1000})
    for (int r = 0; r < 20; ++r) {
      // Means from 0 to far above the spread, scales from 1e-150 to 1e150.
      const double scale = std::pow(10.0, exponent(gen)), offset = (r % 4) * std::pow(10.0, r % 7) * scale;
      std::vector<double> row(n);
      for (double &v : row) v = offset + scale * normal(gen);
      rows.push_back(row);
    }
  for (const auto &row : rows) {
    const int n = static_cast<int>(row.size());
    std::vector<double> got = row, want = row;
    normalize(n, 1, got.data());
    reference_standardise_row(want.data(), n);
    EXPECT_EQ(std::memcmp(got.data(), want.data(), n * sizeof(double)), 0)
        << "row of " << n << " values starting " << row[0];
  }
}

// Scaled rows standardise as the unscaled one up to rounding of O(1) values.
constexpr double kScaledTol = 1e-14;

TEST(Normalize, ResultDoesNotDependOnTheRowsScale) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> expression(2.0, 14.0);
  const int n = 128;
  std::vector<double> row(n);
  for (double &v : row) v = expression(gen);
  std::vector<double> want = row;
  normalize(n, 1, want.data());
  // Overflowing squares (1e153) or sums (1e306), squares that underflow to
  // subnormals (1e-160) or to zero (1e-300), and values that are subnormal themselves.
  for (double factor : {1e150, 1e153, 1e300, 1e306, 1e-160, 1e-300, -1e-300, 1e-310}) {
    std::vector<double> got = row;
    for (double &v : got) v *= factor;
    normalize(n, 1, got.data());
    const double sign = factor < 0 ? -1.0 : 1.0;
    // A subnormal value keeps only some digits of the original.
    const double tol = std::fabs(factor) < std::numeric_limits<double>::min() ? 1e-9 : kScaledTol;
    for (int k = 0; k < n; ++k)
      ASSERT_NEAR(got[k], sign * want[k], tol) << "factor " << factor << " sample " << k;
  }
  // Values of opposite sign near the largest double: their centred values overflow.
  const double big = std::numeric_limits<double>::max();
  std::vector<double> extremes = {-big, big, 0.0, big / 2};
  normalize(4, 1, extremes.data());
  std::vector<double> unit = {-1.0, 1.0, 0.0, 0.5};
  normalize(4, 1, unit.data());
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(extremes[k], unit[k], kScaledTol) << "sample " << k;
}

TEST(Normalize, RowsWithoutSpreadStayZerosAtAnyScale) {
  const double big = std::numeric_limits<double>::max();
  for (double v : {big, -big, 1e-300, 5e-324}) {
    std::vector<double> row(128, v);
    normalize(128, 1, row.data());
    for (double x : row) ASSERT_EQ(x, 0.0) << "value " << v;
  }
}

TEST(Normalize, NoRowsDoesNothing) {
  std::vector<double> A = {1, 2, 3};
  normalize(3, 0, A.data());
  // A negative row count must act like zero rows, not wrap to a huge unsigned one.
  normalize(3, -1, A.data());
  EXPECT_EQ(A, (std::vector<double>{1, 2, 3}));
}

TEST(Scaling, WorkedRows) {
  std::vector<double> A = {2, 4, 6, 5, 5, 5, 7, -1, 3};
  scaling(3, 3, A.data());
  // In the last row the span is 7 - (-1) = 8, so 3 becomes (3 + 1) / 8 = 0.5.
  EXPECT_EQ(A, (std::vector<double>{0, 0.5, 1, 5, 5, 5, 1, 0, 0.5}));
}

TEST(Scaling, AMissingValueSpoilsOnlyItsOwnSample) {
  // Wherever the missing value sits, the other samples span [0, 1] by their own extremes.
  const double nan = std::nan("");
  // A NaN in first place matters most: used as the starting minimum or maximum it would survive
  // each later comparison, since comparisons with NaN are false. The last row has no usable
  // extremes and stays NaN.
  std::vector<double> A = {nan, 2, 4, 6, 2, nan, 6, 4, 2, 4, 6, nan, nan, nan, nan, nan};
  scaling(4, 4, A.data());
  const std::vector<std::vector<double>> expected = {
      {nan, 0, 0.5, 1}, {0, nan, 1, 0.5}, {0, 0.5, 1, nan}, {nan, nan, nan, nan}};
  for (int g = 0; g < 4; ++g)
    for (int k = 0; k < 4; ++k) {
      const double want = expected[g][k], got = A[g * 4 + k];
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << "row " << g << " sample " << k;
      else
        EXPECT_EQ(got, want) << "row " << g << " sample " << k;
    }
}

TEST(Scaling, ExtremesWhoseDistanceOverflows) {
  const double big = std::numeric_limits<double>::max();
  std::vector<double> A = {-big, big, 0.0, big / 2};
  scaling(4, 1, A.data());
  EXPECT_EQ(A, (std::vector<double>{0, 1, 0.5, 0.75}));
}

TEST(Scaling, SingleSampleRowIsUnchanged) {
  std::vector<double> A = {3.5, -2};
  scaling(1, 2, A.data());
  EXPECT_EQ(A, (std::vector<double>{3.5, -2}));
}

TEST(Scaling, RowSpansExactlyZeroToOne) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> dist(-100, 100);
  const int n = 50, m = 4;
  std::vector<double> A(n * m), raw;
  for (double &v : A) v = dist(gen);
  raw = A;
  scaling(n, m, A.data());
  for (int g = 0; g < m; ++g) {
    double lo = raw[g * n], hi = raw[g * n];
    for (int k = 0; k < n; ++k) lo = std::min(lo, raw[g * n + k]), hi = std::max(hi, raw[g * n + k]);
    // Starting from the opposite ends means the checks below pass only if some sample really
    // reaches 0 and some sample reaches 1.
    double min = 1, max = 0;
    for (int k = 0; k < n; ++k) {
      const double v = A[g * n + k];
      min = std::min(min, v), max = std::max(max, v);
      EXPECT_NEAR(v, (raw[g * n + k] - lo) / (hi - lo), 1e-15);
    }
    // Exact equality is fair here: lo - lo is 0, and hi - lo divided by itself is 1 without
    // rounding.
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 1.0);
  }
}

}  // namespace
