/*
 * Checks the growable int, double and float arrays by driving their functions and then reading
 * size, capacity and data directly, so the growth policy is pinned as well as the contents. Arrays
 * are held in unique_ptr wrappers whose deleters call the matching delete function; the int tests
 * mostly start from make_ints, which fixes a chosen capacity, and compare through ints_of. Two
 * kinds of growth are told apart: doubling for single appends and indexed sets, and exact growth
 * for bulk appends, reserve and set_size. Failed growth is expected to return null with the array
 * unchanged, except where set_size ends the process.
 */
#include "core/numeric_arrays.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "support/print_capture.h"

namespace {

// Releases through the array's own delete function, so the record and its buffer go together even
// when a failed ASSERT leaves the test early.
struct IntArrayDeleter {
  void operator()(MRQ_IntArray *a) const { MRQ_IntArray_delete(a); }
};
struct DoubleArrayDeleter {
  void operator()(MRQ_DoubleArray *a) const { MRQ_DoubleArray_delete(a); }
};
struct FloatArrayDeleter {
  void operator()(FloatArray *a) const { FloatArray_delete(a); }
};
using IntArrayPtr = std::unique_ptr<MRQ_IntArray, IntArrayDeleter>;
using DoubleArrayPtr = std::unique_ptr<MRQ_DoubleArray, DoubleArrayDeleter>;
using FloatArrayPtr = std::unique_ptr<FloatArray, FloatArrayDeleter>;

// An int array of the given capacity holding the values.
IntArrayPtr make_ints(std::vector<int> values, size_t capacity) {
  IntArrayPtr a(MRQ_IntArray_news(capacity));
  // Values are written straight into the buffer without any growth, so there must be no more of
  // them than the capacity. With no values the loop does not run, which keeps capacity 0 and its
  // null data valid here.
  for (size_t k = 0; k < values.size(); ++k) a->data[k] = values[k];
  a->size = values.size();
  return a;
}

// Copies just the first size elements, so spare capacity never affects a comparison. An empty
// array with null data gives an empty range.
std::vector<int> ints_of(const MRQ_IntArray *a) { return std::vector<int>(a->data, a->data + a->size); }

std::vector<double> doubles_of(const MRQ_DoubleArray *a) {
  return std::vector<double>(a->data, a->data + a->size);
}

// A size no buffer can hold: every growth to it must fail cleanly.
constexpr size_t kHuge = SIZE_MAX / 2;

TEST(IntArray, NewIsEmptyWithoutBuffer) {
  IntArrayPtr a(MRQ_IntArray_new());
  EXPECT_EQ(a->data, nullptr);
  EXPECT_EQ(a->size, 0u);
  EXPECT_EQ(a->capacity, 0u);
  // A requested capacity of 0 is the same as none: no buffer is allocated, and the first append
  // has to create it.
  IntArrayPtr b(MRQ_IntArray_news(0));
  EXPECT_EQ(b->data, nullptr);
  EXPECT_EQ(b->capacity, 0u);
  IntArrayPtr c(MRQ_IntArray_news(7));
  EXPECT_NE(c->data, nullptr);
  EXPECT_EQ(c->size, 0u);
  EXPECT_EQ(c->capacity, 7u);
}

// Growth happens only when the buffer is full. From 3, the fourth append doubles the capacity to 6
// and the seventh to 12; from 0 the first append gives 1, since doubling 0 would never get
// anywhere.
TEST(IntArray, AppendsGrowByDoubling) {
  struct Case {
    size_t start_capacity;
    std::vector<size_t> capacities;  // after each append
  };
  const Case cases[] = {
      {0, {1, 2, 4, 4, 8}},
      {3, {3, 3, 3, 6, 6, 6, 12}},
      {1, {1, 2, 4, 4, 8}},
  };
  for (const Case &c : cases) {
    IntArrayPtr a(MRQ_IntArray_news(c.start_capacity));
    for (size_t k = 0; k < c.capacities.size(); ++k) {
      // Even steps go through add and odd ones through push, so both must follow the same growth
      // sequence on one array.
      MRQ_IntArray *r =
          (k % 2 == 0) ? MRQ_IntArray_add(a.get(), int(k * 10)) : MRQ_IntArray_push(a.get(), int(k * 10));
      ASSERT_EQ(r, a.get());
      EXPECT_EQ(a->capacity, c.capacities[k]) << "start " << c.start_capacity << " append " << k;
    }
    ASSERT_EQ(a->size, c.capacities.size());
    for (size_t k = 0; k < a->size; ++k) EXPECT_EQ(a->data[k], int(k * 10));
  }
}

// One call may double several times. With capacity 3 and index 7, 6 is still too small, so the
// result is 12 and the size becomes 8. From an empty array, index 10 passes through 1, 2, 4 and 8
// to reach 16. Index 4 in capacity 5 needs no growth but still raises the size from 1 to 5.
TEST(IntArray, SetGrowsByDoublingUntilTheIndexFits) {
  struct Case {
    std::vector<int> values;
    size_t capacity;
    size_t index;
    size_t want_capacity;
    size_t want_size;
  };
  const Case cases[] = {
      {{}, 0, 10, 16, 11},     {{}, 0, 0, 1, 1},         {{1, 2, 3, 4}, 4, 2, 4, 4},
      {{1, 2, 3}, 3, 3, 6, 4}, {{1, 2, 3}, 3, 7, 12, 8}, {{1}, 5, 4, 5, 5},
  };
  for (const Case &c : cases) {
    IntArrayPtr a = make_ints(c.values, c.capacity);
    ASSERT_EQ(MRQ_IntArray_set(a.get(), c.index, 99), a.get());
    EXPECT_EQ(a->capacity, c.want_capacity) << "index " << c.index;
    EXPECT_EQ(a->size, c.want_size) << "index " << c.index;
    EXPECT_EQ(a->data[c.index], 99);
    // Only elements held before the call are compared; those between the old size and the index
    // are not looked at.
    for (size_t k = 0; k < c.values.size(); ++k) {
      if (k != c.index) {
        EXPECT_EQ(a->data[k], c.values[k]);
      }
    }
  }
}

TEST(IntArray, ExactGrowthForBulkAppendReserveAndSetSize) {
  IntArrayPtr a = make_ints({1, 2, 3}, 4);
  const int more[] = {4, 5, 6, 7, 8};
  ASSERT_EQ(MRQ_IntArray_add_ar(a.get(), more, 5), a.get());
  EXPECT_EQ(a->capacity, 8u);
  EXPECT_EQ(ints_of(a.get()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

  // A null source is accepted when the count is 0, and nothing grows.
  ASSERT_EQ(MRQ_IntArray_add_ar(a.get(), nullptr, 0), a.get());
  EXPECT_EQ(a->capacity, 8u);

  // The array is full at 8, so this append separates the two policies: exact growth gives 8 + 1 =
  // 9, where doubling would give 16. The earlier step from 4 to 8 fits either.
  IntArrayPtr b = make_ints({9}, 1);
  ASSERT_EQ(MRQ_IntArray_add_IntArray(a.get(), b.get()), a.get());
  EXPECT_EQ(a->capacity, 9u);
  EXPECT_EQ(a->data[8], 9);

  // The argument of reserve is a total capacity, not an increment. 5 is below the present 9 and
  // changes nothing; 20 becomes the exact capacity while the size stays 9.
  EXPECT_EQ(MRQ_IntArray_reserve(a.get(), 5), a.get());
  EXPECT_EQ(a->capacity, 9u);
  EXPECT_EQ(MRQ_IntArray_reserve(a.get(), 20), a.get());
  EXPECT_EQ(a->capacity, 20u);
  EXPECT_EQ(a->size, 9u);

  // Shrinking keeps the buffer, so capacity stays 20. Growing past it allocates exactly 25, and
  // the element at index 2 must survive the move.
  MRQ_IntArray_set_size(a.get(), 3);
  EXPECT_EQ(a->size, 3u);
  EXPECT_EQ(a->capacity, 20u);
  MRQ_IntArray_set_size(a.get(), 25);
  EXPECT_EQ(a->size, 25u);
  EXPECT_EQ(a->capacity, 25u);
  EXPECT_EQ(ints_of(a.get()).at(2), 3);
}

// The argument is an increment over the capacity, not over the size, and 0 counts as 1: 3 becomes
// 4, then 4 + 5 gives 9, though only two elements are held.
TEST(IntArray, ExpandAlwaysAddsAtLeastOne) {
  IntArrayPtr a = make_ints({1, 2}, 3);
  ASSERT_EQ(MRQ_IntArray_expand(a.get(), 0), a.get());
  EXPECT_EQ(a->capacity, 4u);
  ASSERT_EQ(MRQ_IntArray_expand(a.get(), 5), a.get());
  EXPECT_EQ(a->capacity, 9u);
  EXPECT_EQ(ints_of(a.get()), (std::vector<int>{1, 2}));
}

// The two sizes fail in different ways. kHuge elements of int need more bytes than size_t can
// express, while SIZE_MAX added to the 3 already there wraps round to 2, which would seem to fit
// the capacity if the sum were not checked.
TEST(IntArray, FailedGrowthReturnsNullAndKeepsTheArray) {
  IntArrayPtr a = make_ints({1, 2, 3}, 3);
  int *buffer = a->data;
  const int one = 4;
  // The source holds a single int, so the failure has to be found before anything is copied from
  // it.
  EXPECT_EQ(MRQ_IntArray_add_ar(a.get(), &one, kHuge), nullptr);
  EXPECT_EQ(MRQ_IntArray_add_ar(a.get(), &one, SIZE_MAX), nullptr);
  EXPECT_EQ(MRQ_IntArray_reserve(a.get(), kHuge), nullptr);
  EXPECT_EQ(MRQ_IntArray_expand(a.get(), kHuge), nullptr);
  EXPECT_EQ(MRQ_IntArray_expand(a.get(), SIZE_MAX), nullptr);
  // The old buffer must still belong to the array, because the deleter frees it when the test
  // ends.
  EXPECT_EQ(a->data, buffer);
  EXPECT_EQ(a->capacity, 3u);
  EXPECT_EQ(ints_of(a.get()), (std::vector<int>{1, 2, 3}));
}

// Where reserve returns null, set_size is expected to print a message and exit with status 1.
// EXPECT_EXIT runs the call in a child process, so the test program itself goes on.
TEST(IntArrayDeathTest, GrowthWithoutAResultEndsTheProcessWhenMemoryRunsOut) {
  IntArrayPtr a = make_ints({1}, 1);
  EXPECT_EXIT(MRQ_IntArray_set_size(a.get(), kHuge), testing::ExitedWithCode(1),
              "FATAL ERROR: MRQ_IntArray_set_size: out of memory\\.\n");
}

TEST(IntArray, AddWithoutRepeats) {
  IntArrayPtr a = make_ints({5, 7}, 2);
  // A value already present still returns the array, so a null result is not the sign of a
  // duplicate.
  EXPECT_EQ(MRQ_IntArray_add_nr(a.get(), 7), a.get());
  EXPECT_EQ(a->capacity, 2u);
  EXPECT_EQ(ints_of(a.get()), (std::vector<int>{5, 7}));
  EXPECT_EQ(MRQ_IntArray_add_nr(a.get(), 6), a.get());
  EXPECT_EQ(ints_of(a.get()), (std::vector<int>{5, 7, 6}));

  // Each value is checked against the array as it grows, so repeats within the source are dropped
  // too: 2 is added, 5 is present, the second 2 meets the one just added, and 3 goes in once.
  IntArrayPtr b = make_ints({2, 5, 2, 3, 3}, 5);
  MRQ_IntArray_add_IntArray_nr(a.get(), b.get());
  EXPECT_EQ(ints_of(a.get()), (std::vector<int>{5, 7, 6, 2, 3}));
  // The array as its own source adds nothing, since each value finds itself.
  MRQ_IntArray_add_IntArray_nr(a.get(), a.get());
  EXPECT_EQ(ints_of(a.get()), (std::vector<int>{5, 7, 6, 2, 3}));
}

TEST(IntArray, SearchAndMaximum) {
  IntArrayPtr empty(MRQ_IntArray_new());
  EXPECT_EQ(MRQ_IntArray_find(empty.get(), 0), -1);
  // The result for an empty array is the starting value of the search, INT_MIN + 1, so callers
  // cannot tell it from an array whose maximum is that number.
  EXPECT_EQ(MRQ_IntArray_max(empty.get()), -2147483647);

  IntArrayPtr a = make_ints({4, -3, 9, 4}, 4);
  EXPECT_EQ(MRQ_IntArray_find(a.get(), 4), 0);
  EXPECT_EQ(MRQ_IntArray_find(a.get(), 9), 2);
  EXPECT_EQ(MRQ_IntArray_find(a.get(), 8), -1);
  EXPECT_EQ(MRQ_IntArray_max(a.get()), 9);

  // The search starts from -2147483647, so the most negative int never wins.
  IntArrayPtr low = make_ints({INT_MIN, INT_MIN}, 2);
  EXPECT_EQ(MRQ_IntArray_max(low.get()), -2147483647);
}

TEST(IntArray, InsertRemoveAndPopKeepOrder) {
  IntArrayPtr a = make_ints({1, 2, 3, 4}, 4);
  // The array is full, so the insert doubles 4 to 8 before the elements move up.
  ASSERT_EQ(MRQ_IntArray_insert(a.get(), 0, 0), a.get());
  EXPECT_EQ(a->capacity, 8u);
  ASSERT_EQ(MRQ_IntArray_insert(a.get(), 3, 9), a.get());
  // An index equal to the size is allowed and appends.
  ASSERT_EQ(MRQ_IntArray_insert(a.get(), a->size, 5), a.get());
  EXPECT_EQ(ints_of(a.get()), (std::vector<int>{0, 1, 2, 9, 3, 4, 5}));

  // Removal is by index here, so the order of calls matters: index 3 holds the 9, and index 0 then
  // holds the 0. The later removal at index 4 takes the last of five, with nothing behind it to
  // move down.
  MRQ_IntArray_remove(a.get(), 3);
  MRQ_IntArray_remove(a.get(), 0);
  EXPECT_EQ(ints_of(a.get()), (std::vector<int>{1, 2, 3, 4, 5}));
  MRQ_IntArray_remove(a.get(), 4);
  EXPECT_EQ(ints_of(a.get()), (std::vector<int>{1, 2, 3, 4}));

  IntArrayPtr b = make_ints({7, 8, 7, 9}, 4);
  // Only the first match goes: the 7 at index 2 stays. A value that is not found leaves the array
  // as it was.
  MRQ_IntArray_remove_value(b.get(), 7);
  EXPECT_EQ(ints_of(b.get()), (std::vector<int>{8, 7, 9}));
  MRQ_IntArray_remove_value(b.get(), 6);
  EXPECT_EQ(ints_of(b.get()), (std::vector<int>{8, 7, 9}));

  EXPECT_EQ(MRQ_IntArray_pop(b.get()), 9);
  EXPECT_EQ(ints_of(b.get()), (std::vector<int>{8, 7}));
  EXPECT_EQ(b->capacity, 4u);

  // Raises the element at index 1 by one, from 7 to 8; the index is the argument, not the amount.
  MRQ_IntArray_inc(b.get(), 1);
  EXPECT_EQ(MRQ_IntArray_get(b.get(), 1), 8);
  EXPECT_EQ(MRQ_IntArray_size(b.get()), 2u);
  MRQ_IntArray_clear(b.get());
  EXPECT_EQ(b->size, 0u);
  EXPECT_EQ(b->capacity, 4u);
}

// The destination's contents are replaced, not appended to. A buffer that is too small grows to
// exactly the source's size, so 2 becomes 4, and a larger one keeps its capacity of 10.
TEST(IntArray, CopiesIntoAnotherArray) {
  IntArrayPtr src = make_ints({1, 2, 3, 4}, 4);
  struct Case {
    size_t dst_capacity;
    size_t want_capacity;
  };
  for (Case c : {Case{0, 4}, Case{2, 4}, Case{10, 10}}) {
    IntArrayPtr dst = make_ints({}, c.dst_capacity);
    MRQ_IntArray_copy(src.get(), dst.get());
    EXPECT_EQ(ints_of(dst.get()), ints_of(src.get()));
    EXPECT_EQ(dst->capacity, c.want_capacity);
  }

  IntArrayPtr dst = make_ints({9, 9}, 2);
  // The old 9, 9 are overwritten by the source followed by the extra value, which needs 4 + 1 = 5
  // places.
  MRQ_IntArray_copy_add(src.get(), dst.get(), 5);
  EXPECT_EQ(ints_of(dst.get()), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(dst->capacity, 5u);

  struct RemoveCase {
    int index;
    std::vector<int> want;
  };
  // First, middle and last index are covered. The output is sized for the source less one element,
  // hence capacity 3, and the source must stay whole.
  const RemoveCase removes[] = {{0, {2, 3, 4}}, {2, {1, 2, 4}}, {3, {1, 2, 3}}};
  for (const RemoveCase &c : removes) {
    IntArrayPtr out(MRQ_IntArray_new());
    MRQ_IntArray_copy_remove(src.get(), out.get(), c.index);
    EXPECT_EQ(ints_of(out.get()), c.want) << "index " << c.index;
    EXPECT_EQ(out->capacity, 3u);
  }
  EXPECT_EQ(ints_of(src.get()), (std::vector<int>{1, 2, 3, 4}));
}

TEST(IntArray, CloneAndGeneratedBufferAreIndependentCopies) {
  IntArrayPtr a = make_ints({3, 1, 2}, 10);
  IntArrayPtr c(MRQ_IntArray_clone(a.get()));
  ASSERT_NE(c, nullptr);
  // A clone is sized by the elements held, 3, and not by the source's capacity of 10.
  EXPECT_EQ(c->capacity, 3u);
  EXPECT_EQ(ints_of(c.get()), ints_of(a.get()));
  EXPECT_NE(c->data, a->data);

  // The caller owns the returned buffer and releases it with free. The write to the source that
  // follows shows that neither copy shares its memory.
  int *raw = MRQ_IntArray_gen_array(a.get());
  a->data[0] = 0;
  EXPECT_EQ(raw[0], 3);
  EXPECT_EQ(c->data[0], 3);
  free(raw);

  IntArrayPtr empty(MRQ_IntArray_new());
  IntArrayPtr empty_clone(MRQ_IntArray_clone(empty.get()));
  ASSERT_NE(empty_clone, nullptr);
  EXPECT_EQ(empty_clone->size, 0u);
  EXPECT_EQ(empty_clone->capacity, 0u);
}

// Capacity has to travel with the buffer. If only the pointers were exchanged, b would treat a
// 2-element buffer as holding 64 and write past its end.
TEST(IntArray, SwapExchangesBuffersWithTheirCapacities) {
  IntArrayPtr a = make_ints({1}, 2);
  IntArrayPtr b = make_ints({4, 5, 6}, 64);
  int *a_buffer = a->data;
  int *b_buffer = b->data;
  MRQ_IntArray_swap(a.get(), b.get());
  EXPECT_EQ(a->data, b_buffer);
  EXPECT_EQ(a->capacity, 64u);
  EXPECT_EQ(ints_of(a.get()), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(b->data, a_buffer);
  EXPECT_EQ(b->capacity, 2u);
  EXPECT_EQ(ints_of(b.get()), (std::vector<int>{1}));
  // Each array can still grow its own buffer after the exchange.
  for (int k = 0; k < 100; ++k) MRQ_IntArray_add(b.get(), k);
  // One element plus 100 appends makes 101, and doubling from the buffer's real capacity of 2
  // first covers that at 128.
  EXPECT_EQ(b->capacity, 128u);
}

TEST(IntArray, SortCompareAndZeroFill) {
  IntArrayPtr a = make_ints({3, -1, INT_MAX, INT_MIN, 0, 3}, 6);
  MRQ_IntArray_sort(a.get());
  EXPECT_EQ(ints_of(a.get()), (std::vector<int>{INT_MIN, -1, 0, 3, 3, INT_MAX}));
  int lo = INT_MIN, hi = INT_MAX;
  EXPECT_LT(MRQ_IntArray_cmp(&lo, &hi), 0);  // no overflow of a difference
  EXPECT_GT(MRQ_IntArray_cmp(&hi, &lo), 0);
  EXPECT_EQ(MRQ_IntArray_cmp(&lo, &lo), 0);

  IntArrayPtr same = make_ints({INT_MIN, -1, 0, 3, 3, INT_MAX}, 6);
  // Same capacity but one element fewer: equality depends on size and elements, never on capacity.
  IntArrayPtr shorter = make_ints({INT_MIN, -1, 0, 3, 3}, 6);
  EXPECT_EQ(MRQ_IntArray_equal(a.get(), same.get()), 1);
  EXPECT_EQ(MRQ_IntArray_equal(a.get(), shorter.get()), 0);
  EXPECT_EQ(MRQ_IntArray_equal_ar(shorter.get(), same->data, 5), 1);
  EXPECT_EQ(MRQ_IntArray_equal_ar(shorter.get(), same->data, 6), 0);
  // An empty array without a buffer equals an empty one with room for 4.
  IntArrayPtr e1(MRQ_IntArray_new()), e2(MRQ_IntArray_news(4));
  EXPECT_EQ(MRQ_IntArray_equal(e1.get(), e2.get()), 1);

  MRQ_IntArray_fill_zero(a.get());
  EXPECT_EQ(ints_of(a.get()), (std::vector<int>(6, 0)));
}

TEST(IntArray, PrintsCommaSeparated) {
  IntArrayPtr a = make_ints({1, 2, 3}, 3);
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_IntArray_fprint(a.get(), fp); }), "1, 2, 3");
  IntArrayPtr one = make_ints({-7}, 1);
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_IntArray_fprint(one.get(), fp); }), "-7");
  IntArrayPtr empty(MRQ_IntArray_new());
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_IntArray_fprint(empty.get(), fp); }), "");
}

