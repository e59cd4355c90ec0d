/*
 * Holds the random number object against exact theory and against itself. Large samples from fixed
 * seeds must stay within five standard errors of known moments and below chi-square limits, so a
 * run gives the same verdict every time. Exact comparisons then pin down range edges,
 * reproducibility and how many draws a call uses up. The Rng wrapper turns the fill-an-array calls
 * into returned vectors; successive calls on one wrapper continue its streams, so the order of
 * calls within a test is part of what it checks.
 */
#include "core/rng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <vector>

namespace {

// Upper 0.1 % points of the chi-square distribution (standard tables): a fixed
// seed that lands above one is a generator fault, not bad luck.
constexpr double kChiSquare4df = 18.467;
constexpr double kChiSquare9df = 27.877;
constexpr double kChiSquare119df = 172.418;

// Bounds of 5 standard errors around the exact moments.
double five_se(double sd, double count) { return 5.0 * sd / std::sqrt(count); }

// Pearson statistic for bins that should all hold the same count, which must not be zero. Two bins
// holding 60 and 40 with 50 expected give 100/50 + 100/50 = 4. Compare it with the limit for one
// degree of freedom less than there are bins, because the counts are tied together by their sum.
double chi_square(const std::vector<long> &observed, double expected) {
  double sum = 0.0;
  for (long o : observed) sum += (o - expected) * (o - expected) / expected;
  return sum;
}

// Owns its MRQ_RNG until the end of the scope. Do not copy a wrapper: both copies would delete the
// same object.
struct Rng {
  MRQ_RNG *rng;
  explicit Rng(int seed) : rng(MRQ_RNG_new()) { MRQ_RNG_set_seed(rng, seed); }
  ~Rng() { MRQ_RNG_delete(rng); }
  // Values lie in [lo, hi) and n must not be negative, as it becomes the vector size. Each value
  // uses one draw of the uniform stream, even when the range is empty.
  std::vector<double> uniform(int n, double lo = 0.0, double hi = 1.0) {
    std::vector<double> v(static_cast<size_t>(n));
    MRQ_RNG_uniform(rng, v.data(), n, lo, hi);
    return v;
  }
  std::vector<double> normal(int n, double mean = 0.0, double sd = 1.0) {
    std::vector<double> v(static_cast<size_t>(n));
    MRQ_RNG_normal(rng, v.data(), n, mean, sd);
    return v;
  }
  // The upper bound is exclusive: (0, 10) gives 0 to 9. The draws come from the same stream as
  // uniform().
  std::vector<int> integer(int n, int lo, int hi) {
    std::vector<int> v(static_cast<size_t>(n));
    MRQ_RNG_integer(rng, v.data(), n, lo, hi);
    return v;
  }
  std::vector<int> perm(int n) {
    std::vector<int> v(static_cast<size_t>(n));
    MRQ_RNG_perm(rng, v.data(), n);
    return v;
  }
};

// An object that was never seeded must behave like one seeded with 1, so its first draws are
// compared as well as its fields.
TEST(RNG, NewObjectHasTheStatedFieldsAndSeedOne) {
  Rng fresh(1);
  MRQ_RNG *unseeded = MRQ_RNG_new();
  EXPECT_EQ(unseeded->ix_u, 1);
  EXPECT_EQ(unseeded->ix_n, 1);
  EXPECT_EQ(unseeded->nwork_u, 45000);
  EXPECT_EQ(unseeded->nwork_n, 100000);
  std::vector<double> v(3);
  MRQ_RNG_uniform(unseeded, v.data(), 3, 0.0, 1.0);
  EXPECT_EQ(v, fresh.uniform(3));
  MRQ_RNG_set_seed(unseeded, 7);
  EXPECT_EQ(unseeded->ix_u, 7);
  EXPECT_EQ(unseeded->ix_n, 7);
  MRQ_RNG_delete(unseeded);
}

TEST(RNG, UniformMomentsOfAMillionDraws) {
  const int n = 1000000;
  Rng r(12345);
  const std::vector<double> u = r.uniform(n);
  EXPECT_GE(*std::min_element(u.begin(), u.end()), 0.0);
  EXPECT_LT(*std::max_element(u.begin(), u.end()), 1.0);
  const double mean = std::accumulate(u.begin(), u.end(), 0.0) / n;
  double var = 0.0;
  for (double x : u) var += (x - mean) * (x - mean);
  var /= n - 1;
  // With a million draws the bound is 5 * 0.2887 / 1000, about 0.0014.
  EXPECT_NEAR(mean, 0.5, five_se(std::sqrt(1.0 / 12), n));
  // sd of the sample variance of U(0,1): sqrt(1/80 - 1/144).
  EXPECT_NEAR(var, 1.0 / 12, five_se(std::sqrt(1.0 / 80 - 1.0 / 144), n));

  // On [-2, 3): mean 0.5, variance 25/12, every value inside.
  const std::vector<double> w = r.uniform(n, -2.0, 3.0);
  EXPECT_GE(*std::min_element(w.begin(), w.end()), -2.0);
  EXPECT_LT(*std::max_element(w.begin(), w.end()), 3.0);
  // The standard deviation of a uniform value is the width over sqrt(12), here 5 / 3.464 = 1.443.
  EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0) / n, 0.5, five_se(5.0 / std::sqrt(12.0), n));
}

