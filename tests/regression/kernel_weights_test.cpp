/*
 * Checks four forms of a Gaussian kernel weight routine against weights computed straight from
 * exp(-d2 / h). The reference and the runner both return kept sample indices with their weights,
 * so a test can compare the two results entry by entry. The runner hides the difference between
 * the direct forms, which read U, and the precomputed forms, which read an n by n matrix that
 * Gaussian_kernel_pre has to fill first. U holds q modulator rows of n samples, one row after
 * another.
 */
#include "regression/kernel_weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kEps = 1e-05;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Parallel arrays: w[c] is the weight of sample idx[c].
struct Kept {
  std::vector<int> idx;
  std::vector<double> w;
};

// Straight from the definition: weight, strict cut, increasing order.
Kept reference_kernel(int mui, double h, double eps, int n, int q, const std::vector<double> &U,
                      bool leave_one_out) {
  Kept kept;
  for (int k = 0; k < n; ++k) {
    double d2 = 0.0;
    // With n = 2, sample 1 of row 1 is U[1 * 2 + 1] = U[3].
    for (int l = 0; l < q; ++l) d2 += (U[l * n + k] - U[l * n + mui]) * (U[l * n + k] - U[l * n + mui]);
    const double w = std::exp(-d2 / h);
    // A NaN weight compares false here, so samples with an undefined distance drop out without a
    // separate test.
    if (w > eps && !(leave_one_out && k == mui)) {
      kept.idx.push_back(k);
      kept.w.push_back(w);
    }
  }
  return kept;
}

enum class Variant { kDirect, kDirectCv, kPrecomputed, kPrecomputedCv };

// Runs one variant over output arrays filled with NaN / -7 so that an unset
// entry shows.
Kept run_kernel(Variant v, int mui, double h, double eps, int n, int q, const std::vector<double> &U) {
  std::vector<double> w(n, kNaN);
  std::vector<int> idx(n, -7);
  // Starts outside 0..n, so a count that was never written fails the range check below.
  int count = -1;
  if (v == Variant::kDirect) Gaussian_kernel(mui, h, eps, n, q, U.data(), &count, idx.data(), w.data());
  if (v == Variant::kDirectCv) Gaussian_kernel_cv(mui, h, eps, n, q, U.data(), &count, idx.data(), w.data());
  if (v == Variant::kPrecomputed || v == Variant::kPrecomputedCv) {
    // The NaN fill keeps an unwritten distance from passing as a zero distance, which would give
    // weight 1.
    std::vector<double> D(static_cast<size_t>(n) * n, kNaN);
    Gaussian_kernel_pre(n, q, U.data(), D.data());
    if (v == Variant::kPrecomputed)
      Gaussian_kernel2(mui, h, eps, n, D.data(), &count, idx.data(), w.data());
    else
      Gaussian_kernel2_cv(mui, h, eps, n, D.data(), &count, idx.data(), w.data());
  }
  EXPECT_GE(count, 0);
  EXPECT_LE(count, n);
  Kept kept;
  // Only the first count entries are results; the rest may still hold the fill values.
  kept.idx.assign(idx.begin(), idx.begin() + count);
  kept.w.assign(w.begin(), w.begin() + count);
  return kept;
}

bool is_cv(Variant v) { return v == Variant::kDirectCv || v == Variant::kPrecomputedCv; }

const Variant kAllVariants[] = {Variant::kDirect, Variant::kDirectCv, Variant::kPrecomputed,
                                Variant::kPrecomputedCv};

TEST(GaussianKernel, EveryVariantMatchesTheDefinitionOnASeededGrid) {
  std::mt19937 gen(20261221);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // With n = 1 the only sample is mui, so the leave-one-out variants must return nothing.
  for (int n : {1, 2, 7, 40}) {
    for (int q : {1, 2, 3}) {
      std::vector<double> U(static_cast<size_t>(q) * n);
      for (double &u : U) u = unit(gen);
      for (double h : {0.01, 0.05, 0.2, 3.0}) {
        for (int mui = 0; mui < n; mui += 3) {
          for (Variant v : kAllVariants) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " q=" << q << " h=" << h << " mui=" << mui
                                            << " variant=" << static_cast<int>(v));
            const Kept want = reference_kernel(mui, h, kEps, n, q, U, is_cv(v));
            const Kept got = run_kernel(v, mui, h, kEps, n, q, U);
            // Fatal on mismatch, because the loop below indexes got.w by the length of want.w.
            ASSERT_EQ(got.idx, want.idx);
            for (size_t c = 0; c < want.w.size(); ++c) EXPECT_DOUBLE_EQ(got.w[c], want.w[c]);
          }
        }
      }
    }
  }
}