// The arguments are the number of records and then the capacity of each. Five appends take one
// record from 2 through 4 to 8 without touching its neighbours. The count is passed again on
// deletion, as the pointer alone does not carry it.
TEST(IntArray, BlockOfRecordsWithOwnBuffers) {
  MRQ_IntArray *block = MRQ_IntArray_new_ar(3, 2);
  ASSERT_NE(block, nullptr);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(block[k].size, 0u);
    EXPECT_EQ(block[k].capacity, 2u);
    for (int v = 0; v < 5; ++v) MRQ_IntArray_add(&block[k], int(k) * 10 + v);
  }
  EXPECT_EQ(ints_of(&block[1]), (std::vector<int>{10, 11, 12, 13, 14}));
  EXPECT_EQ(block[2].capacity, 8u);
  MRQ_IntArray_delete_ar(block, 3);

  MRQ_IntArray *bare = MRQ_IntArray_new_ar(2, 0);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare[0].data, nullptr);
  // A record made with capacity 0 has no buffer yet, so it can be given one afterwards with init
  // without losing an earlier one.
  MRQ_IntArray_init(&bare[1], 6);
  EXPECT_EQ(bare[1].capacity, 6u);
  EXPECT_EQ(bare[1].size, 0u);
  MRQ_IntArray_delete_ar(bare, 2);
}

