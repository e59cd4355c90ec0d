/*
 * Checks how a regression problem is laid out in the workspace before the lasso runs: columns X,
 * response y, squared column lengths xx and column-response products xr. The weighted preparation
 * reads the kept sample indices and weights from the buffer, so each of its tests stores these
 * first; the plain one uses all samples and needs no such step. Both pack the remaining parents
 * into consecutive columns in list order and report where in the parent list the left-out genes
 * stood, or -1.
 */
#include "regression/prepare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "workspace_fixture.h"

namespace {

// EXPECT_NEAR and EXPECT_EQ both fail on NaN, so an element the preparation skipped cannot pass by
// chance.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Sums of a few terms of order 1: a few ulps.
constexpr double kExact = 1e-14;

// Fills the workspace's kernel output as the kernel would, and the arrays the
// preparation writes with NaN so that an unset value shows.
void set_kept_samples(Buffer *b, const ProblemView &pa, const std::vector<int> &idx,
                      const std::vector<double> &w) {
  // Must run after Buffer_new_for and before the preparation; idx and w need equal lengths of at
  // most n.
  for (size_t i = 0; i < idx.size(); ++i) b->idx[i] = idx[i], b->w[i] = w[i];
  const size_t n = pa.view.n, px = pa.view.x_list->size;
  for (size_t i = 0; i < n * px; ++i) b->X[i] = kNaN;
  for (size_t i = 0; i < n; ++i) b->y[i] = kNaN;
  for (size_t j = 0; j < px; ++j) b->xx[j] = kNaN, b->xr[j] = kNaN;
}

TEST(PrepareVkpData, TwoSamplesWithWeightsOneAndAQuarter) {
  // Gene 0 is the parent {1, 3}, gene 1 the target {2, 0}.
  ProblemView pa(2, {1, 3, 2, 0}, {0});
  Buffer *b = Buffer_new_for(&pa.view);
  set_kept_samples(b, pa, {0, 1}, {1.0, 0.25});
  int p = -1;
  double wsum = kNaN;
  const LeftOutPositions pos = prepare_vkp_data(&pa.view, b, 2, 1, 5, &p, &wsum);
  EXPECT_EQ(pos.pos_y, -1);
  EXPECT_EQ(pos.pos_z, -1);
  EXPECT_EQ(p, 1);
  // wsum adds the weights themselves, 1 + 0.25, while centring divides by the sum of their square
  // roots, 1 + 0.5.
  EXPECT_EQ(wsum, 1.25);
  // Weighted {1, 1.5}, less 2.5 / 1.5: the column does not sum to zero.
  EXPECT_NEAR(b->X[0], -2.0 / 3, kExact);
  EXPECT_NEAR(b->X[1], -1.0 / 6, kExact);
  // Target weighted {2, 0}, less 2 / 1.5.
  EXPECT_NEAR(b->y[0], 2.0 / 3, kExact);
  EXPECT_NEAR(b->y[1], -4.0 / 3, kExact);
  EXPECT_NEAR(b->xx[0], 4.0 / 9 + 1.0 / 36, kExact);
  // Uses the transformed values on both sides: (-2/3)(2/3) + (-1/6)(-4/3).
  EXPECT_NEAR(b->xr[0], -4.0 / 9 + 2.0 / 9, kExact);
  Buffer_delete(b);
}

TEST(PrepareVkpData, EqualWeightsCentreOnThePlainMeanOverTheKeptSamples) {
  ProblemView pa(4, {5, 1, 2, 9, 0, 4, 8, 7}, {0});
  Buffer *b = Buffer_new_for(&pa.view);
  // Sample 0 is dropped, so its values 5 and 0 must not enter the means: the parent keeps {1, 2,
  // 9} with mean 4, the target {4, 8, 7} with mean 19/3.
  set_kept_samples(b, pa, {1, 2, 3}, {1, 1, 1});
  int p = 0;
  double wsum = 0;
  prepare_vkp_data(&pa.view, b, 3, 1, 1, &p, &wsum);
  EXPECT_EQ(wsum, 3.0);
  const double column[] = {-3, -2, 5}, response[] = {-7.0 / 3, 5.0 / 3, 2.0 / 3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(b->X[i], column[i], kExact);
    EXPECT_NEAR(b->y[i], response[i], kExact);
  }
  Buffer_delete(b);
}

TEST(PrepareVkpData, LeftOutPositionsAndColumnOrder) {
  // Gene g has the values {g, g^2, 1} over three samples, all kept with weight 1,
  // so a column identifies its gene by its centred values.
  std::vector<double> values;
  for (int g = 0; g < 6; ++g) values.insert(values.end(), {double(g), double(g * g), 1.0});
  struct Case {
    std::vector<int> parents;
    int y, z;
    bool modulator_file;
    int pos_y, pos_z;
    std::vector<int> column_genes;
  };
  // Positions index the parent list, not the genes. With y = 3 and z = 1, gene 3 is at position 2
  // and gene 1 at position 0, leaving columns 2 and 4. When the modulator comes from a file, z
  // does not name a parent, so gene 1 stays. When y equals z, one column goes and only pos_y is
  // set. A list holding just the target leaves no columns.
  const Case cases[] = {
      {{1, 2, 3, 4}, 5, 0, false, -1, -1, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, 3, 1, false, 2, 0, {2, 4}},
      {{1, 2, 3, 4}, 3, 1, true, 2, -1, {1, 2, 4}},
      {{4, 3, 2}, 2, 2, false, 2, -1, {4, 3}},
      {{0}, 0, 1, false, 0, -1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "y=" << c.y << " z=" << c.z << " file=" << c.modulator_file);
    ProblemView pa(3, values, c.parents);
    pa.view.modulator_is_expression = !c.modulator_file;
    Buffer *b = Buffer_new_for(&pa.view);
    set_kept_samples(b, pa, {0, 1, 2}, {1, 1, 1});
    int p = -1;
    double wsum = 0;
    const LeftOutPositions pos = prepare_vkp_data(&pa.view, b, 3, c.y, c.z, &p, &wsum);
    EXPECT_EQ(pos.pos_y, c.pos_y);
    EXPECT_EQ(pos.pos_z, c.pos_z);
    ASSERT_EQ(p, static_cast<int>(c.column_genes.size()));
    for (int k = 0; k < p; ++k) {
      const double g = c.column_genes[k], mean = (g + g * g + 1) / 3;
      // Columns are packed with a stride of the kept sample count, 3 here, so column k starts at 3
      // * k.
      EXPECT_NEAR(b->X[3 * k + 0], g - mean, kExact);
      EXPECT_NEAR(b->X[3 * k + 1], g * g - mean, kExact);
      EXPECT_NEAR(b->X[3 * k + 2], 1 - mean, kExact);
    }
    Buffer_delete(b);
  }
}

// With no samples the sum of root weights is 0, and a mean taken by dividing by it would be NaN.
// The column count still follows from the parent list (only gene 1 remains), and xx and xr must be
// written as empty sums, replacing the NaN fill.
TEST(PrepareVkpData, NoKeptSamplesGiveEmptyColumns) {
  ProblemView pa(2, {1, 2, 3, 4, 5, 6}, {0, 1, 2});
  Buffer *b = Buffer_new_for(&pa.view);
  set_kept_samples(b, pa, {}, {});
  int p = -1;
  double wsum = kNaN;
  const LeftOutPositions pos = prepare_vkp_data(&pa.view, b, 0, 2, 0, &p, &wsum);
  EXPECT_EQ(pos.pos_y, 2);
  EXPECT_EQ(pos.pos_z, 0);
  ASSERT_EQ(p, 1);
  EXPECT_EQ(wsum, 0.0);
  EXPECT_EQ(b->xx[0], 0.0);
  EXPECT_EQ(b->xr[0], 0.0);
  Buffer_delete(b);
}

TEST(PrepareSemData, ColumnsAndResponseCentredOnTheirMeans) {
  // Genes {1, 2, 3}, {2, 4, 9} and target {0, 3, 0}.
  ProblemView pa(3, {1, 2, 3, 2, 4, 9, 0, 3, 0}, {0, 2, 1});
  Buffer *b = Buffer_new_for(&pa.view);
  int p = -1;
  // The target, gene 2, is second in the list {0, 2, 1}, hence position 1; genes 0 and 1 close up
  // into columns 0 and 1.
  EXPECT_EQ(prepare_sem_data(&pa.view, b, 2, &p), 1);
  ASSERT_EQ(p, 2);
  // The means taken off are 2 and 5 for the columns and 1 for the response.
  const double X[] = {-1, 0, 1, -3, -1, 4}, y[] = {-1, 2, -1};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(b->X[i], X[i], kExact);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(b->y[i], y[i], kExact);
  EXPECT_NEAR(b->xx[0], 2, kExact);
  EXPECT_NEAR(b->xx[1], 26, kExact);
  EXPECT_NEAR(b->xr[0], 0, kExact);
  EXPECT_NEAR(b->xr[1], 3 - 2 - 4, kExact);

  // A target outside the parent list gives -1 and removes nothing, so both parents remain as
  // columns.
  ProblemView absent(3, {1, 2, 3, 2, 4, 9, 0, 3, 0}, {0, 1});
  Buffer *absent_buffer = Buffer_new_for(&absent.view);
  EXPECT_EQ(prepare_sem_data(&absent.view, absent_buffer, 2, &p), -1);
  Buffer_delete(absent_buffer);
  EXPECT_EQ(p, 2);
  Buffer_delete(b);
}

}  // namespace
