/*
 * Checks number and time printing, a revision keyword reader, the split of jobs over ranks, random
 * sampling, integer sorting and a small random generator. Functions with fixed results run through
 * tables of inputs and expected values. Samples are random, so their tests check properties, such
 * as distinct values within range, over many trials. The job functions are also checked against
 * each other. The generator keeps its state between calls, so its tests either seed it or start in
 * a fresh process.
 */
#include "core/util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "print_capture.h"

namespace {

TEST(Util, SizeWithThousandsSeparators) {
  struct Case {
    size_t value;
    const char *text;
  };
  // Groups after the first need leading zeros: 1000005 must give "1,000,005" and not "1,0,5". The
  // last case expects a size_t of 64 bits.
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {1000005, "1,000,005"},
      {1234567, "1,234,567"},
      {100010001, "100,010,001"},
      {SIZE_MAX, "18,446,744,073,709,551,615"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(printed([&](FILE *fp) { MRQ_Util_print_size_t_comma(fp, c.value); }), c.text);
  }
}

TEST(Util, IntWithThousandsSeparators) {
  struct Case {
    int value;
    const char *text;
  };
  // INT_MIN is the hard case: its magnitude, 2147483648, does not fit in an int, so simply
  // negating the value would overflow.
  const Case cases[] = {
      {0, "0"},
      {-5, "-5"},
      {-1234, "-1,234"},
      {999999, "999,999"},
      {INT_MAX, "2,147,483,647"},
      {INT_MIN, "-2,147,483,648"},
      {-1000, "-1,000"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(printed([&](FILE *fp) { MRQ_Util_print_int_comma(fp, c.value); }), c.text);
  }
}

TEST(Util, TimeSpanPrintersRoundOrTruncate) {
  timeval a{100, 50000}, b{159, 950000};  // 59.9 seconds
  EXPECT_NEAR(MRQ_Util_timeval_span(&a, &b), 59.9, 1e-9);
  // This printer cuts the fraction in the split line, so 59.9 seconds show as 59 sec, and keeps it
  // in the total.
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Util_print_timeval_span(fp, &a, &b); }),
            "0 day 00 hour 00 min 59 sec\n59.900000\tsec in total.\n");
  // 90061 is 86400 + 3600 + 60 + 1, one of each unit. The 999999 microseconds must not carry into
  // the seconds.
  timeval c{0, 0}, d{90061, 999999};
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Util_print_timeval_span(fp, &c, &d); }),
            "1 day 01 hour 01 min 01 sec\n90061.999999\tsec in total.\n");

  // Here the seconds are rounded before they are split, so 59.9 becomes 60 and carries into the
  // minutes, unlike the timeval printer above.
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Util_print_sec_in_day_hour_min_sec(fp, 59.9); }),
            "0 day 00 hour 01 min 00 sec\n");
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Util_print_sec_in_day_hour_min_sec(fp, 176461.2); }),
            "2 day 01 hour 01 min 01 sec\n");

  // The start value -1 cannot be a result, so an output left unwritten would be noticed.
  int day = -1, hour = -1, min = -1, sec = -1;
  // The trailing 4.5 seconds round up to 5, while 0.49 below rounds down to 0.
  MRQ_Util_sec_to_day_hour_min_sec(2 * 86400 + 3 * 3600 + 4 * 60 + 4.5, &day, &hour, &min, &sec);
  EXPECT_EQ((std::vector<int>{day, hour, min, sec}), (std::vector<int>{2, 3, 4, 5}));
  MRQ_Util_sec_to_day_hour_min_sec(0.49, &day, &hour, &min, &sec);
  EXPECT_EQ((std::vector<int>{day, hour, min, sec}), (std::vector<int>{0, 0, 0, 0}));
}