TEST(GaussianKernel, AWeightEqualToEpsIsDropped) {
  // Sample 1 lies at squared distance 1 with h = 1: its weight is exp(-1) exactly.
  const std::vector<double> U = {0.0, 1.0};
  const double at = std::exp(-1.0);
  for (Variant v : {Variant::kDirect, Variant::kPrecomputed}) {
    EXPECT_EQ(run_kernel(v, 0, 1.0, at, 2, 1, U).idx, std::vector<int>{0});
    // The cut is now the next double below exp(-1), so the same weight passes. Together the two
    // checks pin the weight to std::exp(-1.0) bit for bit.
    EXPECT_EQ(run_kernel(v, 0, 1.0, std::nextafter(at, 0.0), 2, 1, U).idx, (std::vector<int>{0, 1}));
  }
}

TEST(GaussianKernel, CvNeverReturnsMuiAndTheDirectFormKeepsItWithWeightOne) {
  // Samples 0, 2 and 4 share one modulator value: each has weight 1 around the others.
  const std::vector<double> U = {0.4, 0.9, 0.4, 0.0, 0.4, 0.41};
  const int n = static_cast<int>(U.size());
  for (int mui = 0; mui < n; ++mui) {
    // At h = 1e-4 sample 5 still counts around 0.4 (d2 / h = 1, weight about 0.37), while 0.9 is
    // cut (d2 / h = 2500).
    for (double h : {1e-4, 0.01, 1.0}) {
      const Kept cv = run_kernel(Variant::kDirectCv, mui, h, kEps, n, 1, U);
      for (int k : cv.idx) EXPECT_NE(k, mui);
      const Kept all = run_kernel(Variant::kDirect, mui, h, kEps, n, 1, U);
      bool found = false;
      for (size_t c = 0; c < all.idx.size(); ++c) {
        if (all.idx[c] == mui) {
          found = true;
          EXPECT_EQ(all.w[c], 1.0);
        }
        if (U[all.idx[c]] == U[mui]) {
          EXPECT_EQ(all.w[c], 1.0);
        }
      }
      EXPECT_TRUE(found);
      // Leaving out mui must not disturb the other samples, so the lists differ by one entry.
      EXPECT_EQ(all.idx.size(), cv.idx.size() + 1);
    }
  }
}

TEST(GaussianKernel, TwoModulatorRowsAddTheirSquaredDistances) {
  // Row 0 differs by 0.3 and row 1 by 0.4 at sample 1: d^2 = 0.09 + 0.16 = 0.25.
  const std::vector<double> U = {0.2, 0.5, 0.1, 0.5};
  const Kept both = run_kernel(Variant::kDirect, 0, 1.0, kEps, 2, 2, U);
  ASSERT_EQ(both.idx, (std::vector<int>{0, 1}));
  EXPECT_NEAR(both.w[1], std::exp(-0.25), 1e-15);
  // With q = 1 only the first n = 2 values are read, so the second row no longer adds its 0.16.
  const Kept first_row = run_kernel(Variant::kDirect, 0, 1.0, kEps, 2, 1, U);
  EXPECT_NEAR(first_row.w[1], std::exp(-0.09), 1e-15);
}

TEST(GaussianKernel, SurvivalBoundOfNarrowBandwidth) {
  // With h = 0.01 a sample survives 1e-05 when its distance is below about 0.339.
  const std::vector<double> U = {0.0, 0.33, 0.35, 1.0};
  // At 0.33 the weight is exp(-10.89), about 1.9e-05, and is kept; at 0.35 it is exp(-12.25),
  // about 4.8e-06, and is cut.
  EXPECT_EQ(run_kernel(Variant::kDirect, 0, 0.01, kEps, 4, 1, U).idx, (std::vector<int>{0, 1}));
}

TEST(GaussianKernel, NoSamplesMissingValuesAndZeroBandwidth) {
  // No samples.
  EXPECT_TRUE(run_kernel(Variant::kDirect, 0, 0.1, kEps, 0, 1, {}).idx.empty());
  EXPECT_TRUE(run_kernel(Variant::kPrecomputedCv, 0, 0.1, kEps, 0, 1, {}).idx.empty());
  // A missing modulator value drops the samples it touches.
  const std::vector<double> U = {0.2, kNaN, 0.2};
  EXPECT_EQ(run_kernel(Variant::kDirect, 0, 0.1, kEps, 3, 1, U).idx, (std::vector<int>{0, 2}));
  // Here mui itself is the missing value, so every distance is NaN, including the one to itself.
  EXPECT_TRUE(run_kernel(Variant::kDirect, 1, 0.1, kEps, 3, 1, U).idx.empty());
  // h = 0 keeps no sample, not even mui (0 / 0).
  EXPECT_TRUE(run_kernel(Variant::kDirect, 0, 0.0, kEps, 3, 1, {0.2, 0.3, 0.2}).idx.empty());
}

}  // namespace