// Doubling on append, repeated doubling on set (8 to 16 for index 10) and the minimum increment of
// one on expand(0) (16 to 17) hold for doubles as well.
TEST(DoubleArray, SharesTheIntGrowthRules) {
  DoubleArrayPtr a(MRQ_DoubleArray_new());
  std::vector<size_t> capacities;
  for (int k = 0; k < 5; ++k) {
    ASSERT_EQ(MRQ_DoubleArray_add(a.get(), k + 0.5), a.get());
    capacities.push_back(a->capacity);
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8}));
  ASSERT_EQ(MRQ_DoubleArray_set(a.get(), 10, 2.0), a.get());
  EXPECT_EQ(a->capacity, 16u);
  EXPECT_EQ(MRQ_DoubleArray_size(a.get()), 11u);
  EXPECT_EQ(MRQ_DoubleArray_get(a.get(), 10), 2.0);
  EXPECT_EQ(MRQ_DoubleArray_get(a.get(), 4), 4.5);
  ASSERT_EQ(MRQ_DoubleArray_expand(a.get(), 0), a.get());
  EXPECT_EQ(a->capacity, 17u);
  MRQ_DoubleArray_clear(a.get());
  EXPECT_EQ(a->size, 0u);
  EXPECT_EQ(a->capacity, 17u);
}

