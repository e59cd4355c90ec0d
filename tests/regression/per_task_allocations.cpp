// After Buffer_new, a regression (kernel, preparation, lasso path) allocates
// nothing: every allocation of the regression library and every operator new
// of the process is counted while the regressions run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "regression/buffer.h"
#include "regression/kernel_weights.h"
#include "regression/lasso.h"
#include "regression/prepare.h"
#include "support/allocation_counter.h"
#include "workspace_fixture.h"

void *operator new(std::size_t size) {
  note_allocation();
  if (void *p = __real_malloc(size > 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// This operator new takes its blocks from malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

TEST(PerTaskAllocations, TheCounterSeesTheRegressionLibrary) {
  // A workspace is made with the library's allocator, so it must be counted.
  ProblemView pa(10, std::vector<double>(10, 0.0), {0});
  counting = true;
  Buffer *b = Buffer_new_for(&pa.view);
  counting = false;
  EXPECT_GT(allocations.exchange(0), 0);
  Buffer_delete(b);
}

TEST(PerTaskAllocations, NoneAfterTheWorkspaceIsMade) {
  const GeneMatrix raw = read_minimal_edf(example_data_path());
  ASSERT_EQ(raw.genes, 200);
  std::vector<int> parents(raw.genes);
  for (int g = 0; g < raw.genes; ++g) parents[g] = g;
  ProblemView pa(raw.samples, standardised_rows(raw), parents);
  const std::vector<double> U = scaled_row(raw, 9);
  Buffer *b = Buffer_new_for(&pa.view);
  const int n = pa.view.n;

  allocations = 0;
  counting = true;
  for (int mui = 0; mui < n; mui += 16) {
    int count = 0, p = 0;
    double wsum = 0.0;
    Gaussian_kernel_cv(mui, 0.1, 1e-05, n, 1, U.data(), &count, b->idx, b->w);
    prepare_vkp_data(&pa.view, b, count, 4, 9, &p, &wsum);
    lasso_select(Buffer_problem(b, count, p, wsum), Buffer_lasso(b), {b->best_beta, b->best_active, &count});
    Gaussian_kernel(mui, 0.05, 1e-05, n, 1, U.data(), &count, b->idx, b->w);
    prepare_vkp_data(&pa.view, b, count, 4, 9, &p, &wsum);
    lasso_select(Buffer_problem(b, count, p, wsum), Buffer_lasso(b), {b->best_beta, nullptr, nullptr});
  }
  int p = 0;
  prepare_sem_data(&pa.view, b, 4, &p);
  lasso_select(Buffer_problem(b, n, p, n), Buffer_lasso(b), {b->best_beta, nullptr, nullptr});
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  Buffer_delete(b);
}

}  // namespace
