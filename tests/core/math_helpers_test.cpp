/*
 * Checks small numeric helpers: sums, gcd, whole-number extremes, binomials, and the numbering of
 * k-element subsets. Expected values come from hand-worked cases or from simple independent
 * constructions, namely Pascal's triangle and a recursive subset listing. The ranking functions
 * all read a table that must be filled first, and take its row width separately from n.
 */
#include "core/math_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

TEST(MathHelpers, MaxSumsAndGcd) {
  const int a[] = {3, -7, 9, 9, 2};
  EXPECT_EQ(MRQ_Math_vmaxv(5, a), 9);
  const int one[] = {-5};
  EXPECT_EQ(MRQ_Math_vmaxv(1, one), -5);

  const double x[] = {0.5, 1.25, -2.0};
  EXPECT_DOUBLE_EQ(MRQ_Math_sum(x, 3), -0.25);
  EXPECT_DOUBLE_EQ(MRQ_Math_sum(x, 0), 0.0);
  EXPECT_DOUBLE_EQ(MRQ_Math_sum(x, -1), 0.0);

  const int v[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(MRQ_Math_isum(v, 6), 21);
  EXPECT_EQ(MRQ_Math_isum(v, 0), 0);
  // Three elements at stride 2: 1 + 3 + 5 = 9.
  EXPECT_EQ(MRQ_Math_isum2(v, 3, 2), 9);
  const int big[] = {INT32_MAX, 1};
  EXPECT_EQ(MRQ_Math_isum(big, 2), INT32_MIN);  // wraps modulo 2^32

  EXPECT_EQ(MRQ_Math_gcd(12, 18), 6);
  EXPECT_EQ(MRQ_Math_gcd(5, 0), 5);
  EXPECT_EQ(MRQ_Math_gcd(0, 5), 5);
  // The sign follows from C remainders, which take the sign of the dividend: (4, -6), (-6, 4), (4,
  // -2), (-2, 0) gives -2.
  EXPECT_EQ(MRQ_Math_gcd(4, -6), -2);
  EXPECT_EQ(MRQ_Math_gcd(-4, 6), 2);
  EXPECT_EQ(MRQ_Math_gcd(INT32_MIN, -1), -1);  // no trap on the one overflowing remainder
}

TEST(MathHelpers, MinmaxGivesWholeNumberExtremes) {
  struct Case {
    std::vector<double> x;
    double lo, hi;
  };
  const Case cases[] = {
      {{2.7, -1.5, 3.2}, -1.0, 3.0},  // truncated toward zero, not the exact extremes
      {{0.9}, 0.0, 0.0},
      {{0.25, 0.9, 0.1}, 0.0, 0.0},
      {{-0.5, -0.2}, 0.0, 0.0},
      {{2.5, 2.9, 2.1}, 2.0, 2.0},  // compared as doubles against the whole running extremes
      {{1.0, NAN, -4.0}, -4.0, 1.0},
      {{-7.0, 1e12}, -7.0, 1e12},  // beyond the int range: still a whole number
  };
  for (const Case &c : cases) {
    double lo = 99, hi = 99;
    MRQ_Math_minmax(c.x.data(), c.x.size(), &lo, &hi);
    EXPECT_EQ(lo, c.lo) << c.x[0];
    EXPECT_EQ(hi, c.hi) << c.x[0];
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit needs its own check; truncating -0.5
    // would give -0.0.
    EXPECT_FALSE(std::signbit(lo) && lo == 0.0) << "negative zero";
  }

  // A leading NaN becomes both running extremes, and since comparisons with NaN are false, nothing
  // replaces it. In a later position it is skipped for the same reason.
  const double nan_first[] = {NAN, 1.0, -2.0};
  double lo = 0, hi = 0;
  MRQ_Math_minmax(nan_first, 3, &lo, &hi);
  EXPECT_TRUE(std::isnan(lo));
  EXPECT_TRUE(std::isnan(hi));

  lo = hi = 7.0;
  MRQ_Math_minmax(nan_first, 0, &lo, &hi);
  EXPECT_EQ(lo, 7.0);
  EXPECT_EQ(hi, 7.0);
}

TEST(MathHelpers, BinomialsMatchPascalTriangle) {
  std::vector<std::vector<uint64_t>> pascal(61);
  for (int n = 0; n <= 60; n++) {
    // Filling with ones sets both edges of the row; the loop then needs only the inner entries.
    pascal[n].assign(n + 1, 1);
    for (int k = 1; k < n; k++) pascal[n][k] = pascal[n - 1][k - 1] + pascal[n - 1][k];
  }
  for (int n = 0; n <= 60; n++) {
    for (int k = 0; k <= n; k++) {
      ASSERT_EQ(MRQ_Math_choose(n, k), pascal[n][k]) << n << " over " << k;
      ASSERT_EQ(MRQ_Math_choose2(n, k), pascal[n][k]) << n << " over " << k;
    }
  }
}

// All k-subsets of 0..n-1 in lexicographic order, built by a plain recursion.
void subsets(int n, int k, int from, std::vector<int> &cur, std::vector<std::vector<int>> &out) {
  if (static_cast<int>(cur.size()) == k) {
    out.push_back(cur);
    return;
  }
  // Elements are tried in rising order and each level starts after the one chosen before, which
  // gives sorted subsets in lexicographic order without repeats.
  for (int e = from; e < n; e++) {
    cur.push_back(e);
    subsets(n, k, e + 1, cur, out);
    cur.pop_back();
  }
}

TEST(MathHelpers, CombinationsEnumerateInLexicographicOrder) {
  for (int n = 1; n <= 7; n++) {
    for (int k = 1; k <= n; k++) {
      std::vector<std::vector<int>> expected;
      std::vector<int> cur;
      subsets(n, k, 0, cur, expected);
      std::vector<int> c(k, 0);
      // The -1 marks the state before the first subset, so the first call yields 0..k-1.
      c[0] = -1;
      std::vector<std::vector<int>> got;
      while (MRQ_Math_combo(n, k, c.data()) == 0) {
        got.push_back(c);
        // Stops the loop if the enumeration fails to end.
        ASSERT_LE(got.size(), expected.size());
      }
      EXPECT_EQ(got, expected) << n << " choose " << k;
    }
  }
}

TEST(MathHelpers, RankingTableAndItsInverse) {
  std::vector<size_t> T(15);
  MRQ_Math_combo_index_table(5, 3, T.data());
  // Row j, column c holds C(c + j, j + 1), both counted from 0: the last entry is C(6, 3) = 20.
  EXPECT_EQ(T, (std::vector<size_t>{0, 1, 2, 3, 4, 0, 1, 3, 6, 10, 0, 1, 4, 10, 20}));

  // A table built for (8, 5) serves every smaller n and k.
  const int W = 8;
  std::vector<size_t> big(5 * W);
  MRQ_Math_combo_index_table(W, 5, big.data());
  for (int n = 1; n <= W; n++) {
    for (int k = 1; k <= std::min(n, 5); k++) {
      std::vector<std::vector<int>> all;
      std::vector<int> cur;
      subsets(n, k, 0, cur, all);
      const size_t total = all.size();
      for (size_t lex = 0; lex < total; lex++) {
        const size_t index = MRQ_Math_combo_index(n, k, all[lex].data(), big.data(), W);
        // Indices run against lexicographic order. For n = 5 and k = 3 there are 10 subsets, so
        // {0, 1, 2} has index 9 and {2, 3, 4} has index 0.
        ASSERT_EQ(index, total - 1 - lex);
        std::vector<int> back(k, -9);
        MRQ_Math_index_combo(n, k, index, back.data(), big.data(), W);
        ASSERT_EQ(back, all[lex]);
      }
    }
  }
}

TEST(MathHelpers, MappedRankingTranslatesElements) {
  const int W = 6;
  std::vector<size_t> T(3 * W);
  MRQ_Math_combo_index_table(W, 3, T.data());

  const int c[] = {0, 2, 3};
  const int map[] = {1, 2, 3, 4, 5, 0};  // map[c] = {1, 3, 4}
  const int mapped[] = {1, 3, 4};
  EXPECT_EQ(MRQ_Math_combo_index2(6, 3, c, T.data(), W, map),
            MRQ_Math_combo_index(6, 3, mapped, T.data(), W));

  const int ids[] = {0, 1, 2};
  const int map_b[] = {1, 3, 4};
  const int map_a[] = {0, 0, 1, 2, 5, 0};  // map_a[map_b[ids]] = {0, 2, 5}
  const int twice[] = {0, 2, 5};
  // map_b is applied first and map_a to its result: 0 becomes 1, then 0.
  EXPECT_EQ(MRQ_Math_combo_index3(6, 3, ids, T.data(), W, map_a, map_b),
            MRQ_Math_combo_index(6, 3, twice, T.data(), W));

  for (size_t index = 0; index < 20; index++) {
    int plain[3], out[3];
    MRQ_Math_index_combo(6, 3, index, plain, T.data(), W);
    MRQ_Math_index_combo2(6, 3, index, out, T.data(), W, map);
    // The mapped elements keep their positions and need not be sorted: {0, 1, 5} comes out as {1,
    // 2, 0}.
    for (int j = 0; j < 3; j++) EXPECT_EQ(out[j], map[plain[j]]);
  }
}

}  // namespace