TEST(DoubleArray, CopyFindMinimumAndRead) {
  DoubleArrayPtr a(MRQ_DoubleArray_news(8));
  for (double v : {2.5, -1.0, 0.0, double(NAN), -1.0}) MRQ_DoubleArray_add(a.get(), v);
  // Unlike the int version, copy returns a new array instead of filling a given one, and its
  // capacity is the source's size, 5 rather than 8.
  DoubleArrayPtr c(MRQ_DoubleArray_copy(a.get()));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->capacity, 5u);
  EXPECT_EQ(c->size, 5u);
  // Bytes are compared because the data holds a NaN, which is unequal to itself under ==.
  EXPECT_EQ(memcmp(c->data, a->data, 5 * sizeof(double)), 0);

  // Matching is by ==, which has three effects: the first of the two -1.0 is found, -0.0 matches
  // the stored 0.0, and NaN is never found although one is stored.
  EXPECT_EQ(MRQ_DoubleArray_find(a.get(), -1.0), 1);
  EXPECT_EQ(MRQ_DoubleArray_find(a.get(), -0.0), 2);
  EXPECT_EQ(MRQ_DoubleArray_find(a.get(), NAN), -1);
  EXPECT_EQ(MRQ_DoubleArray_find(a.get(), 3.0), -1);
  // The NaN must not displace the minimum. For an empty array the result is 0.0, which is also a
  // possible real minimum.
  EXPECT_EQ(MRQ_DoubleArray_get_min(a.get()), -1.0);
  DoubleArrayPtr empty(MRQ_DoubleArray_new());
  EXPECT_EQ(MRQ_DoubleArray_get_min(empty.get()), 0.0);

  unsigned char bytes[17] = {};
  // The element is copied out to the given address and the address just after it is returned:
  // offset 1 plus 8 bytes gives 9, so successive calls can pack values one behind the other.
  void *next = MRQ_DoubleArray_read(a.get(), 0, bytes + 1);  // unaligned on purpose
  EXPECT_EQ(next, bytes + 9);
  double back;
  // The address is not aligned for a double, so the value is fetched by memcpy instead of through
  // a double pointer.
  memcpy(&back, bytes + 1, sizeof back);
  EXPECT_EQ(back, 2.5);
  EXPECT_EQ(MRQ_DoubleArray_ptr(a.get()), a->data);
}

