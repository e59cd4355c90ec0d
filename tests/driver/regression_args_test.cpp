#include "driver/regression_args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "regression/buffer.h"
#include "regression/prepare.h"

namespace {

MRQ_IntArray *genes(const std::vector<int> &g) {
  MRQ_IntArray *list = MRQ_IntArray_new();
  for (int x : g) MRQ_IntArray_add(list, x);
  return list;
}

// Three genes of two samples; parents 0, 1, 2.
struct SmallRun {
  std::vector<double> values{1, 3, 2, 5, 4, 0};
  Args *a = Args_new();
  SmallRun() {
    a->verbose = -1;
    a->n = 2;
    a->Dx = values.data();
    a->x_list = genes({0, 1, 2});
    a->y_list = genes({2, 1});
    a->list_type = 3;
    a->lambda_min_ratio = 0.01;
  }
};

TEST(RegressionArgs, ViewCarriesTheRunsDataAndSettings) {
  SmallRun run;
  char modulator_file[] = "modulators.edf";
  for (char *z_file : {static_cast<char *>(nullptr), modulator_file}) {
    run.a->Z_file = z_file;
    const RegressionView v = movral1_regression_view(run.a);
    EXPECT_EQ(v.n, 2);
    EXPECT_EQ(v.Dx, run.values.data());
    EXPECT_EQ(v.x_list, run.a->x_list);
    EXPECT_EQ(v.targets, 2);
    EXPECT_EQ(v.modulator_is_expression, z_file == nullptr);
    EXPECT_EQ(v.verbose, -1);
    EXPECT_EQ(v.list_type, 3);
    EXPECT_EQ(v.lambda_min_ratio, 0.01);
  }
}

// The Args forms work on what the run's record holds: the list arrays of list type 3,
// the penalty ratio, and the modulator left out only when it is an expression gene;
// the Gram matrix's rule reads the record's targets through the view.
TEST(RegressionArgs, EntryPointsReadTheRunsRecord) {
  SmallRun run;
  Buffer *b = Buffer_new(0, run.a);
  EXPECT_NE(b->list_parents, nullptr);
  EXPECT_DOUBLE_EQ(b->ratio, std::pow(0.01, 1.0 / 99));
  b->w[0] = b->w[1] = 1.0;
  b->idx[0] = 0, b->idx[1] = 1;
  struct Case {
    bool modulator_file;
    int pos_z, columns;
  } cases[] = {{false, 0, 1}, {true, -1, 2}};
  char modulator_file[] = "modulators.edf";
  for (const Case &c : cases) {
    run.a->Z_file = c.modulator_file ? modulator_file : nullptr;
    int p = -1;
    double wsum = 0;
    const LeftOutPositions pos = prepare_vkp_data(run.a, b, 2, 2, 0, &p, &wsum);
    EXPECT_EQ(pos.pos_y, 2);
    EXPECT_EQ(pos.pos_z, c.pos_z);
    EXPECT_EQ(p, c.columns);
  }
  int p = -1;
  EXPECT_EQ(prepare_sem_data(run.a, b, 1, &p), 1);
  EXPECT_EQ(p, 2);
  const RegressionView v = movral1_regression_view(run.a);
  EXPECT_TRUE(SemGram_pays(&v));  // 2 targets * 2 samples >= 3 parents
  EXPECT_EQ(SemGram_bytes(&v), 8.0 * (3 * 2 + 3 + 3 * 3));
  Buffer_delete(b);
}

}  // namespace
