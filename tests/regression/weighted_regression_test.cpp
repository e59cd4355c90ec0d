// Whole regressions on the example data set: kernel, preparation and lasso path
// together, checked against the lasso optimality conditions.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "regression/buffer.h"
#include "regression/kernel_weights.h"
#include "regression/lasso.h"
#include "regression/prepare.h"
#include "workspace_fixture.h"

namespace {

constexpr double kKernelEps = 1e-05;
// The solver stops once no coefficient changes by more than 1e-05 per unit of
// column length in a sweep; on these problems that leaves the gradient within
// 0.1 % of the penalty. 0.3 % still tells apart neighbouring penalties of the
// path, which lie 2.3 % apart.
constexpr double kKktTolerance = 3e-3;

class ExampleData : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    raw_ = new GeneMatrix(read_minimal_edf(example_data_path()));
    ASSERT_EQ(raw_->genes, 200);
    ASSERT_EQ(raw_->samples, 128);
  }
  static void TearDownTestSuite() { delete raw_; }

  static std::vector<int> all_genes() {
    std::vector<int> genes(raw_->genes);
    for (int g = 0; g < raw_->genes; ++g) genes[g] = g;
    return genes;
  }

  static GeneMatrix *raw_;
};
GeneMatrix *ExampleData::raw_ = nullptr;

double dot(const double *u, const double *v, int m) {
  double s = 0.0;
  for (int i = 0; i < m; ++i) s += u[i] * v[i];
  return s;
}

// Checks that beta minimises 1/2 |y - X beta|^2 + lambda |beta|_1 for one of
// the path's penalties lambda_k = max_j |X_j'y| * ratio^k: with g = X'(y - X
// beta), g_j = lambda sign(beta_j) where beta_j != 0 and |g_j| <= lambda
// elsewhere. Returns the number of non-zero coefficients.
int expect_lasso_optimal_on_path(const Buffer *b, int m, int p, double ratio) {
  std::vector<double> fit(m, 0.0);
  int nonzero = 0;
  double lambda0 = 0.0;
  for (int c = 0; c < p; ++c) {
    const double *col = b->X + static_cast<size_t>(c) * m;
    lambda0 = std::max(lambda0, std::fabs(dot(col, b->y, m)));
    if (b->best_beta[c] == 0.0) continue;
    ++nonzero;
    for (int i = 0; i < m; ++i) fit[i] += col[i] * b->best_beta[c];
  }
  if (nonzero == 0) return 0;
  std::vector<double> residual(m), g(p);
  for (int i = 0; i < m; ++i) residual[i] = b->y[i] - fit[i];
  double largest = 0.0;
  for (int c = 0; c < p; ++c) {
    g[c] = dot(b->X + static_cast<size_t>(c) * m, residual.data(), m);
    largest = std::max(largest, std::fabs(g[c]));
  }
  const int k = static_cast<int>(std::lround(std::log(largest / lambda0) / std::log(ratio)));
  const double lambda = lambda0 * std::pow(ratio, k);
  const double tol = kKktTolerance * lambda;
  EXPECT_GE(k, 0);
  EXPECT_LT(k, 100);
  EXPECT_NEAR(largest, lambda, tol);
  for (int c = 0; c < p; ++c) {
    if (b->best_beta[c] != 0.0) {
      EXPECT_NEAR(g[c], std::copysign(lambda, b->best_beta[c]), tol) << "column " << c;
    } else {
      EXPECT_LE(std::fabs(g[c]), lambda + tol) << "column " << c;
    }
  }
  return nonzero;
}