TEST(Util, RevisionKeyword) {
  struct Case {
    const char *keyword;
    const char *value;
  };
  // The colon decides: text without one gives "-", and a colon with nothing but blanks or the
  // closing dollar sign after it gives an empty string.
  const Case cases[] = {
      {"$Rev: 123 $", "123"}, {"$Revision: 4711 $", "4711"},
      {"no keyword", "-"},    {"", "-"},
      {"$Rev:$", ""},         {":", ""},
      {"$Rev: $", ""},
  };
  for (const Case &c : cases) EXPECT_STREQ(MRQ_Util_get_svn_rev(c.keyword), c.value) << c.keyword;
  std::string longer(400, 'x');
  EXPECT_STREQ(MRQ_Util_get_svn_rev(longer.c_str()), "-");
}

TEST(Util, JobSplitGivesContiguousBlocks) {
  struct Case {
    int n, p;
    std::vector<std::pair<int, int>> blocks;  // (start, count) per rank
  };
  // The remainder goes to the first ranks. For 10 jobs over 3 ranks, 10 / 3 is 3 with 1 left, so
  // rank 0 gets 4 jobs and the others 3. With more ranks than jobs, the surplus ranks get a count
  // of 0 and start at n.
  const Case cases[] = {
      {10, 3, {{0, 4}, {4, 3}, {7, 3}}},
      {9, 3, {{0, 3}, {3, 3}, {6, 3}}},
      {2, 4, {{0, 1}, {1, 1}, {2, 0}, {2, 0}}},
      {0, 2, {{0, 0}, {0, 0}}},
  };
  for (const Case &c : cases) {
    for (int rank = 0; rank < c.p; ++rank) {
      int start = -9, count = -9;
      MRQ_Util_job_split(c.n, c.p, rank, &start, &count);
      EXPECT_EQ(std::make_pair(start, count), c.blocks[rank]) << c.n << " over " << c.p << ", rank " << rank;
    }
  }
  int start = 5, count = 5;
  // No ranks at all would mean a division by zero, so both outputs are set to -1 instead.
  MRQ_Util_job_split(10, 0, 0, &start, &count);
  EXPECT_EQ(start, -1);
  EXPECT_EQ(count, -1);
  // A caller that needs just one of the two results may pass null for the start.
  MRQ_Util_job_split(10, 3, 1, nullptr, &count);
  EXPECT_EQ(count, 3);

  // The arguments are the quotient, the remainder and a job or a rank. With 3 and 1, rank 0 holds
  // jobs 0 to 3, so job 4 is the first of rank 1, and rank 2 starts at 2 * 3 + 1 = 7.
  EXPECT_EQ(MRQ_Util_job_rank(3, 1, 4), 1);
  EXPECT_EQ(MRQ_Util_job_start(3, 1, 2), 7);
}

TEST(Util, JobRankAndStartAgreeWithTheSplit) {
  for (int n = 1; n <= 40; ++n) {
    for (int p = 1; p <= 9; ++p) {
      // When n is below p, q is 0 and the first r ranks hold one job each, so a rank cannot be
      // found by dividing by q.
      int q = n / p, r = n % p;
      int next = 0;
      for (int rank = 0; rank < p; ++rank) {
        int start, count;
        MRQ_Util_job_split(n, p, rank, &start, &count);
        // Each block must start where the last one ended; together with the final check against n,
        // this proves that no job is missed or given out twice.
        ASSERT_EQ(start, next) << n << " over " << p;
        ASSERT_EQ(MRQ_Util_job_start(q, r, rank), start);
        for (int j = start; j < start + count; ++j)
          ASSERT_EQ(MRQ_Util_job_rank(q, r, j), rank) << "job " << j;
        next = start + count;
      }
      ASSERT_EQ(next, n);
    }
  }
}

// True if the k values all lie in 0 to n - 1 and none repeats. With k equal to n this means a
// permutation of the whole range.
template <class T>
bool distinct_below(const T *v, int k, int n) {
  std::set<int> seen;
  for (int i = 0; i < k; ++i) {
    if (v[i] < 0 || v[i] >= n || !seen.insert(v[i]).second) return false;
  }
  return true;
}

