/*
 * Checks sorting of samples by their primary and secondary IDs, the counts and maxima taken from
 * those ID lists, and how unusable lists are refused. The data sets come from keyed(), whose
 * values are the original column numbers, so after a sort the row itself shows where each sample
 * came from. Absent lists lead to a warning, NULL or a default. IDs below 1 in a counting query,
 * lists of the wrong length in a sort and count lists too large for memory end the process, so
 * those calls run in child processes.
 */
#include "data/data_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "data_builder.h"
#include "reader_test_support.h"
#include "support/address_space.h"

namespace {

using testing::ExitedWithCode;
using Ints = std::vector<int>;

// One node whose values are the column numbers, with the given key lists
// (an empty vector: no list).
MRQ_Data *keyed(const Ints &primary, const Ints &secondary, int n = -1) {
  // A negative n means as many samples as the longer list has; with no list at all n has to be
  // passed, or the data set gets no samples.
  if (n < 0) n = static_cast<int>(std::max(primary.size(), secondary.size()));
  std::vector<double> row(static_cast<size_t>(n));
  for (int j = 0; j < n; j++) row[j] = j;
  MRQ_Data *d = data_of({"a"}, {row});
  if (!primary.empty()) d->primary = int_list(primary);
  if (!secondary.empty()) d->secondary = int_list(secondary);
  return d;
}

// Row 0 of X, which is the whole matrix for a one-node data set.
std::vector<double> columns(const MRQ_Data *d) { return {d->X, d->X + d->n}; }

TEST(DataKeys, SortByEitherKey) {
  MRQ_Data *d = keyed({2, 1, 2, 1}, {1, 2, 0, 1});
  // Ties on the primary ID are ordered by the secondary: columns 1 and 3 both have primary 1, with
  // secondary 2 and 1, so 3 comes before 1; likewise 2 comes before 0.
  MRQ_Data_sort_by_primary(d);
  EXPECT_EQ(columns(d), (std::vector<double>{3, 1, 2, 0}));
  EXPECT_EQ(ints(d->primary), (Ints{1, 1, 2, 2}));
  EXPECT_EQ(ints(d->secondary), (Ints{1, 2, 0, 1}));
  EXPECT_EQ(d->Y, d->X);
  // Starts from the order just made, with both key lists moved along: values 3 and 0 share
  // secondary 1 and have primaries 1 and 2, so 3 comes first.
  MRQ_Data_sort_by_secondary(d);
  EXPECT_EQ(columns(d), (std::vector<double>{2, 3, 0, 1}));
  EXPECT_EQ(ints(d->secondary), (Ints{0, 1, 1, 2}));
  EXPECT_EQ(ints(d->primary), (Ints{2, 1, 2, 1}));
  MRQ_Data_delete(d);

  // Extreme IDs: a comparison by subtraction would overflow.
  MRQ_Data *e = keyed({INT_MAX, INT_MIN, 0}, {1, 1, 1});
  MRQ_Data_sort_by_primary(e);
  EXPECT_EQ(ints(e->primary), (Ints{INT_MIN, 0, INT_MAX}));
  EXPECT_EQ(columns(e), (std::vector<double>{1, 2, 0}));
  MRQ_Data_delete(e);
}

TEST(DataKeys, SortWithoutAKeyListWarnsAndChangesNothing) {
  MRQ_init();  // progress lines go to standard error
  struct Case {
    Ints primary, secondary;
    const char *warning;
  };
  const Case cases[] = {
      {{}, {1, 2}, "WARNING: primary key ID is not set.\n"},
      {{2, 1}, {}, "WARNING: secondary key ID is not set.\n"},
      {{}, {}, "WARNING: primary key ID is not set.\n"},
  };
  for (const Case &c : cases) {
    // Either sort needs both lists and reports a missing primary list first, so both give the same
    // warning even when the list they sort by is present.
    for (auto sort : {MRQ_Data_sort_by_primary, MRQ_Data_sort_by_secondary}) {
      MRQ_Data *d = keyed(c.primary, c.secondary, 2);
      testing::internal::CaptureStderr();
      sort(d);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
      EXPECT_EQ(columns(d), (std::vector<double>{0, 1}));
      MRQ_Data_delete(d);
    }
  }
}

TEST(DataKeys, CountingQueries) {
  MRQ_Data *d = keyed({1, 3, 1, 1, 3, 3}, {1, 1, 2, 2, 2, 3});
  // The caller owns the lists these queries return; this copies the values out and frees the list.
  auto take = [](MRQ_IntArray *a) {
    Ints v = ints(a);
    MRQ_IntArray_delete(a);
    return v;
  };
  // Entry i counts the samples with ID i + 1, so an unused ID below the largest gets 0, as primary
  // 2 does here.
  EXPECT_EQ(take(MRQ_Data_get_replicates(d)), (Ints{3, 0, 3}));
  EXPECT_EQ(take(MRQ_Data_get_timepoints(d)), (Ints{2, 3, 1}));
  // The 1-based column where each secondary ID from 2 on starts when samples are in that order:
  // with 2, 3 and 1 samples for IDs 1 to 3, ID 2 starts at 1 + 2 = 3 and ID 3 at 3 + 3 = 6.
  EXPECT_EQ(take(MRQ_Data_get_dynamic_points(d)), (Ints{3, 6}));
  EXPECT_EQ(take(MRQ_Data_unique_secondaryID(d)), (Ints{1, 2, 3}));
  EXPECT_EQ(MRQ_Data_max_primaryID(d), 3);
  EXPECT_EQ(MRQ_Data_max_secondaryID(d), 3);
  EXPECT_EQ(MRQ_Data_max_replicates(d), 3);
  MRQ_Data_delete(d);

  MRQ_Data *same = keyed({1, 1, 1}, {4, 4, 4});
  EXPECT_EQ(take(MRQ_Data_get_dynamic_points(same)), (Ints{1, 1, 1}));  // counts 0, 0, 0, 3
  MRQ_Data_delete(same);
  MRQ_Data *equal = keyed({1, 1, 1}, {1, 1, 1});
  EXPECT_EQ(take(MRQ_Data_get_dynamic_points(equal)), Ints{});
  MRQ_Data_delete(equal);
  MRQ_Data *order = keyed({1, 1, 1, 1}, {5, 2, 5, 1});
  // Distinct IDs come in order of first appearance, not sorted.
  EXPECT_EQ(take(MRQ_Data_unique_secondaryID(order)), (Ints{5, 2, 1}));
  MRQ_Data_delete(order);
}

TEST(DataKeys, QueriesWithoutKeyLists) {
  MRQ_Data *none = keyed({}, {}, 3);
  // An absent list gives a maximum of 1, whereas a list that is present but empty gives -1 further
  // down.
  EXPECT_EQ(MRQ_Data_max_primaryID(none), 1);
  EXPECT_EQ(MRQ_Data_max_secondaryID(none), 1);
  EXPECT_EQ(MRQ_Data_max_replicates(none), 1);
  EXPECT_EQ(MRQ_Data_get_replicates(none), nullptr);
  MRQ_Data_delete(none);
  // Either list missing: the list queries give NULL.
  MRQ_Data *half = keyed({1, 2}, {}, 2);
  EXPECT_EQ(MRQ_Data_get_replicates(half), nullptr);
  EXPECT_EQ(MRQ_Data_get_timepoints(half), nullptr);
  EXPECT_EQ(MRQ_Data_get_dynamic_points(half), nullptr);
  EXPECT_EQ(MRQ_Data_unique_secondaryID(half), nullptr);
  EXPECT_EQ(MRQ_Data_max_primaryID(half), 2);
  MRQ_Data_delete(half);
  // Empty lists.
  MRQ_Data *empty = keyed({}, {}, 0);
  empty->primary = MRQ_IntArray_new();
  empty->secondary = MRQ_IntArray_new();
  EXPECT_EQ(MRQ_Data_max_primaryID(empty), -1);
  EXPECT_EQ(MRQ_Data_max_secondaryID(empty), -1);
  MRQ_Data_delete(empty);
}

TEST(DataKeysDeathTest, IdsBelowOneEndTheProcess) {
  MRQ_init();
  // Held in locals, so that the leak check of a child ended by the fatal path
  // still finds them reachable.
  MRQ_Data *d1 = keyed({1, 2, 0}, {1, 1, 1});
  MRQ_Data *d2 = keyed({-4, 1}, {1, 1});
  MRQ_Data *d3 = keyed({1, 1}, {1, 0});
  MRQ_Data *d4 = keyed({1, 1}, {-1, 2});
  // Positions in the messages count from 1: the 0 at index 2 is reported at column 3.
  EXPECT_EXIT(MRQ_Data_get_replicates(d1), ExitedWithCode(1),
              "^ERROR: MRQ_Data_get_replicates\\(\\): Primary ID contains 0 at the 3-th value column.\n$");
  EXPECT_EXIT(MRQ_Data_get_replicates(d2), ExitedWithCode(1),
              "^ERROR: MRQ_Data_get_replicates\\(\\): Primary ID contains -4 at the 1-th value column.\n$");
  EXPECT_EXIT(MRQ_Data_get_timepoints(d3), ExitedWithCode(1),
              "^ERROR: MRQ_Data_get_timepoints\\(\\): Secondary ID contains 0 at the 2-th value column.\n$");
  EXPECT_EXIT(
      MRQ_Data_get_dynamic_points(d4), ExitedWithCode(1),
      "^ERROR: MRQ_Data_get_dynamic_points\\(\\): Secondary ID contains -1 at the 1-th value column.\n$");
  // Key lists shorter than the samples: no read past their ends.
  MRQ_Data *short_primary = keyed({2, 1}, {1, 1, 1});
  MRQ_Data *short_secondary = keyed({1, 1, 1}, {1}, 3);
  EXPECT_EXIT(MRQ_Data_sort_by_primary(short_primary), ExitedWithCode(1),
              "FATAL ERROR: MRQ_Data_sort_by_primary\\(\\): the key lists hold 2 and 3 IDs for 3 samples.\n");
  EXPECT_EXIT(
      MRQ_Data_sort_by_secondary(short_secondary), ExitedWithCode(1),
      "FATAL ERROR: MRQ_Data_sort_by_secondary\\(\\): the key lists hold 3 and 1 IDs for 3 samples.\n");
  MRQ_Data_delete(d1);
  MRQ_Data_delete(d2);
  MRQ_Data_delete(d3);
  MRQ_Data_delete(d4);
  MRQ_Data_delete(short_primary);
  MRQ_Data_delete(short_secondary);
}

// Runs query on d with 1 GiB of address space beyond what is mapped, so that a
// count list of 2^31 - 1 entries cannot be had; a query that does not end
// within seconds is stopped by the alarm.
[[noreturn]] void query_under_address_limit(MRQ_IntArray *(*query)(const MRQ_Data *), const MRQ_Data *d) {
  // SIGALRM ends the child by a signal, which ExitedWithCode does not accept.
  alarm(10);
  const uint64_t mapped = mapped_bytes();
  // Codes 2 and 3 mark a failed setup and 0 a query that returned; they differ from the expected
  // 1, so none of them can pass for the fatal error.
  if (mapped == 0) exit(2);
  // Relative to what is already mapped, since a fixed limit could lie below that and make
  // unrelated allocations fail.
  const rlimit limit{mapped + (1ull << 30), mapped + (1ull << 30)};
  if (setrlimit(RLIMIT_AS, &limit) != 0) exit(3);
  query(d);
  exit(0);
}

TEST(DataKeysDeathTest, CountListTooLargeForMemoryEndsTheProcess) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's shadow memory exceeds any address-space limit";
#endif
  MRQ_init();
  // One sample is enough: the count list has an entry for every ID up to the largest, so INT_MAX
  // asks for about 8 GiB of 4-byte ints where 1 GiB is left.
  MRQ_Data *high_primary = keyed({INT_MAX}, {1});
  MRQ_Data *high_secondary = keyed({1}, {INT_MAX});
  const struct {
    MRQ_IntArray *(*query)(const MRQ_Data *);
    const MRQ_Data *d;
    const char *message;
  } cases[] = {
      {MRQ_Data_get_replicates, high_primary,
       "^FATAL ERROR: MRQ_Data_get_replicates\\(\\): memory allocation failure\\.\n$"},
      {MRQ_Data_get_timepoints, high_secondary,
       "^FATAL ERROR: MRQ_Data_get_timepoints\\(\\): memory allocation failure\\.\n$"},
      {MRQ_Data_get_dynamic_points, high_secondary,
       "^FATAL ERROR: MRQ_Data_get_dynamic_points\\(\\): memory allocation failure\\.\n$"},
  };
  for (const auto &c : cases)
    EXPECT_EXIT(query_under_address_limit(c.query, c.d), ExitedWithCode(1), c.message);
  MRQ_Data_delete(high_primary);
  MRQ_Data_delete(high_secondary);
}

}  // namespace