// The two forms differ only in the separator, comma and space against a colon. It stands between
// elements only, so an empty array prints nothing.
TEST(DoubleArray, PrintsListAndValueForms) {
  DoubleArrayPtr a(MRQ_DoubleArray_new());
  MRQ_DoubleArray_add(a.get(), 0.5);
  MRQ_DoubleArray_add(a.get(), 2);
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_DoubleArray_fprint(a.get(), fp); }), "0.500000, 2.000000");
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_DoubleArray_fprint_v(a.get(), fp); }), "0.500000:2.000000");
  DoubleArrayPtr empty(MRQ_DoubleArray_new());
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_DoubleArray_fprint(empty.get(), fp); }), "");
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_DoubleArray_fprint_v(empty.get(), fp); }), "");
}

// One text with its expected outcome, shared by the tests of creating and of refilling. For a
// rejected text the values are empty, which is also what a refill must leave behind.
struct ColonListCase {
  const char *text;
  bool ok;
  std::vector<double> values;
};

// Each field between colons must begin with a number. Leading spaces are accepted and text after
// the number is skipped, so "1.5x" reads as 1.5. One field without a number rejects the whole
// list, even a last one after a trailing colon: "1:" gives nothing, not 1.
const ColonListCase kColonLists[] = {
    {"3", true, {3.0}},
    {"0.5:1:2", true, {0.5, 1.0, 2.0}},
    {"1.5x:2", true, {1.5, 2.0}},
    {" 1e-2: -4", true, {0.01, -4.0}},
    {"0.01:0.03:0.05:0.1:0.2", true, {0.01, 0.03, 0.05, 0.1, 0.2}},
    {"", false, {}},
    {"1:", false, {}},
    {"1::2", false, {}},
    {":1", false, {}},
    {"1:abc", false, {}},
    {"abc", false, {}},
    {"2: ", false, {}},
};