TEST_F(ExampleData, KernelWeightedRegressionsAreLassoSolutionsOfTheWeightedProblem) {
  ProblemView pa(raw_->samples, standardised_rows(*raw_), all_genes());
  Buffer *b = Buffer_new_for(&pa.view);
  const int n = pa.view.n;
  struct Case {
    int y, z;
    double h;
    int mui;
    bool leave_one_out;
  };
  const Case cases[] = {
      {5, 17, 0.1, 10, false}, {5, 17, 0.05, 10, true}, {42, 3, 0.2, 100, false}, {120, 199, 0.03, 0, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "y=" << c.y << " z=" << c.z << " h=" << c.h << " mui=" << c.mui);
    const std::vector<double> U = scaled_row(*raw_, c.z);
    int count = 0;
    if (c.leave_one_out) {
      Gaussian_kernel_cv(c.mui, c.h, kKernelEps, n, 1, U.data(), &count, b->idx, b->w);
    } else {
      Gaussian_kernel(c.mui, c.h, kKernelEps, n, 1, U.data(), &count, b->idx, b->w);
    }
    ASSERT_GT(count, 10);
    int p = 0;
    double wsum = 0.0;
    const LeftOutPositions pos = prepare_vkp_data(&pa.view, b, count, c.y, c.z, &p, &wsum);
    EXPECT_EQ(pos.pos_y, c.y);
    EXPECT_EQ(pos.pos_z, c.z);
    ASSERT_EQ(p, raw_->genes - 2);

    // The prepared problem, recomputed from its definition.
    double expected_wsum = 0.0, sqrt_sum = 0.0;
    for (int i = 0; i < count; ++i) expected_wsum += b->w[i], sqrt_sum += std::sqrt(b->w[i]);
    EXPECT_NEAR(wsum, expected_wsum, 1e-12 * expected_wsum);
    auto transformed = [&](int gene, std::vector<double> &out) {
      double total = 0.0;
      for (int i = 0; i < count; ++i) total += std::sqrt(b->w[i]) * pa.row(gene)[b->idx[i]];
      out.resize(count);
      for (int i = 0; i < count; ++i)
        out[i] = std::sqrt(b->w[i]) * pa.row(gene)[b->idx[i]] - total / sqrt_sum;
    };
    std::vector<double> want;
    transformed(c.y, want);
    for (int i = 0; i < count; ++i) ASSERT_NEAR(b->y[i], want[i], 1e-12);
    for (int col = 0, gene = 0; gene < raw_->genes; ++gene) {
      if (gene == c.y || gene == c.z) continue;
      transformed(gene, want);
      for (int i = 0; i < count; ++i) ASSERT_NEAR(b->X[static_cast<size_t>(col) * count + i], want[i], 1e-12);
      EXPECT_NEAR(b->xx[col], dot(want.data(), want.data(), count), 1e-10);
      ++col;
    }

    lasso_select(Buffer_problem(b, count, p, wsum), Buffer_lasso(b), {b->best_beta, nullptr, nullptr});
    EXPECT_GT(expect_lasso_optimal_on_path(b, count, p, b->ratio), 0);
  }
  Buffer_delete(b);
}

TEST_F(ExampleData, AKernelKeepingOnlyMuiGivesTheEmptyModel) {
  // One kept sample: every centred column is zero and no step can be selected,
  // so the coefficients must come out 0.0 whatever the workspace held before.
  ProblemView pa(raw_->samples, standardised_rows(*raw_), all_genes());
  Buffer *b = Buffer_new_for(&pa.view);
  const std::vector<double> U = scaled_row(*raw_, 17);
  int count = 0, p = 0;
  double wsum = 0.0;
  Gaussian_kernel(10, 1e-12, kKernelEps, pa.view.n, 1, U.data(), &count, b->idx, b->w);
  ASSERT_EQ(count, 1);
  prepare_vkp_data(&pa.view, b, count, 5, 17, &p, &wsum);
  EXPECT_EQ(wsum, 1.0);
  for (int c = 0; c < p; ++c) b->best_beta[c] = 99.0;
  lasso_select(Buffer_problem(b, count, p, wsum), Buffer_lasso(b), {b->best_beta, nullptr, nullptr});
  for (int c = 0; c < p; ++c) ASSERT_EQ(b->best_beta[c], 0.0) << "column " << c;
  Buffer_delete(b);
}

TEST_F(ExampleData, PlainPreparationOfStandardisedDataReproducesItsRows) {
  ProblemView pa(raw_->samples, standardised_rows(*raw_), all_genes());
  Buffer *b = Buffer_new_for(&pa.view);
  const int n = pa.view.n, target = 77;
  int p = 0;
  ASSERT_EQ(prepare_sem_data(&pa.view, b, target, &p), target);
  ASSERT_EQ(p, raw_->genes - 1);
  // Means of standardised rows are zero up to rounding of sums of 128 values.
  constexpr double kRounding = 1e-12;
  for (int i = 0; i < n; ++i) ASSERT_NEAR(b->y[i], pa.row(target)[i], kRounding);
  for (int col = 0, gene = 0; gene < raw_->genes; ++gene) {
    if (gene == target) continue;
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(b->X[static_cast<size_t>(col) * n + i], pa.row(gene)[i], kRounding);
    EXPECT_NEAR(b->xx[col], n, 1e-9);
    ++col;
  }
  lasso_select(Buffer_problem(b, n, p, n), Buffer_lasso(b), {b->best_beta, nullptr, nullptr});
  EXPECT_GT(expect_lasso_optimal_on_path(b, n, p, b->ratio), 0);
  Buffer_delete(b);
}