TEST(Util, RandomSampleDrawsDistinctValues) {
  for (int trial = 0; trial < 50; ++trial) {
    int out[8];
    MRQ_Util_random_sample(20, 8, out);
    EXPECT_TRUE(distinct_below(out, 8, 20));
    MRQ_Util_random_sample(8, 8, out);  // n = k: a permutation
    EXPECT_TRUE(distinct_below(out, 8, 8));
    unsigned short small[5];
    MRQ_Util_random_sample_ushort(5, 5, small);
    EXPECT_TRUE(distinct_below(small, 5, 5));
  }
  // Every ordered pair of 0 .. 2 turns up.
  std::set<std::pair<int, int>> pairs;
  for (int trial = 0; trial < 500; ++trial) {
    int out[2];
    MRQ_Util_random_sample(3, 2, out);
    pairs.insert({out[0], out[1]});
  }
  // Three choices for the first value and two for the second make 6 ordered pairs; 500 draws make
  // a missing one extremely unlikely if the draws are even.
  EXPECT_EQ(pairs.size(), 6u);
}

TEST(Util, RandomSampleLeavesTheOutputAloneWhenItCannotBeMet) {
  // No sample can contain -7, so any write to the array shows. The calls ask for more values than
  // exist, for zero or fewer, or for a sample that its fixed prefix already fills.
  int out[4] = {-7, -7, -7, -7};
  MRQ_Util_random_sample(3, 4, out);
  MRQ_Util_random_sample(3, 0, out);
  MRQ_Util_random_sample(3, -1, out);
  MRQ_Util_random_sample_fix(3, 4, out, 0);
  MRQ_Util_random_sample_fix(5, 2, out, 2);
  const int set[3] = {10, 20, 30};
  MRQ_Util_random_sample_set(set, 3, 4, out);
  MRQ_Util_random_perm(out, 0);
  EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>(4, -7)));
  unsigned short small[2] = {9, 9};
  MRQ_Util_random_sample_ushort(1, 2, small);
  MRQ_Util_random_sample_fix_ushort(1, 2, small, 0);
  EXPECT_EQ(small[0], 9);
  EXPECT_EQ(small[1], 9);
}

TEST(Util, RandomSampleWithANegativePrefixWritesNothingBeforeTheArray) {
  // The functions get buf + 2 as their array, so the first two elements act as guards before it.
  int buf[4] = {-7, -7, -7, -7};
  MRQ_Util_random_sample_fix(5, 0, buf + 2, -2);
  EXPECT_EQ((std::vector<int>(buf, buf + 4)), (std::vector<int>(4, -7)));
  // A negative prefix length counts as no prefix: both values are drawn anew and stored in buf[2]
  // and buf[3].
  MRQ_Util_random_sample_fix(5, 2, buf + 2, -2);
  EXPECT_EQ(buf[0], -7);
  EXPECT_EQ(buf[1], -7);
  EXPECT_TRUE(distinct_below(buf + 2, 2, 5));
  unsigned short small[3] = {9, 9, 9};
  MRQ_Util_random_sample_fix_ushort(4, 1, small + 2, -1);
  EXPECT_EQ(small[0], 9);
  EXPECT_EQ(small[1], 9);
  EXPECT_LT(small[2], 4);
}

TEST(Util, RandomSampleWithFixedPrefix) {
  for (int trial = 0; trial < 50; ++trial) {
    // The first two elements are input. As k equals n here, the other four must be 0, 2, 3 and 5
    // in some order, so a draw that ignored the prefix would repeat a value.
    int out[6] = {4, 1};
    MRQ_Util_random_sample_fix(6, 6, out, 2);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 1);
    EXPECT_TRUE(distinct_below(out, 6, 6));

    unsigned short small[4] = {3};
    MRQ_Util_random_sample_fix_ushort(4, 4, small, 1);
    EXPECT_EQ(small[0], 3);
    EXPECT_TRUE(distinct_below(small, 4, 4));
  }
}