TEST(RNG, IntegersAreUniformOverTenBins) {
  const int n = 1000000;
  Rng r(2024);
  std::vector<long> bins(10);
  for (int v : r.integer(n, 0, 10)) {
    // These must be ASSERTs, because v indexes the ten bins right after them.
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 9);
    bins[static_cast<size_t>(v)]++;
  }
  EXPECT_LT(chi_square(bins, n / 10.0), kChiSquare9df);
  // A shifted range keeps its bounds.
  for (int v : r.integer(1000, -5, 5)) {
    EXPECT_GE(v, -5);
    EXPECT_LE(v, 4);
  }
}

TEST(RNG, NormalMeanSdAndShareWithinOneSd) {
  const int n = 1000000;
  const double mean = 2.0, sd = 3.0;
  Rng r(99);
  const std::vector<double> z = r.normal(n, mean, sd);
  const double m = std::accumulate(z.begin(), z.end(), 0.0) / n;
  double ss = 0.0;
  long within1 = 0, within2 = 0;
  for (double x : z) {
    ss += (x - m) * (x - m);
    within1 += std::fabs(x - mean) < sd;
    within2 += std::fabs(x - mean) < 2 * sd;
  }
  EXPECT_NEAR(m, mean, five_se(sd, n));
  // For normal data the standard error of the sample sd is close to sd / sqrt(2n), here about
  // 0.0021, so the bound is about 0.011.
  EXPECT_NEAR(std::sqrt(ss / (n - 1)), sd, five_se(sd / std::sqrt(2.0), n));
  // P(|Z| < 1) = erf(1/sqrt 2) = 0.682689..., P(|Z| < 2) = 0.954500...
  const double p1 = std::erf(1 / std::sqrt(2.0)), p2 = std::erf(2 / std::sqrt(2.0));
  // A share of n independent draws has standard error sqrt(p(1 - p) / n). For p1 that allows about
  // 0.0023 either way.
  EXPECT_NEAR(static_cast<double>(within1) / n, p1, five_se(std::sqrt(p1 * (1 - p1)), n));
  EXPECT_NEAR(static_cast<double>(within2) / n, p2, five_se(std::sqrt(p2 * (1 - p2)), n));
}