TEST_F(ExampleData, SharedGramMatrixGivesThePlainPathBitForBit) {
  // Parent lists with the target in the middle, absent, and listed twice.
  std::vector<int> absent, twice = all_genes();
  for (int g = 0; g < raw_->genes; ++g)
    if (g != 40) absent.push_back(g);
  twice.push_back(40);
  for (const std::vector<int> &parents : {all_genes(), absent, twice}) {
    ProblemView pa(raw_->samples, standardised_rows(*raw_), parents);
    SemGram *g = SemGram_new(&pa.view, omp_get_max_threads());
    ASSERT_NE(g, nullptr);
    Buffer *plain = Buffer_new_for(&pa.view), *shared = Buffer_new_for(&pa.view);
    const int n = pa.view.n;
    for (int target : {0, 40, 199}) {
      SCOPED_TRACE(testing::Message() << "target " << target << ", " << parents.size() << " parents");
      int p_plain = 0, p_shared = 0;
      ASSERT_EQ(prepare_sem_gram(&pa.view, g, shared, target, &p_shared),
                prepare_sem_data(&pa.view, plain, target, &p_plain));
      ASSERT_EQ(p_shared, p_plain);
      const int p = p_plain;
      ASSERT_TRUE(std::equal(plain->y, plain->y + n, shared->y));
      ASSERT_TRUE(std::equal(plain->xx, plain->xx + p, shared->xx));
      ASSERT_TRUE(std::equal(plain->xr, plain->xr + p, shared->xr));
      lasso_select(Buffer_problem(plain, n, p, n), Buffer_lasso(plain), {plain->best_beta, nullptr, nullptr});
      const LassoGram gram{g->C, g->q, shared->columns};
      LassoProblem from_gram = Buffer_problem(shared, n, p, n);
      from_gram.X = nullptr;
      from_gram.gram = &gram;
      lasso_select(from_gram, Buffer_lasso(shared), {shared->best_beta, nullptr, nullptr});
      EXPECT_TRUE(std::equal(plain->best_beta, plain->best_beta + p, shared->best_beta));
      EXPECT_GT(std::count_if(plain->best_beta, plain->best_beta + p, [](double v) { return v != 0.0; }), 2);
    }
    SemGram_delete(g);
    Buffer_delete(plain);
    Buffer_delete(shared);
  }
}

// Processes that share one block fill it a part at a time: the centred rows, then the
// upper triangles, then the lower ones. Whatever the number of parts and threads, the
// block holds the bits of the matrices that one process builds alone.
TEST_F(ExampleData, BlockFilledPartByPartHasTheBitsOfOneProcess) {
  ProblemView pa(raw_->samples, standardised_rows(*raw_), all_genes());
  SemGram *alone = SemGram_new(&pa.view, omp_get_max_threads());
  ASSERT_NE(alone, nullptr);
  const size_t bytes = static_cast<size_t>(SemGram_bytes(&pa.view));
  for (int parts : {2, 3, 7})
    for (int team : {1, 3}) {
      SCOPED_TRACE(testing::Message() << parts << " parts, " << team << " threads");
      std::vector<double> block(bytes / sizeof(double), std::numeric_limits<double>::quiet_NaN());
      SemGram *g = SemGram_place(&pa.view, block.data());
      ASSERT_NE(g, nullptr);
      for (int part = 0; part < parts; ++part) SemGram_centre_rows(&pa.view, g, part, parts);
      for (int part = 0; part < parts; ++part)
        lasso_gram_upper_rows(g->n, g->q, g->rows, g->C, part, parts, team);
      for (int part = 0; part < parts; ++part) lasso_gram_mirror_rows(g->q, g->C, part, parts, team);
      EXPECT_EQ(std::memcmp(block.data(), alone->owned, bytes), 0);
      SemGram_delete(g);
    }
  SemGram_delete(alone);
}

}  // namespace
