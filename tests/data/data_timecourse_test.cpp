/*
 * Checks the conversion of a time series into pairs of earlier (X) and later (Y) samples, and the
 * centring of each node on its mean. The points cut the samples into blocks, and pairs are made
 * only inside a block, so a block of L samples gives L - 1 pairs. The in-place form and the form
 * that writes into another set must agree. Cuts that leave a block without samples end the
 * process.
 */
#include "data/data_timecourse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data_builder.h"
#include "reader_test_support.h"

namespace {

using testing::ExitedWithCode;

MRQ_Data *numbered(int n) { return ::numbered(n, 10); }

// Takes its argument by value, so the caller's row is untouched; the result is the expected second
// node.
std::vector<double> plus10(std::vector<double> v) {
  for (double &x : v) x += 10;
  return v;
}

TEST(DataTimecourse, DynamicConversion) {
  MRQ_init();  // progress lines go to standard error
  struct Case {
    int n;
    std::vector<int> points;  // empty: no list
    std::vector<double> x, y;
    const char *log;
  };
  // A point is the 1-based number of the sample that starts a new block. For n = 7 and {2, 4} the
  // blocks are columns {0}, {1, 2} and {3..6}; the first gives no pair, the others 1 and 3, so n
  // becomes 7 - 3 = 4.
  const Case cases[] = {
      {4,
       {},
       {0, 1, 2},
       {1, 2, 3},
       "Converting for the dynamical models.\n  blocks = 1, points={}\n  new n = 3\n"},
      {5,
       {3},
       {0, 2, 3},
       {1, 3, 4},
       "Converting for the dynamical models.\n  blocks = 2, points={3}\n  new n = 3\n"},
      {7,
       {2, 4},
       {1, 3, 4, 5},
       {2, 4, 5, 6},
       "Converting for the dynamical models.\n  blocks = 3, points={2, 4}\n  new n = 4\n"},  // one-sample
                                                                                             // block
      {1, {}, {}, {}, "Converting for the dynamical models.\n  blocks = 1, points={}\n  new n = 0\n"},
  };
  for (const Case &c : cases) {
    MRQ_Data *d = numbered(c.n);
    MRQ_IntArray *points = c.points.empty() ? nullptr : int_list(c.points);
    testing::internal::CaptureStderr();
    MRQ_Data_dynamic(d, points);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
    const int n = static_cast<int>(c.x.size());
    ASSERT_EQ(d->n, n);
    EXPECT_NE(d->X, d->Y);
    EXPECT_EQ(rows_of(d->X, 2, n), (Rows{c.x, plus10(c.x)}));
    EXPECT_EQ(rows_of(d->Y, 2, n), (Rows{c.y, plus10(c.y)}));

    // The same conversion into another set's arrays.
    MRQ_Data *src = numbered(c.n);
    MRQ_Data *dst = numbered(n);
    // The destination needs two separate arrays of 2 * n values. The extra byte covers n = 0.
    dst->Y = static_cast<double *>(malloc(2 * n * sizeof(double) + 1));
    // A wrong count on purpose: the call must set n itself.
    dst->n = 99;
    MRQ_Data_dynamic_Data(dst, points, src);
    EXPECT_EQ(dst->n, n);
    EXPECT_EQ(rows_of(dst->X, 2, n), rows_of(d->X, 2, n));
    EXPECT_EQ(rows_of(dst->Y, 2, n), rows_of(d->Y, 2, n));
    MRQ_Data_delete(src);
    MRQ_Data_delete(dst);
    if (points) MRQ_IntArray_delete(points);
    MRQ_Data_delete(d);
  }
}

TEST(DataTimecourseDeathTest, PointsThatLeaveABlockEmpty) {
  MRQ_init();
  struct Case {
    int n;
    std::vector<int> points;
    const char *message;
  };
  // Block 1 ends before the first point, so {1} leaves it empty. {3, 3} and {4, 2} leave nothing
  // between the two points, and 6 or 9 start after the last of 5 samples. With no samples at all,
  // even the single block is empty.
  const Case cases[] = {
      {5, {1}, "block 1 of 2 holds no sample; the points must rise strictly within 2..5."},
      {5, {3, 3}, "block 2 of 3 holds no sample"},
      {5, {4, 2}, "block 2 of 3 holds no sample"},
      {5, {6}, "block 2 of 2 holds no sample"},
      {5, {9}, "block 2 of 2 holds no sample"},
      {0, {}, "block 1 of 1 holds no sample; the points must rise strictly within 2..0."},
  };
  for (const Case &c : cases) {
    EXPECT_EXIT(
        {
          MRQ_Data *d = numbered(c.n);
          MRQ_Data_dynamic(d, c.points.empty() ? nullptr : int_list(c.points));
        },
        ExitedWithCode(1), std::string("FATAL ERROR: MRQ_Data_dynamic\\(\\): ") + c.message);
  }
  // Three columns are enough for the pairs of four samples, so the shared array is the only fault:
  // writing Y would overwrite X.
  EXPECT_EXIT(
      {
        MRQ_Data *src = numbered(4);
        MRQ_Data *dst = numbered(3);  // X and Y one array
        MRQ_Data_dynamic_Data(dst, nullptr, src);
      },
      ExitedWithCode(1),
      "FATAL ERROR: MRQ_Data_dynamic_Data\\(\\): the destination must hold 2 nodes in two different arrays.");
}

TEST(DataTimecourse, NodeMeanShift) {
  MRQ_Data *d = data_of({"a", "b"}, {{1, 2, 6}, {-1, -1, -1}});
  MRQ_Data_node_mean_shift(d);
  // The first mean is (1 + 2 + 6) / 3 = 3, giving -2, -1, 3. Each node uses its own mean, so the
  // constant row becomes zeros.
  EXPECT_EQ(rows_of(d->X, 2, 3), (Rows{{-2, -1, 3}, {0, 0, 0}}));
  MRQ_Data_delete(d);
}

}  // namespace