// Uniformity is checked twice: each value at each position (24000 expected per cell) and each
// whole order (1000 expected).
TEST(RNG, PermutationsOfFiveAreUniform) {
  const int draws = 120000;
  Rng r(5);
  std::vector<std::vector<long>> at(5, std::vector<long>(5));
  std::map<std::vector<int>, long> seen;
  for (int k = 0; k < draws; k++) {
    const std::vector<int> p = r.perm(5);
    // Five entries forming exactly this set means no repeats and nothing outside 0 to 4, which
    // also makes them valid indexes into at.
    ASSERT_EQ(std::set<int>(p.begin(), p.end()), (std::set<int>{0, 1, 2, 3, 4}));
    for (size_t i = 0; i < 5; i++) at[i][static_cast<size_t>(p[i])]++;
    seen[p]++;
  }
  for (size_t i = 0; i < 5; i++) EXPECT_LT(chi_square(at[i], draws / 5.0), kChiSquare4df) << "position " << i;
  // All 120 orders, equally often.
  ASSERT_EQ(seen.size(), 120u);
  // Even positions alone prove little: the five rotations of 0 to 4, drawn equally often, would
  // pass the check above. An order that never came up has no map entry, so the size must be 120
  // before the 119-degree limit applies.
  std::vector<long> counts;
  for (const auto &[order, count] : seen) counts.push_back(count);
  EXPECT_LT(chi_square(counts, draws / 120.0), kChiSquare119df);
}

TEST(RNG, SameSeedSameSequenceOtherSeedOther) {
  Rng a(42), b(42), c(43);
  const std::vector<double> ua = a.uniform(100000);  // across several work-area blocks
  EXPECT_EQ(ua, b.uniform(100000));
  EXPECT_NE(ua, c.uniform(100000));
  // Both objects have made the same calls so far, so they must still agree here and in the
  // integers that follow.
  EXPECT_EQ(a.normal(1001), b.normal(1001));
  EXPECT_EQ(a.integer(50, 0, 1000), b.integer(50, 0, 1000));
  // Reseeding must discard the position reached by all the draws above, so the first ten values of
  // ua come back.
  MRQ_RNG_set_seed(a.rng, 42);  // a new start from the same seed
  EXPECT_EQ(a.uniform(10), std::vector<double>(ua.begin(), ua.begin() + 10));
}

// Draws the same numbers in two patterns, in blocks and one at a time in alternation. Equal
// results show that neither kind of draw moves the other's stream, and that splitting a request
// into smaller calls changes nothing.
TEST(RNG, UniformAndNormalStatesDoNotDisturbEachOther) {
  Rng plain(8), mixed(8);
  const std::vector<double> u = plain.uniform(20);
  const std::vector<double> z = plain.normal(21);
  std::vector<double> u2, z2;
  for (int k = 0; k < 20; k++) {
    const std::vector<double> one = mixed.uniform(1);
    u2.push_back(one[0]);
    const std::vector<double> n1 = mixed.normal(1);
    z2.push_back(n1[0]);
  }
  // The loop made 20 normals while z holds 21, so one more is needed for the vectors to match.
  z2.push_back(mixed.normal(1)[0]);
  EXPECT_EQ(u, u2);
  EXPECT_EQ(z, z2);
  // One seed, yet the two streams are not the same numbers.
  Rng s(3);
  const std::vector<double> a = s.uniform(4);
  const std::vector<double> b = s.normal(4);
  EXPECT_NE(a[0], b[0]);
}

TEST(RNG, EdgeCasesOfTheRanges) {
  Rng r(1);
  // [3, 4) contains a single integer, and equal bounds in the next line leave only lo.
  for (int v : r.integer(1000, 3, 4)) EXPECT_EQ(v, 3);
  for (double v : r.uniform(100, 2.5, 2.5)) EXPECT_EQ(v, 2.5);
  // n = 0 writes nothing.
  std::vector<double> d(2, -7.0);
  MRQ_RNG_uniform(r.rng, d.data(), 0, 0.0, 1.0);
  MRQ_RNG_normal(r.rng, d.data(), 0, 0.0, 1.0);
  EXPECT_EQ(d, std::vector<double>(2, -7.0));
  std::vector<int> i(2, -7);
  MRQ_RNG_integer(r.rng, i.data(), 0, 0, 10);
  MRQ_RNG_perm(r.rng, i.data(), 0);
  // -7 is neither in 0 to 9 nor part of a permutation, so even one stray write would show.
  EXPECT_EQ(i, std::vector<int>(2, -7));
  // The full int range does not overflow.
  for (int v : r.integer(1000, INT_MIN, INT_MAX)) EXPECT_LT(v, INT_MAX);
}