TEST(DoubleArray, NewFromColonList) {
  for (const ColonListCase &c : kColonLists) {
    DoubleArrayPtr a(MRQ_DoubleArray_new_str(c.text));
    if (!c.ok) {
      EXPECT_EQ(a, nullptr) << '"' << c.text << '"';
      continue;
    }
    ASSERT_NE(a, nullptr) << '"' << c.text << '"';
    EXPECT_EQ(doubles_of(a.get()), c.values) << '"' << c.text << '"';
    // The buffer is exactly as large as the number of fields, without the spare room that doubling
    // would leave.
    EXPECT_EQ(a->capacity, c.values.size());
  }
}

// The three old values must vanish in either case: good text replaces them, and rejected text
// leaves the array empty instead of restoring them. They had grown the capacity through 1 and 2 to
// 4, and the refill must not shrink it.
TEST(DoubleArray, RefillFromColonList) {
  for (const ColonListCase &c : kColonLists) {
    DoubleArrayPtr a(MRQ_DoubleArray_new());
    for (double v : {7.0, 8.0, 9.0}) MRQ_DoubleArray_add(a.get(), v);
    MRQ_DoubleArray_set_str(a.get(), c.text);
    EXPECT_EQ(doubles_of(a.get()), c.values) << '"' << c.text << '"';
    EXPECT_GE(a->capacity, 4u);
  }
}