TEST(Util, RandomSampleOfASet) {
  const int set[5] = {10, 20, 30, 40, 50};
  for (int trial = 0; trial < 50; ++trial) {
    int out[3];
    MRQ_Util_random_sample_set(set, 5, 3, out);
    std::set<int> values(out, out + 3);
    // The elements of the set differ, so three different values mean that no position was drawn
    // twice.
    EXPECT_EQ(values.size(), 3u);
    for (int v : values) EXPECT_TRUE(std::find(set, set + 5, v) != set + 5) << v;
  }
}

TEST(Util, RandomPermutationReachesEveryOrder) {
  std::set<std::vector<int>> orders;
  for (int trial = 0; trial < 600; ++trial) {
    // The old contents do not matter: the function fills the array with 0 to n - 1 itself, and a 7
    // left behind would fail the sorted check.
    int a[3] = {7, 7, 7};
    MRQ_Util_random_perm(a, 3);
    std::vector<int> order(a, a + 3);
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<int>{0, 1, 2}));
    orders.insert(order);
  }
  EXPECT_EQ(orders.size(), 6u);  // including those that keep elements in place
  int one[1] = {5};
  MRQ_Util_random_perm(one, 1);
  EXPECT_EQ(one[0], 0);
}

TEST(Util, SortsIntsBothWays) {
  // INT_MIN and INT_MAX would overflow a comparison by subtraction, and the repeated 3 checks that
  // equal values are both kept.
  std::vector<int> v = {5, INT_MIN, 3, INT_MAX, -2, 3, 0};
  MRQ_Util_int_array_sort_asc(v.data(), int(v.size()));
  EXPECT_EQ(v, (std::vector<int>{INT_MIN, -2, 0, 3, 3, 5, INT_MAX}));
  MRQ_Util_int_array_sort_dsc(v.data(), int(v.size()));
  EXPECT_EQ(v, (std::vector<int>{INT_MAX, 5, 3, 3, 0, -2, INT_MIN}));
  MRQ_Util_int_array_sort_asc(nullptr, 0);
  int x = 1, y = 2;
  EXPECT_LT(MRQ_Util_int_array_sort_asc_cmp(&x, &y), 0);
  EXPECT_GT(MRQ_Util_int_array_sort_dec_cmp(&x, &y), 0);
  EXPECT_EQ(MRQ_Util_int_array_sort_dec_cmp(&x, &x), 0);
}

TEST(UtilDeathTest, BadRandomStartsFromStateZero) {
  // A fresh process, so that no earlier call has moved the state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's values cannot be seen by the parent, so the outcome travels as the exit code. From
  // state 0 the first step gives 69069 * 0 + 1234567.
  EXPECT_EXIT(
      {
        uint32_t first = MRQ_Util_badrnd32();
        uint32_t second = MRQ_Util_badrnd32();
        exit(first == 1234567u && second == 1234567u * 69069u + 1234567u ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Util, BadRandomFollowsItsRecurrenceModulo32Bits) {
  // One step from 1 gives 69069 + 1234567 = 1303636.
  MRQ_Util_badrnd32_seed(1);
  EXPECT_EQ(MRQ_Util_badrnd32(), 1303636u);
  MRQ_Util_badrnd32_seed(0xFFFFFFFFu);
  EXPECT_EQ(MRQ_Util_badrnd32(), 1165498u);  // 1234567 - 69069
  // The expected state is computed in 64 bits, where the product cannot overflow, and then
  // reduced. The step on the next line accounts for the call already made above.
  uint64_t state = 0xFFFFFFFFu;
  state = (69069 * state + 1234567) % (uint64_t(1) << 32);
  for (int k = 0; k < 100; ++k) {
    state = (69069 * state + 1234567) % (uint64_t(1) << 32);
    ASSERT_EQ(MRQ_Util_badrnd32(), state);
  }
}

}  // namespace