// A reversed range returns lo but still advances the stream. The 3 integers and 2 uniforms use up
// u[0] to u[4], so the next two values must be u[5] and u[6].
TEST(RNG, ReversedRangesGiveLoAndConsumeTheirDraws) {
  Rng r(6), reference(6);
  const std::vector<double> u = reference.uniform(7);
  EXPECT_EQ(r.integer(3, 10, 2), std::vector<int>(3, 10));
  EXPECT_EQ(r.uniform(2, 5.0, -1.0), std::vector<double>(2, 5.0));
  EXPECT_EQ(r.uniform(2), std::vector<double>(u.begin() + 5, u.end()));
}

// A permutation of n takes n - 1 uniform draws. This is measured by looking at which element of
// the reference sequence comes next: after perm(5) it is u[4].
TEST(RNG, PermutationDrawCounts) {
  const std::vector<double> u = Rng(11).uniform(5);
  struct Case {
    int n;
    size_t draws;
  };
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{5, 4}}) {
    Rng r(11);
    const std::vector<int> p = r.perm(c.n);
    if (c.n == 1) {
      EXPECT_EQ(p, std::vector<int>{0});
    }
    EXPECT_EQ(r.uniform(1)[0], u[c.draws]) << "n = " << c.n;
  }
  // n = 2 swaps exactly when its one draw is at least 1/2.
  Rng r(11);
  EXPECT_EQ(r.perm(2), u[0] >= 0.5 ? (std::vector<int>{0, 1}) : (std::vector<int>{1, 0}));
}

TEST(RNG, SamplingHelpersDrawDistinctValuesFromTheObject) {
  Rng r(21);
  std::vector<unsigned short> out(10);
  MRQ_Util_random_sample_ushort_RNG(10, 10, out.data(), r.rng);
  EXPECT_EQ(std::set<unsigned short>(out.begin(), out.end()).size(), 10u);
  // Ten distinct unsigned values with a maximum of 9 can only be 0 to 9, so drawing all 10 of 10
  // gives a full permutation.
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 9);
  // Reproducible from the seed.
  Rng again(21);
  std::vector<unsigned short> out2(10);
  MRQ_Util_random_sample_ushort_RNG(10, 10, out2.data(), again.rng);
  EXPECT_EQ(out, out2);
  // The fixed prefix stays; the rest differs from it and from each other.
  std::vector<unsigned short> fix{4, 7, 0, 0, 0};
  // Picks from 0 to 7 until the array holds 5 values, the first 2 being given. The zeros are
  // placeholders to be overwritten.
  MRQ_Util_random_sample_fix_ushort_RNG(8, 5, fix.data(), 2, r.rng);
  EXPECT_EQ(fix[0], 4);
  EXPECT_EQ(fix[1], 7);
  EXPECT_EQ(std::set<unsigned short>(fix.begin(), fix.end()).size(), 5u);
  for (unsigned short v : fix) EXPECT_LT(v, 8);
  // A negative prefix length writes nothing before the array.
  std::vector<unsigned short> guarded(4, 99);
  // The pointer starts two elements into guarded, so a write at index -2 or -1 would land in its
  // first half and be seen.
  MRQ_Util_random_sample_fix_ushort_RNG(8, 0, guarded.data() + 2, -2, r.rng);
  EXPECT_EQ(guarded, std::vector<unsigned short>(4, 99));
  // With room for two values the negative prefix counts as none and both are drawn. They were
  // equal before the call, so a difference proves they were written.
  MRQ_Util_random_sample_fix_ushort_RNG(8, 2, guarded.data() + 2, -2, r.rng);
  EXPECT_EQ(guarded[0], 99);
  EXPECT_EQ(guarded[1], 99);
  EXPECT_NE(guarded[2], guarded[3]);
  // k > n draws nothing.
  std::vector<unsigned short> none(3, 99);
  // Three distinct values cannot come from two, so the output must stay untouched.
  MRQ_Util_random_sample_ushort_RNG(2, 3, none.data(), r.rng);
  EXPECT_EQ(none, std::vector<unsigned short>(3, 99));
}

}  // namespace