TEST(DoubleArray, BlockAndUntypedDelete) {
  MRQ_DoubleArray *block = MRQ_DoubleArray_new_ar(2, 3);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[1].capacity, 3u);
  MRQ_DoubleArray_add(&block[1], 1.0);
  MRQ_DoubleArray_delete_ar(block, 2);

  MRQ_DoubleArray *a = MRQ_DoubleArray_news(4);
  MRQ_DoubleArray_add(a, 1.0);
  MRQ_DoubleArray_delete_v(a);  // leaks or double frees would show under the sanitizer
}

// The first append allocates 5 places, and doubling follows from there to 10 and 20, unlike the
// int and double arrays, which start at 1.
TEST(FloatArray, GrowthRules) {
  FloatArrayPtr a(FloatArray_new());
  EXPECT_EQ(a->data, nullptr);
  std::vector<size_t> capacities;
  for (int k = 0; k < 11; ++k) {
    ASSERT_EQ(FloatArray_add(a.get(), float(k)), a.get());
    capacities.push_back(a->capacity);
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{5, 5, 5, 5, 5, 10, 10, 10, 10, 10, 20}));
  EXPECT_EQ(FloatArray_get(a.get(), 10), 10.0f);

  struct SetCase {
    size_t capacity;
    size_t index;
    size_t want_capacity;
  };
  // Without a buffer, set doubles from 1 and not from 5: index 7 ends at 8 and index 8 at 16. From
  // 5, index 25 passes 10 and 20 to reach 40.
  const SetCase sets[] = {{0, 7, 8}, {0, 0, 1}, {0, 8, 16}, {5, 5, 10}, {5, 25, 40}, {5, 4, 5}};
  for (const SetCase &c : sets) {
    FloatArrayPtr f(FloatArray_new());
    // Called on a new array, expand sets the starting capacity and leaves the size 0. It is
    // skipped for 0 because expand(0) would itself allocate 5 places.
    if (c.capacity > 0) FloatArray_expand(f.get(), c.capacity);
    ASSERT_EQ(FloatArray_set(f.get(), c.index, 1.5f), f.get());
    EXPECT_EQ(f->capacity, c.want_capacity) << "capacity " << c.capacity << " index " << c.index;
    EXPECT_EQ(f->size, c.index + 1);
    EXPECT_EQ(f->data[c.index], 1.5f);
  }

  FloatArrayPtr e(FloatArray_new());
  // An increment of 0 means 5 places only while there is no buffer; later it changes nothing,
  // where the int version would add one.
  ASSERT_EQ(FloatArray_expand(e.get(), 0), e.get());
  EXPECT_EQ(e->capacity, 5u);
  ASSERT_EQ(FloatArray_expand(e.get(), 3), e.get());
  EXPECT_EQ(e->capacity, 8u);
  ASSERT_EQ(FloatArray_expand(e.get(), 0), e.get());
  EXPECT_EQ(e->capacity, 8u);
  // Both failures return null, and set must not raise the size before its growth has succeeded.
  EXPECT_EQ(FloatArray_expand(e.get(), kHuge), nullptr);
  EXPECT_EQ(FloatArray_set(e.get(), kHuge, 1.0f), nullptr);
  EXPECT_EQ(e->capacity, 8u);
  EXPECT_EQ(e->size, 0u);
}

