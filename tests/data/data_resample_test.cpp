/*
 * Checks resampling of sample columns: bootstrap draws with replacement, sub-samples without, and
 * the pseudo bootstrap that builds pairs of columns from consecutive time points. Input values are
 * their own column numbers, with 100 added in the second node, so a result tells which old column
 * it came from. Where exact draws are expected, a test seeds a generator, works out the columns
 * itself, seeds again and then calls the code, so both consume the same stream. Bad arguments run
 * in child processes, which must exit with code 1 and a given message.
 */
#include "data/data_resample.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include "data_builder.h"
#include "reader_test_support.h"

namespace {

using testing::ExitedWithCode;

// Fixes the step between the two nodes at 100. The leading :: is needed because this one-argument
// function hides the shared two-argument builder inside the namespace.
MRQ_Data *numbered(int n) { return ::numbered(n, 100); }

// The old column of every new column, checked to be the same for both nodes.
std::vector<int> source_columns(const MRQ_Data *d) {
  std::vector<int> c;
  for (int k = 0; k < d->n; k++) {
    // Node 1 starts n values after node 0, so with n = 7 column 3 is read at 3 and 10. A draw made
    // separately for each node would break the + 100 relation.
    EXPECT_EQ(d->X[d->n + k], d->X[k] + 100) << "column " << k;
    c.push_back(static_cast<int>(d->X[k]));
  }
  return c;
}

std::vector<int> random_mod(int count, int n, unsigned seed) {
  // Leaves the generator advanced by count draws, so a caller must seed again before running the
  // code it compares with.
  srandom(seed);
  std::vector<int> c;
  for (int k = 0; k < count; k++) c.push_back(static_cast<int>(random() % n));
  return c;
}

TEST(DataResample, BootstrapDrawsRandomModN) {
  MRQ_Data *d = numbered(7);
  const std::vector<int> expected = random_mod(7, 7, 17);
  srandom(17);
  MRQ_Data_random_sampling(d);
  EXPECT_EQ(d->n, 7);
  EXPECT_EQ(source_columns(d), expected);
  // Compares pointers, not values: a set that is not in paired form keeps X and Y as one array.
  EXPECT_EQ(d->Y, d->X);
  MRQ_Data_delete(d);

  MRQ_Data *empty = data_of({"a"}, {{}});
  MRQ_Data_random_sampling(empty);  // n = 0 draws nothing
  EXPECT_EQ(empty->n, 0);
  MRQ_Data_delete(empty);
}

TEST(DataResample, BootstrapIntoAnotherSet) {
  MRQ_Data *src = numbered(5);
  MRQ_Data *d = numbered(5);
  // Remembers the address to prove later that the destination's own buffer was reused.
  double *X = d->X;
  d->Y = static_cast<double *>(malloc(10 * sizeof(double)));  // replaced by X
  const std::vector<int> expected = random_mod(5, 5, 3);
  srandom(3);
  MRQ_Data_random_sampling_MRQ_Data(d, src);
  EXPECT_EQ(d->X, X);  // filled in place
  EXPECT_EQ(d->Y, d->X);
  EXPECT_EQ(source_columns(d), expected);

  // Two generators with one seed: the second predicts the draws that the first will make inside
  // the call.
  MRQ_RNG *rng = MRQ_RNG_new(), *same = MRQ_RNG_new();
  MRQ_RNG_set_seed(rng, 9);
  MRQ_RNG_set_seed(same, 9);
  std::vector<int> drawn(5);
  // The upper bound is exclusive, so this gives five columns in 0..4.
  MRQ_RNG_integer(same, drawn.data(), 5, 0, 5);
  MRQ_Data_random_sampling_MRQ_Data_RNG(d, src, rng);
  EXPECT_EQ(source_columns(d), drawn);
  MRQ_RNG_delete(rng);
  MRQ_RNG_delete(same);
  MRQ_Data_delete(d);
  MRQ_Data_delete(src);
}

TEST(DataResample, SubSampleOfAllIsAPermutationWithItsLabels) {
  MRQ_Data *d = numbered(6);
  d->sample_labels = MRQ_StrArray_new();
  for (const char *s : {"s0", "s1", "s2", "s3", "s4", "s5"}) MRQ_StrArray_add_copy(d->sample_labels, s);
  // No seed is set, so the order is unknown. Drawing 6 of 6 without repeats must still return each
  // column once, which the set comparison checks.
  MRQ_Data_random_sampling2(d, 6);
  const std::vector<int> c = source_columns(d);
  EXPECT_EQ(std::set<int>(c.begin(), c.end()), (std::set<int>{0, 1, 2, 3, 4, 5}));
  for (int k = 0; k < 6; k++) {
    // Builds the label that belongs to the old column: c[k] = 3 gives "s3", so labels must move
    // together with their data.
    const char label[3] = {'s', static_cast<char>('0' + c[k]), '\0'};
    EXPECT_STREQ(MRQ_StrArray_get(d->sample_labels, k), label);
  }
  MRQ_Data_delete(d);

  // The columns in draw order: random() mod n, drawn again on a repeat.
  srandom(29);
  std::vector<int> expected;
  while (expected.size() < 4) {
    const int c = static_cast<int>(random() % 9);
    if (std::find(expected.begin(), expected.end(), c) == expected.end()) expected.push_back(c);
  }
  // The expected draws used up the stream, so it restarts here. Building the set on the next line
  // must not call random(), or the columns would shift.
  srandom(29);
  MRQ_Data *part = numbered(9);
  MRQ_Data_random_sampling2(part, 4);
  EXPECT_EQ(part->n, 4);
  EXPECT_EQ(source_columns(part), expected);
  MRQ_Data_delete(part);
}

// The pseudo bootstrap's pairs along each path: pair column k of path r holds
// (earlier, later) columns; a path's later column is the next pair's earlier
// one, and the columns of time point t come from its block.
void expect_paths(const MRQ_Data *d, const std::vector<int> &reps, int m, int n_old) {
  const int T = static_cast<int>(reps.size());
  // Start column of each time point's block, as a running sum: reps {1, 3, 2} gives pos {0, 1, 4}.
  std::vector<int> pos{0};
  for (int t = 1; t < T; t++) pos.push_back(pos[t - 1] + reps[t - 1]);
  // A path over T time points gives T - 1 pairs. This is fatal because the loops below index X and
  // Y by that count.
  ASSERT_EQ(d->n, m * (T - 1));
  ASSERT_NE(d->X, d->Y);
  for (int r = 0; r < m; r++) {
    for (int t = 1; t < T; t++) {
      // Pairs are stored path by path: with T = 3, path 2 and t = 2 land in column 2 * 2 + 1 = 5.
      const int k = r * (T - 1) + t - 1;
      const double earlier = d->X[k], later = d->Y[k];
      EXPECT_EQ(d->X[d->n + k], earlier + 100);
      EXPECT_EQ(d->Y[d->n + k], later + 100);
      EXPECT_GE(earlier, pos[t - 1]);
      EXPECT_LT(earlier, pos[t - 1] + reps[t - 1]);
      EXPECT_GE(later, pos[t]);
      EXPECT_LT(later, pos[t] + reps[t]);
      // The first pair of a path has no predecessor; at t = 1, column k - 1 would belong to the
      // previous path.
      if (t > 1) {
        EXPECT_EQ(earlier, d->Y[k - 1]) << "path " << r;
      }
    }
  }
  EXPECT_LE(pos[T - 1] + reps[T - 1], n_old);
}

TEST(DataResample, PseudoBootstrapPairsConsecutiveTimePoints) {
  MRQ_init();  // progress lines go to standard error
  struct Case {
    int n;
    std::vector<int> reps;
    int m;
    // Replicates per time point after expansion. A single count stands for equal blocks, so n = 6
    // with {2} becomes {2, 2, 2}, while {5} with n = 5 leaves one time point and no pairs.
    std::vector<int> counts;
    const char *progress;
  };
  const Case cases[] = {
      {6,
       {2},
       1,
       {2, 2, 2},
       "PSEUDO BOOTSTRAP ========\n  t = 3, num = 1, total = 2\n  reps={2, 2, 2}\n  pos={0, 2, 4}\n"},
      {6,
       {1, 3, 2},
       4,
       {1, 3, 2},
       "PSEUDO BOOTSTRAP ========\n  t = 3, num = 4, total = 8\n  reps={1, 3, 2}\n  pos={0, 1, 4}\n"},
      {5,
       {5},
       3,
       {5},
       "PSEUDO BOOTSTRAP ========\n  t = 1, num = 3, total = 0\n  reps={5}\n  pos={0}\n"},  // T = 1
      {6, {3}, 50, {3, 3}, nullptr},
  };
  for (const Case &c : cases) {
    MRQ_Data *d = numbered(c.n);
    MRQ_IntArray *reps = int_list(c.reps);
    testing::internal::CaptureStderr();
    MRQ_Data_pseudo_bootstrap(d, reps, c.m);
    const std::string log = testing::internal::GetCapturedStderr();
    // The 50-path case has no expected log; it is there to put more random draws through the range
    // checks.
    if (c.progress) {
      EXPECT_EQ(log, c.progress);
    }
    expect_paths(d, c.counts, c.m, c.n);
    MRQ_IntArray_delete(reps);
    MRQ_Data_delete(d);
  }
}

TEST(DataResample, PseudoBootstrapEnginesDrawAsStated) {
  MRQ_init();  // progress lines go to standard error
  MRQ_Data *d = numbered(6);
  // K is the number of pairs, m * (T - 1) = 4 * 2, and so the length of one output row.
  const int reps[] = {2, 1, 3}, T = 3, m = 4, K = 8;
  const int pos[] = {0, 2, 3};
  // The RNG engine over node 1 only: u are T * m integers of [0, 2^31 - 1).
  MRQ_RNG *rng = MRQ_RNG_new(), *same = MRQ_RNG_new();
  MRQ_RNG_set_seed(rng, 4);
  MRQ_RNG_set_seed(same, 4);
  std::vector<int> u(T * m);
  MRQ_RNG_integer(same, u.data(), T * m, 0, INT_MAX);
  const int nodes[] = {1};
  std::vector<double> X(K), Y(K);
  MRQ_Data_pseudo_bootstrap_RNG(d->X, 6, 2, reps, T, m, nodes, 1, X.data(), Y.data(), rng);
  for (int r = 0; r < m; r++)
    for (int t = 1; t < T; t++) {
      const int k = r * (T - 1) + t - 1;
      // Each path uses T draws in a row, one per time point, and neighbouring pairs share one. For
      // r = 1, t = 2 the pair in column 3 uses u[4] and u[5]; reps[1] = 1 and pos[1] = 2 force
      // X[3] = 102.
      EXPECT_EQ(X[k], 100 + u[r * T + t - 1] % reps[t - 1] + pos[t - 1]);
      EXPECT_EQ(Y[k], 100 + u[r * T + t] % reps[t] + pos[t]);
    }

  // The 16-bit form gives the same pairs from the same seed, with progress lines.
  MRQ_RNG_set_seed(rng, 4);
  const unsigned short short_nodes[] = {1};
  std::vector<double> X2(K), Y2(K);
  testing::internal::CaptureStderr();
  MRQ_Data_pseudo_bootstrap2ushort(d->X, 6, 2, reps, T, m, short_nodes, 1, X2.data(), Y2.data(), rng);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PSEUDO BOOTSTRAP ========\n  t = 3, num = 4, total = 8\n  reps={2, 1, 3}\n  pos={0, 2, 3}\n");
  EXPECT_EQ(X2, X);
  EXPECT_EQ(Y2, Y);

  // The random() engine over every node, draws in path order.
  srandom(12);
  std::vector<long> v(T * m);
  for (long &x : v) x = random();
  srandom(12);
  // A null node list with count 0 selects both nodes, so the outputs need two rows of K values.
  std::vector<double> X3(2 * K), Y3(2 * K);
  testing::internal::CaptureStderr();
  MRQ_Data_pseudo_bootstrap2(d->X, 6, 2, reps, T, m, nullptr, 0, X3.data(), Y3.data());
  testing::internal::GetCapturedStderr();
  for (int r = 0; r < m; r++)
    for (int t = 1; t < T; t++) {
      const int k = r * (T - 1) + t - 1;
      EXPECT_EQ(X3[k], v[r * T + t - 1] % reps[t - 1] + pos[t - 1]);
      // Reads the second output row, hence the K offset and the 100; the line above checks the
      // first row.
      EXPECT_EQ(Y3[K + k], 100 + v[r * T + t] % reps[t] + pos[t]);
    }
  MRQ_RNG_delete(rng);
  MRQ_RNG_delete(same);
  MRQ_Data_delete(d);
}

TEST(DataResampleDeathTest, BadArgumentsEndTheProcess) {
  MRQ_init();
  struct Case {
    int n;
    std::vector<int> reps;
    int m;
    const char *message;
  };
  // The counts must add up to n, or a single count must divide it: 2 + 3 is not 6, and 6 is no
  // multiple of 4. {-2, 8} does add up to 6, so the sign has to be checked apart from the sum.
  const Case cases[] = {
      {6,
       {2, 3},
       1,
       "^ERROR: MRQ_Data_pseudo_bootstrap\\(\\): The number of columns inconsistent with the specified "
       "numbers of "
       "replicates.\n  reps=\\{2, 3\\}:   samples = 6  v.s.  total replicates = 5\n$"},
      {6,
       {4},
       1,
       "^ERROR: MRQ_Data_pseudo_bootstrap\\(\\): The number of columns inconsistent with the specifed number "
       "of "
       "replicates.\n$"},
      {6, {}, 1, "^ERROR: MRQ_Data_pseudo_bootstrap\\(\\): invalid replicate counts.\n$"},
      {6, {0}, 1, "^ERROR: MRQ_Data_pseudo_bootstrap\\(\\): invalid replicate counts.\n$"},
      {6, {3, 0, 3}, 1, "^ERROR: MRQ_Data_pseudo_bootstrap\\(\\): invalid replicate counts.\n$"},
      {6, {-2, 8}, 1, "^ERROR: MRQ_Data_pseudo_bootstrap\\(\\): invalid replicate counts.\n$"},
      {0, {1}, 1, "^ERROR: MRQ_Data_pseudo_bootstrap\\(\\): invalid replicate counts.\n$"},
      {6, {3}, -1, "^ERROR: MRQ_Data_pseudo_bootstrap\\(\\): invalid number of paths: -1.\n$"},
  };
  for (const Case &c : cases) {
    // The exit happens in a child process, so the sets built inside the block need no cleanup and
    // the loop goes on.
    EXPECT_EXIT(
        {
          MRQ_Data *d = numbered(c.n);
          MRQ_Data_pseudo_bootstrap(d, int_list(c.reps), c.m);
        },
        ExitedWithCode(1), c.message);
  }
  // With the log in a file, the whole message also reaches standard error.
  EXPECT_EXIT(
      {
        MOVRA_ERR = fopen("/dev/null", "w");
        MRQ_Data *d = numbered(6);
        MRQ_Data_pseudo_bootstrap(d, int_list({2, 3}), 1);
      },
      ExitedWithCode(1),
      "^ERROR: MRQ_Data_pseudo_bootstrap\\(\\): The number of columns inconsistent with the specified "
      "numbers of replicates.\n  reps=\\{2, 3\\}:   samples = 6  v.s.  total replicates = 5\n$");
  MRQ_Data *d = numbered(4);
  // The blocks need 2 + 3 = 5 columns but the set has 4, so the engine must refuse before reading
  // past a row.
  const int reps[] = {2, 3};
  double out[8];
  EXPECT_EXIT(MRQ_Data_pseudo_bootstrap2(d->X, 4, 2, reps, 2, 1, nullptr, 0, out, out), ExitedWithCode(1),
              "^ERROR: MRQ_Data_pseudo_bootstrap2\\(\\): invalid replicate counts.\n$");
  // Index 2 is one past the last of two nodes. The call has a single time point and so no pairs to
  // fill, yet the list is still checked.
  const int nodes[] = {0, 2};
  MRQ_RNG *rng = MRQ_RNG_new();
  EXPECT_EXIT(MRQ_Data_pseudo_bootstrap_RNG(d->X, 4, 2, reps, 1, 1, nodes, 2, out, out, rng),
              ExitedWithCode(1),
              "FATAL ERROR: MRQ_Data_pseudo_bootstrap_RNG\\(\\): node index 2 out of range \\(2 nodes\\).\n");
  EXPECT_EXIT(MRQ_Data_random_sampling2(d, 0), ExitedWithCode(1),
              "FATAL ERROR: MRQ_Data_random_sampling2\\(\\): sub-sample size 0 outside 1..4.\n");
  EXPECT_EXIT(MRQ_Data_random_sampling2(d, 5), ExitedWithCode(1),
              "FATAL ERROR: MRQ_Data_random_sampling2\\(\\): sub-sample size 5 outside 1..4.\n");
  // Three samples against the destination's four: the source must match in both nodes and samples,
  // since the destination is filled in place.
  MRQ_Data *other = numbered(3);
  EXPECT_EXIT(
      MRQ_Data_random_sampling_MRQ_Data_RNG(d, other, rng), ExitedWithCode(1),
      "FATAL ERROR: MRQ_Data_random_sampling_MRQ_Data_RNG\\(\\): the source holds 2 nodes x 3 samples, not "
      "2 x 4.\n");
  MRQ_Data_delete(other);
  MRQ_RNG_delete(rng);
  MRQ_Data_delete(d);
}

}  // namespace