TEST(FloatArray, SetSizeAndBlockCopy) {
  FloatArrayPtr src(FloatArray_new());
  for (float v : {1.0f, 2.0f, 3.0f}) FloatArray_add(src.get(), v);
  FloatArrayPtr a(FloatArray_new());
  FloatArray_set_size(a.get(), 2);
  EXPECT_EQ(a->capacity, 2u);
  FloatArray_ptr(a.get())[0] = 9.0f;
  FloatArray_ptr(a.get())[1] = 8.0f;

  // Copies 3 elements to offset 1. The end, 1 + 3 = 4, exceeds the capacity of 2, so buffer and
  // size grow to exactly 4 while the 9 before the offset stays.
  FloatArray_set_ar(a.get(), 1, src.get(), 3);
  EXPECT_EQ(a->size, 4u);
  EXPECT_EQ(a->capacity, 4u);
  EXPECT_EQ(std::vector<float>(a->data, a->data + 4), (std::vector<float>{9, 1, 2, 3}));

  // A block ending inside the array, here at 2, overwrites in place and does not cut the size back
  // from 4.
  FloatArray_set_ar(a.get(), 0, src.get(), 2);
  EXPECT_EQ(a->size, 4u);
  EXPECT_EQ(std::vector<float>(a->data, a->data + 4), (std::vector<float>{1, 2, 2, 3}));

  FloatArray_clear(a.get());
  EXPECT_EQ(a->size, 0u);
  EXPECT_EQ(a->capacity, 4u);
}

}  // namespace
